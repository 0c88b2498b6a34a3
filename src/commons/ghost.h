// Block ghost: the ghost particles of this process.  The latest ghost pass
// put its nghost ghosts in the slots npart+1 .. ntot = npart+nghost, after the
// real particles, the ghosts of one real particle in one run of consecutive
// slots.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct ghost_t {
  int32_t nghost = 0;               // ghosts built by the latest pass
  FArray1<int32_t> ireal{idim};     // ghost slot g: the real particle that g copies
  FArray1<int8_t> hasghost{idim2};  // real slot i: the latest pass gave i a ghost (logical)
};
inline ghost_t ghost;
