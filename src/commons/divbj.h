// Block divbj: div B, the three components of curl B and one further value
// per magnetic-field slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct divbj_t {
  FArray2<float> divcurlB{5, imhd};
};
inline divbj_t divbj;
