// Block nearmpt: the gas and solid particles near each point-mass slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct nearmpt_t {
  FArray2<int32_t> listnearpt{nptneighmax, iptdim};  // (k, s): k-th particle near slot s
  FSmall<int32_t, iptdim> iptneigh{};                // their counts
};
inline nearmpt_t nearmpt;
