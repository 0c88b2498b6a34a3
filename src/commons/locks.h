// Block locks: the particle locks (lock j/10 guards slot j) and the tree lock.
// Initialised once at start-up.
#pragma once
#include <omp.h>

struct locks_t {
  omp_lock_t lockpart[200201];
  omp_lock_t locktree;
};
inline locks_t locks;
