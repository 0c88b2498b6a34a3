// Block bonnortbl: the normalised Bonnor-Ebert table of a central
// condensation: entry k holds the radius as a fraction of the sphere's radius
// (1, k) and the enclosed mass as a fraction of its mass (2, k).
#pragma once
#include <cstdint>

#include "commons/farray.h"

struct bonnortbl_t {
  FArray2<float> bonnortab{2, 300000};
  int32_t nbonnor = 0;  // entries in use
};
inline bonnortbl_t bonnortbl;
