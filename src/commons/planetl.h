// Block planetl: the disc temperature follows the profile tprof (logical 0/1).
#pragma once
#include <cstdint>

struct planetl_t {
  int32_t ltprof = 0;
};
inline planetl_t planetl;
