// Block numpa: per-particle viscosity coefficient and the viscosity parameters.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct numpa_t {
  FArray1<float> alphaMM{idim};  // viscosity coefficient of each slot
  double alphamin = 0;
  double alphamax = 0;
  double alpha = 0;
  double beta = 0;
};
inline numpa_t numpa;
