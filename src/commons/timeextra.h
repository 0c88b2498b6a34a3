// Block timeextra: per slot the clock time at which its current step ends.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct timeextra_t {
  FArray1<int32_t> it2{idim};  // it0 + isteps
};
inline timeextra_t timeextra;
