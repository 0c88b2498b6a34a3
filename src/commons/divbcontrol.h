// Block divbcontrol: divergence-cleaning controls.
#pragma once
#include <cstdint>

struct divbcontrol_t {
  double overclean_fac = 0;  // over-cleaning factor
  int32_t nsubcycle = 0;     // cleaning sub-cycles
};
inline divbcontrol_t divbcontrol;
