// Block flag: 1 when a set-up lattice overflowed and the user chose to
// change the input parameters.
#pragma once
#include <cstdint>

struct flag_t {
  int32_t flag = 0;
};
inline flag_t flag;
