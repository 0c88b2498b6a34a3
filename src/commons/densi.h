// Block densi: the SPH density of every slot, as the last evaluation left it.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct densi_t {
  FArray1<float> rho{idim2};
};
inline densi_t densi;
