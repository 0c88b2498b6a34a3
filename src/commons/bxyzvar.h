// Block bxyzvar: the magnetic field of every slot; read by the magnetic-field
// diagnostics only in this configuration.  One slot until they size it.
#pragma once
#include <memory>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mhdslots.h"

struct bxyzvar_t {
  std::unique_ptr<FArray2<double>> Bxyz_p = std::make_unique<FArray2<double>>(3, imhd);
  FArray2<double>& Bxyz() { return *Bxyz_p; }
  void size_slots(int64_t nslots) { mhdslots::grow(Bxyz_p, nslots); }
};
inline bxyzvar_t bxyzvar;
