// Thread-private lists of the tree walk: the walk stack, the nodes accepted
// for node gravity and the particles for direct gravity.  Each OpenMP thread
// gets its own copy on first use, kept for the life of the thread.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct treelists_t {
  FArray1<int32_t> nstack{nstackwalk};  // walk stack
  FArray1<int32_t> listgn{idim};        // nodes for node gravity
  FArray1<int32_t> listga{idim};        // particles for direct gravity
  int32_t nlistgn = 0;
  int32_t nlistga = 0;
  // Set by a walk of treef that summed the gravity of its particles (ga) and
  // nodes (gn) as it went, each in walk order, instead of listing them:
  // x, y, z accelerations and the positive potential sum.
  bool summed = false;
  double ga[4] = {0, 0, 0, 0};
  double gn[4] = {0, 0, 0, 0};
};
inline thread_local treelists_t treelists;

// When positive, the calling thread's next walks use this smoothing length for
// the walking particle instead of its stored one (a neighbour search at a
// margin above h); other particles' h are read as stored.
inline thread_local double treewalk_h = 0.0;

// When set, a neighbour search at a margin (treewalk_h) by the calling thread
// that walks through the layout while it holds the leaves also writes, for
// each neighbour n = 1..nneigh, its index in the layout's leaf array at
// treewalk_leafout[n], and sets treewalk_leafout_done.
inline thread_local int32_t* treewalk_leafout = nullptr;
inline thread_local bool treewalk_leafout_done = false;
