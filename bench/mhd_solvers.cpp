// Divergence cleaning and implicit resistivity on a 24^3 lattice with
// brute-force-free cell lists: wall time of one call of each.  Run by hand,
// e.g. OMP_NUM_THREADS=1 and 8, and compare the ratios.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "commons/call.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dissi.h"
#include "commons/eosq.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/mhd.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "mhd/divbclean.h"
#include "mhd/resistivity_implicit.h"
#include "prepare/kernel.h"

// Builds the lattice and its neighbour lists by hand, then times the two solvers one after the
// other on the same field.
int main() {
  const int n = 24;
  physcon.pi = 3.141592653589793;
  ktable();
  mpi.numproc = 1;
  timei.imax = 1 << 29;
  call.icall = 2;
  int32_t np = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        // k runs fastest, so the point (i, j, k) gets number 1 + k + 24 * (j + 24 * i); (1, 0, 2)
        // is particle 579. The neighbour search relies on this numbering.
        ++np;
        part.xyzmh(1, np) = i, part.xyzmh(2, np) = j, part.xyzmh(3, np) = k;
        part.xyzmh(4, np) = 1.0, part.xyzmh(5, np) = 1.2;
        densi.rho(np) = 1.0f, eosq.vsound(np) = 1.0f, gradhterms.gradhs(1, np) = 1.0f;
        current.iscurrent(np) = 1, fullstep.isfullstep(np) = 1, timei.isteps(np) = 1 << 29;
      }
  part.npart = np;
  int64_t pos = 0;
  for (int32_t a = 1; a <= np; ++a) {
    // Offset taken before the list is filled: the neighbours of a lie at compneigh(pos + 1) to
    // compneigh(pos + cnt).
    compact.compentry(2, a) = static_cast<int32_t>(pos);
    compact.compentry(3, a) = a;
    int32_t cnt = 0;
    const int i = static_cast<int>(part.xyzmh(1, a)), j = static_cast<int>(part.xyzmh(2, a)),
              k = static_cast<int>(part.xyzmh(3, a));
    for (int di = -2; di <= 2; ++di)
      for (int dj = -2; dj <= 2; ++dj)
        for (int dk = -2; dk <= 2; ++dk) {
          const int ii = i + di, jj = j + dj, kk = k + dk;
          if ((!di && !dj && !dk) || ii < 0 || jj < 0 || kk < 0 || ii >= n || jj >= n || kk >= n) continue;
          // 5.76 is (2 * 1.2)^2, twice the h set above. Offset (2, 1, 0) with 5 passes and (2, 1,
          // 1) with 6 does not, so an interior particle has 56 neighbours and a corner one 16.
          // Offsets of 3 would give at least 9, hence the loops stop at 2.
          if (di * di + dj * dj + dk * dk >= 5.76) continue;
          compact.compneigh(++pos) = 1 + kk + n * (jj + n * ii);
          ++cnt;
        }
    compact.compentry(1, a) = cnt;
  }
  compact.ncompact = compact.ncompactlocal = np;
  mhd.size_slots(np + 1);
  for (int32_t a = 1; a <= np; ++a) {
    // The x component varies only with y and the z component only with x, so the analytic
    // divergence is zero while the curl is not.
    mhd.Bevol()(1, a) = std::sin(0.3 * part.xyzmh(2, a));
    mhd.Bevol()(3, a) = 0.1 + 0.05 * std::cos(0.2 * part.xyzmh(1, a));
  }
  auto t0 = std::chrono::steady_clock::now();
  double dmax = 0;
  divbsubcycle(20, 100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol(), dmax);
  auto t1 = std::chrono::steady_clock::now();
  // Set after the cleaning has been timed. Bevol is not refilled, so the resistivity starts from
  // the field the cleaning leaves.
  typef.iresist = 1;
  dissi.etamhd = 0.5;
  numpa.alphamax = 1.0;
  int32_t it = 0;
  double rm = 0;
  resistivity_implicit(0, 0, 0, 10.0, 0, np, np, mhd.Bevol(), part.xyzmh, part.vxyzu, densi.rho,
                       eosq.vsound, numpa.alphaMM, it, rm);
  auto t2 = std::chrono::steady_clock::now();
  std::fprintf(stderr, "cleaning 20 sub-cycles: %.3f s; resistivity %d iterations: %.3f s\n",
               std::chrono::duration<double>(t1 - t0).count(), it,
               std::chrono::duration<double>(t2 - t1).count());
  return 0;
}
