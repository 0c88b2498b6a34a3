// Block locks: one OpenMP lock per 10 particle slots of idim2 (lock j/10
// guards slot j), taken around updates of another particle's sums, and one
// lock for the level climb of the tree revision.  Created once at start-up
// and never destroyed.
#pragma once
#include <omp.h>

#include "commons/farray.h"
#include "commons/idim.h"

struct locks_t {
  FArray1<omp_lock_t> lockpart{nlockpart, 0};  // lockpart(0 : 200200)
  omp_lock_t locktree{};
};
inline locks_t locks;
