// The gravity exchange after agreement through locally essential trees.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "sph/exchange.h"

namespace exch {

// Every process sends every other the locally essential tree of its own tree
// for the other's gas and solid particles displs(1..n) (slot - 1) at their
// final h (the boxes and largest h gathered first), and its point masses;
// each walks the trees it receives for its own particles and adds the
// processes' partial sums in the order of the exchange of particles, peers
// iproc + 1, iproc + 2, ..., to dvxyzu(1..4), cleared by the caller: the sums
// are bit for bit those of exchange_density_gravity.  `own` as there (summed
// while the trees travel, returns 1), or nullptr (returns 0, the own gravity
// still to be added).  Returns -1, having done nothing, when some process's
// walks of imported particles do not take the walk that the trees repeat or
// its trees do not fit the work storage: every process then takes
// exchange_density_gravity (said once in the print file).
int exchange_essential_gravity(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                               const int32_t* displs, int32_t n, GroupGravity own);

// The gravity exchange takes the trees when set; the tests clear it to
// compare with the exchange of particles.
inline bool gravity_essential = true;
// When not negative, the bytes of work storage the trees may take (the tests
// set it small to see the fallback); else all of it.
inline int64_t gravity_essential_room = -1;
// Evaluations that took the trees (for the tests), and the entries (nodes
// and leaves) of the trees this process sent and the bytes they took (for
// the benchmarks).
inline int64_t gravity_essential_used = 0;
inline int64_t gravity_essential_entries = 0;
inline int64_t gravity_essential_bytes = 0;

}  // namespace exch
