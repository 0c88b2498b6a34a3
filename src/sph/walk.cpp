#include "sph/walk.h"

#include <cmath>

#include "commons/phase.h"
#include "driver/error.h"
#include "sph/pending.h"

// Until the tree walk is part of the program, the walk is the direct search
// over every slot: the neighbour rule of the tree walk (j a neighbour of i
// when |r_i - r_j| < 2 max(h_i, h_j), or < 2 h_i when j is advanced now; gas
// and solids only) and Newtonian gravity from every other own gas or solid
// particle (a tree whose every node is opened).  It costs O(N) per particle
// and serves small particle sets.
bool sph_walk_is_direct() { return true; }

int32_t sph_walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 int32_t igrav, int32_t* neighlist, double g[4]) {
  const int32_t p = ipart <= npart ? ipart : ipart + ntot + 2;
  const double xi = xyzmh(1, p), yi = xyzmh(2, p), zi = xyzmh(3, p), hi = xyzmh(5, p);
  const int phi = phase.iphase(ipart);
  const bool ptm = phi >= 1 && phi <= 9;
  const bool grav = igrav != 0 || ptm;
  int32_t n = 0;
  double gx = 0, gy = 0, gz = 0, pot = 0;
  for (int32_t j = 1; j <= ntot; ++j) {
    if (j == ipart) continue;
    const int phj = phase.iphase(j);
    if (phj < 0) continue;
    const double dx = xyzmh(1, j) - xi, dy = xyzmh(2, j) - yi, dz = xyzmh(3, j) - zi;
    const double d2 = dx * dx + dy * dy + dz * dz;
    const bool ptj = phj >= 1 && phj <= 9;
    if (!ptm && !ptj) {
      const double hj = xyzmh(5, j);
      const double hr = (j <= idim && current.iscurrent(j)) ? hi : std::max(hi, hj);
      if (d2 < 4.0 * hr * hr) {
        neighlist[++n - 1] = j;
        continue;
      }
    }
    if (!grav || ptj || j > npart) continue;  // point masses and ghosts carry no tree mass
    const double r2 = d2 + 1e-20, r = std::sqrt(r2), m = xyzmh(4, j);
    const double f = m / (r2 * r);
    gx += f * dx;
    gy += f * dy;
    gz += f * dz;
    pot += m / r;
  }
  if (grav) {
    g[0] += gx;
    g[1] += gy;
    g[2] += gz;
    g[3] -= pot;
  }
  return n;
}
