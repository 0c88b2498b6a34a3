// Block f2: the derivative set of the half-step and full-step evaluations
// (calls 2 and 3), in the layout of block f1, and the half-step velocity that
// only the integrator writes.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct f2_t {
  FArray2<double> f2vxyzu{4, idim3};  // ax, ay, az, du/dt
  FArray2<float> f2ha{2, idim2};      // dh/dt and the rate of alphaMM
  FArray2<double> f2Bxyz{3, imhd};    // magnetic rates (not used)
  FArray2<double> vxyzhalf{3, idim};  // velocity of the half-step state
};
inline f2_t f2;
