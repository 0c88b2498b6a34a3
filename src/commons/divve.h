// Block divve: velocity divergence sum, curl components and its modulus.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct divve_t {
  FArray1<float> divv{idim};
  FArray2<float> curlv{3, idim};
  FArray1<float> ddv{idim};
};
inline divve_t divve;
