// Block gradhterms: (1, i) the grad-h term 1/omega of the density sum,
// (2, i) the grad-h term of the gravitational softening.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct gradhterms_t {
  FArray2<float> gradhs{2, idim2};
};
inline gradhterms_t gradhterms;
