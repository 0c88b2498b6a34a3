// Block dustimplicit: kernel normalisation of the solid particles, the gas
// density at them (not used), and the velocity change from two-fluid drag of
// one evaluation.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct dustimplicit_t {
  FArray1<double> dustnorm{idim2};
  FArray1<double> rhoG{idim2};
  FArray2<double> dragxyzu{4, idim2};
};
inline dustimplicit_t dustimplicit;
