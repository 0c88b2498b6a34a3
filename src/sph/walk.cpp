#include "sph/walk.h"

#include <cstring>

#include "commons/btree.h"
#include "commons/farray.h"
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
