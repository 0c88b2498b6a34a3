// What the tree benchmarks set before their first build: the run-time
// schedule of a run, the tree lock, the kernel tables, point-mass softening,
// self-gravity on with the opening criterion 0.5.
#pragma once
#include <omp.h>

#include <cstdlib>

#include "commons/btree.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/ptsoft.h"
#include "commons/typef.h"
#include "prepare/kernel.h"

inline void tree_bench_setup() {
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  omp_init_lock(&locks.locktree);
  physcon.pi = 3.141592653589;
  logun.iuprint = 6;
  ktable();
  ptsoft.psoft = 1e-6;
  ptsoft.iptsoft = 1;
  typef.iselfgrav = 1;
  btree.treeacc = 0.5;
}
