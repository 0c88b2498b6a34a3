// Block stop: 1 requests the end of the run after the current interval.
#pragma once
#include <cstdint>

struct stop_t {
  int32_t istop = 0;
};
inline stop_t stop;
