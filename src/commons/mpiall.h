// The blocks of the MPI exchange code.  Further exchange blocks are added
// here beside the ones below.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mpidebug.h"

// Block mpiblk: the block lengths handed to every indexed MPI datatype built
// over a particle list (one particle per block).  All 1 after start-up.
struct mpiblk_t {
  FArray1<int32_t> iblocklen{idim};
};
inline mpiblk_t mpiblk;
