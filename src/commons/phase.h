// Block phase: the kind of each particle slot: -1 removed, 0 gas, 1..9 point
// mass, 11..20 solid particle of type iphase-10.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct phase_t {
  FArray1<int8_t> iphase{idim2};
};
inline phase_t phase;
