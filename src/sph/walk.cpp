/*
 * Finds neighbours for the density iteration in two ways. The single walk copies one particle's
 * neighbours to the caller and adds its gravity into g. The grouped walk instead points the caller
 * at the thread's own arrays, which that thread's next grouped walk reuses, so the result must be
 * consumed first.
 */
#include "sph/walk.h"

#include <cstring>

#include "commons/btree.h"
#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/neighbor_P.h"
#include "commons/nlim.h"
#include "tree/tree.h"

// One tree walk serves the neighbour list and the gravity of particles and
// accepted nodes; the neighbours are copied from the walk's thread-private
// list into the caller's.
int32_t sph_walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 int32_t igrav, int32_t* neighlist, double g[4]) {
  double ax = 0, ay = 0, az = 0, pot = 0;
  treef(ipart, npart, ntot, xyzmh, btree.treeacc, igrav, ax, ay, az, pot);
  const int32_t n = nlim.nneigh(ipart);
  if (n > 0) std::memcpy(neighlist, neighi.neighlist.data(), sizeof(int32_t) * static_cast<std::size_t>(n));
  g[0] += ax;
  g[1] += ay;
  g[2] += az;
  g[3] += pot;
  return n;
}

void group_walk_arrays(int32_t*& leafidx, uint16_t*& lanes) {
  static thread_local int32_t* li = nullptr;
  static thread_local uint16_t* ln = nullptr;
  if (!li) {
    li = farray_detail::zalloc<int32_t>(static_cast<std::size_t>(idim) + 256);
    ln = farray_detail::zalloc<uint16_t>(static_cast<std::size_t>(idim) + 256);
  }
  leafidx = li;
  lanes = ln;
}

int32_t imported_group_walk(int32_t first, int32_t n, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                            const int32_t*& leafidx, const uint16_t*& lanes) {
  // On either return of -1 the caller's pointers stay unset, and each particle is walked alone.
  if (n < 2 || !tree_walk_grouped) return -1;
  int32_t* li;
  uint16_t* ln;
  group_walk_arrays(li, ln);
  int32_t list[kTreeWalkGroupMax];
  double hw[kTreeWalkGroupMax];
  for (int32_t i = 0; i < n; ++i) {
    // The list holds slots less one, the position lookup the slot itself: with first 101 and i 2,
    // list gets 102 and hw reads entry 103 + ntot + 2.
    list[i] = first + i - 1;
    hw[i] = xyzmh(5, first + i + ntot + 2);
  }
  int32_t m = 0;
  if (!treewalk_group_candidates(list, n, npart, ntot, xyzmh, hw, li, ln, m)) return -1;
  leafidx = li;
  lanes = ln;
  return m;
}
