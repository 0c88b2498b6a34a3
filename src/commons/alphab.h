// Block alphab: the resistivity switch alpha_B of every magnetic-field slot,
// kept beside the viscosity coefficients of block numpa.  One slot until a
// routine that uses it sizes it.
#pragma once
#include <memory>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mhdslots.h"

struct alphab_t {
  std::unique_ptr<FArray1<float>> alphaB_p = std::make_unique<FArray1<float>>(imhd);
  FArray1<float>& alphaB() { return *alphaB_p; }
  void size_slots(int64_t nslots) { mhdslots::grow(alphaB_p, nslots); }
};
inline alphab_t alphab;
