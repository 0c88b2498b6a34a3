// Block timeextra: the time-step bins of one synchronisation interval.  Bin b
// holds the particles whose step is 2^b clock units.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct timeextra_t {
  FSmall<int32_t, nbinmax> nlstbins{};  // particles in each bin
  FSmall<int32_t, nbinmax> it1bin{};    // clock time of the bin's pending half step
  FSmall<int32_t, nbinmax> it2bin{};    // clock time of the bin's pending full step
  FArray1<int32_t> it2{idim};           // end time of each particle's step
  FArray2<int32_t> listbins{idim, nbinmax};  // column b: the slots of bin b
  int32_t ibinpredict = 0;              // highest bin predicted at the current event
};
inline timeextra_t timeextra;
