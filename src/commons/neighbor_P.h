// Blocks neighbor (overflow lists of neighbour search) and neighi (the
// neighbour list of the particle being walked, one copy per thread).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct neighbor_t {
  FArray1<int32_t> ioverflow{idim};          // overflow list of a particle, 0 when none
  FArray2<int32_t> listoverflow{150, 10};    // ten overflow lists of 150 particles
  int32_t numoverflow = 0;                   // overflows counted
  int32_t numoverflowmax = 0;                // largest numoverflow reached
};
inline neighbor_t neighbor;

// Thread-private: each OpenMP thread gets its own list on first use, kept for
// the life of the thread and overwritten by every walk of that thread.
struct neighi_t {
  FArray1<int32_t> neighlist{idim};
};
inline thread_local neighi_t neighi;
