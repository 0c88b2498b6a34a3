// Block vargam: the ratios of specific heats of the variable-gamma equation
// of state, one per density range.
#pragma once
#include "commons/farray.h"

struct vargam_t {
  FSmall<double, 3> vargam{};
};
inline vargam_t vargam;
