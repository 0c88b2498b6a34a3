// Block divve: rho times the velocity divergence and rho times the modulus of
// the velocity curl of every slot (own, ghost and imported), both with the
// grad-h factor, and ddv, carried along by particle migration.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct divve_t {
  FArray1<float> divv{idim2};
  FArray1<float> curlv{idim2};
  FArray1<float> ddv{idim};
};
inline divve_t divve;
