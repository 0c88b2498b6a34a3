// Block ener1: gravitational potential per unit mass and the pairwise
// viscous-heating sum of every slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct ener1_t {
  FArray1<float> dq{idim2};
  FArray1<float> poten{idim2};
};
inline ener1_t ener1;
