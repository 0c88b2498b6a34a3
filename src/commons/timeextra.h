// Block timeextra: the time bins of the integer clock: particles per bin,
// the pending half-step and full-step time of each bin, the end of each
// particle's step and the slots of each bin.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct timeextra_t {
  FSmall<int32_t, nbinmax> nlstbins{};  // entries of each bin's list
  FSmall<int32_t, nbinmax> it1bin{};    // pending half step of the bin (imaxstep: done)
  FSmall<int32_t, nbinmax> it2bin{};    // pending full step of the bin
  FArray1<int32_t> it2{idim};           // clock time at which the particle's step ends
  FArray2<int32_t> listbins{idim, nbinmax};  // column b: the slots of bin b
  int32_t ibinpredict = 0;              // highest bin predicted at the current event
};
inline timeextra_t timeextra;
