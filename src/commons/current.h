// Block current: per slot, the particle is advanced at the current event.
// Sized for ghost slots too (they are never current).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct current_t {
  FArray1<int32_t> iscurrent{idim2};  // logical 0/1
};
inline current_t current;
