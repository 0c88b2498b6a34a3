// Block clockstart: the calendar date and time at which this process
// started, recorded by the first date call; and the monotonic clock reading
// of that moment, from which the elapsed wall time is measured.
#pragma once
#include <cstdint>

struct clockstart_t {
  int32_t iyearstart = 0;
  int32_t imonthstart = 0;
  int32_t idaystart = 0;
  int32_t ihourstart = 0;
  int32_t iminstart = 0;
  int32_t isecstart = 0;
  double secstart = 0;        // 86400 day + 3600 hour + 60 min + s + 0.001 ms
  int64_t monostart_ns = 0;   // steady-clock reading at the start, nanoseconds
};
inline clockstart_t clockstart;
