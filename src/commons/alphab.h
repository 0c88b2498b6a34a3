// Block alphab: the resistivity switch alpha_B of every magnetic-field slot,
// kept beside the viscosity coefficients of block numpa.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct alphab_t {
  FArray1<float> alphaB{imhd};
};
inline alphab_t alphab;
