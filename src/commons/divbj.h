// Block divbj: div B, the three components of curl B and one further value
// per magnetic-field slot.  One slot until a routine that uses it sizes it.
#pragma once
#include <memory>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mhdslots.h"

struct divbj_t {
  std::unique_ptr<FArray2<float>> divcurlB_p = std::make_unique<FArray2<float>>(5, imhd);
  FArray2<float>& divcurlB() { return *divcurlB_p; }
  void size_slots(int64_t nslots) { mhdslots::grow(divcurlB_p, nslots); }
};
inline divbj_t divbj;
