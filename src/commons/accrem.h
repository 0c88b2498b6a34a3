// Block accrem: the accretion mark of each slot: -1 not a candidate (every
// slot outside an accretion pass), 0 candidate, 1 removed in the pass.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct accrem_t {
  FArray1<int8_t> iremove{idim};
};
inline accrem_t accrem;
