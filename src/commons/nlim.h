// Block nlim: neighbour counts and the neighbour-number settings.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct nlim_t {
  int32_t nlmin = 0;               // 30: fewer neighbours than this is "h too small"
  int32_t nlmax = 0;               // 70: more than this is "h too big"
  int32_t nlmargin = 0;            // 12
  int64_t nneightot = 0;           // sum of the neighbour counts of the process
  FArray1<int32_t> nneigh{idim2};  // neighbour count of each slot, from the tree walk
};
inline nlim_t nlim;
