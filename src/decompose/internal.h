// Pieces shared by the decomposition routines.
#pragma once
#include <cmath>
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

namespace decomp {

// The number of bisection levels, log2 of the process count; a count that is
// not a power of two stops the run.
int32_t power_of_two_levels();

// Per-rank counts of one migration, indexed by rank + 1.
using RankCounts = FSmall<int32_t, nummaxproc>;

// Wall times (seconds) and traffic of the last balance on this process, for
// the benchmark: the fit with its bisection passes, the count ring, the
// turns, the hole filling with the memory order, the bins, and the ghosts
// with the tree.
struct BalanceStats {
  double fit = 0, ring = 0, turns = 0, compact = 0, bins = 0, tree = 0;
  int64_t bytes_sent = 0;
  int32_t passes = 0;
};
BalanceStats& balance_stats();
double wall_seconds();

}  // namespace decomp

// Fits the decomposition to the particles (recentring for "r", slab
// boundaries for "c", binary cuts for "b") and names the owner of every slot
// 1..npart in iprocsend (-1 for a removed slot), counting the slots bound for
// each rank in numsend.  Collective.
void maketransferlist(int32_t npart, decomp::RankCounts& numsend, FArray1<int32_t>& iprocsend,
                      FArray2<double>& xyzmh, FArray1<int8_t>& iphase);

// Makes the next fit start as the first one of a run does (the cartesian
// boundaries from the uniform guess).
void reset_decomposition_fit();

// Moves every per-particle quantity, the point-mass link and the identity of
// slot i into slot j and marks slot i removed.  Counts and lists stay as they
// are; the caller keeps them.
void move_particle(int32_t i, int32_t j);

// The closing steps of a migration: received particles (slots npartold+1 ..
// npart) fill the holes at the end of the removed-slot list, the time bins
// start afresh from each particle's step, and the ghosts and the tree are
// rebuilt.
void balance_close(int32_t npartold);

// Puts every live slot 1..npart at clock 0 in the bin of its step.
void rebuild_bins();

// Checks the local bookkeeping of the slots; stops the job on the first
// breach.  Always: the dump positions of slots 1..npart are a permutation and
// idumporder is its inverse.  With full (after a migration): point-mass links
// both ways, the live count and the listed holes, every live particle on the
// process that its position names, and every live particle in the one bin of
// its step at clock 0.  Debug builds run it before (not full) and after
// (full) every balance.
void balance_check_local(bool full);
