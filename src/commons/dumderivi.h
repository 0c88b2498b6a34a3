// Block dumderivi: the densities of own and imported particles used within
// one derivative evaluation (during the density iteration the sum drho/dh of
// a particle not yet converged).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct dumderivi_t {
  FArray1<float> dumrho{idim2};
};
inline dumderivi_t dumderivi;
