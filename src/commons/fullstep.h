// Block fullstep: per slot, the particle ends its step at the current event
// (true at its full step, false at its half step).  Read by the dust routines
// of the derivative evaluation.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct fullstep_t {
  FArray1<int32_t> isfullstep{idim2};  // logical 0/1
};
inline fullstep_t fullstep;
