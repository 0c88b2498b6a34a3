// Block f1: the derivative set at the start of a particle's step (written by
// derivative calls 1 and 4; the tree driver's walk writes its accelerations).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct f1_t {
  FArray2<double> f1vxyzu{4, idim3};  // ax, ay, az, du/dt
  FArray2<float> f1ha{2, idim2};      // dh/dt and the rate of alphaMM
  FArray2<double> f1Bxyz{3, imhd};    // magnetic rates (not used)
};
inline f1_t f1;
