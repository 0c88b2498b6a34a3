// Block mpidebug: words kept for the debugging prints of the MPI code.
#pragma once
#include <cstdint>

struct mpidebug_t {
  int32_t idebugproc = 0;  // a copy of the rank
  int32_t idebugflag = 0;  // cleared before MPI starts
  int32_t idebugarg = 0;   // a copy of the density iteration's argument
};
inline mpidebug_t mpidebug;
