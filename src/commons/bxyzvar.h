// Block bxyzvar: the magnetic field of every slot; passed through the
// derivative evaluation, read by nothing in this configuration.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct bxyzvar_t {
  FArray2<double> Bxyz{3, imhd};
};
inline bxyzvar_t bxyzvar;
