// A small periodic-free lattice with uniform density and neighbour lists
// made by brute force, in the layout of a derivative evaluation on one
// process, for the magnetic-field solvers.
#pragma once
#include <cmath>
#include <cstdint>

#include "commons/call.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/eosq.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/mhd.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/timei.h"
#include "prepare/kernel.h"

namespace mhdtest {

// n^3 particles of unit mass at unit spacing centred on the origin, h = 1.2,
// rho = 1, sound speed cs; all listed, on full steps of one interval.
inline int32_t make_lattice(int n, float cs = 1.0f) {
  physcon.pi = 3.141592653589793;
  ktable();
  mpi.numproc = 1;
  mpi.iproc = 0;
  mpiint = mpiint_t{};
  ghost.nghost = 0;
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  call.icall = 2;
  const double off = 0.5 * (n - 1);
  int32_t np = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        ++np;
        part.xyzmh(1, np) = i - off;
        part.xyzmh(2, np) = j - off;
        part.xyzmh(3, np) = k - off;
        part.xyzmh(4, np) = 1.0;
        part.xyzmh(5, np) = 1.2;
        densi.rho(np) = 1.0f;
        eosq.vsound(np) = cs;
        gradhterms.gradhs(1, np) = 1.0f;
        current.iscurrent(np) = 1;
        fullstep.isfullstep(np) = 1;
        timei.isteps(np) = 1 << 29;
        phase.iphase(np) = 0;
        ghost.hasghost(np) = 0;
      }
  part.npart = np;
  // neighbour lists: every other particle within 2h
  int64_t pos = 0;
  for (int32_t a = 1; a <= np; ++a) {
    compact.compentry(2, a) = static_cast<int32_t>(pos);
    compact.compentry(3, a) = a;
    int32_t cnt = 0;
    for (int32_t b = 1; b <= np; ++b) {
      if (b == a) continue;
      const double dx = part.xyzmh(1, a) - part.xyzmh(1, b), dy = part.xyzmh(2, a) - part.xyzmh(2, b),
                   dz = part.xyzmh(3, a) - part.xyzmh(3, b);
      if (dx * dx + dy * dy + dz * dz < 4.0 * 1.2 * 1.2) {
        compact.compneigh(++pos) = b;
        ++cnt;
      }
    }
    compact.compentry(1, a) = cnt;
  }
  compact.ncompact = np;
  compact.ncompactlocal = np;
  mhd.size_slots(idim2);
  mhd.Bevol().zero();
  return np;
}

}  // namespace mhdtest

namespace mhdtest {

// The lattice of make_lattice made periodic: ghosts (not advanced) in the
// slots after the real particles for every image within 2h of the box, and
// neighbour lists over real particles and ghosts.  Returns ntot.
inline int32_t make_periodic_lattice(int n) {
  const int32_t np = make_lattice(n);
  const double L = n, half = 0.5 * n, reach = 2.4;
  int32_t ng = 0;
  for (int32_t a = 1; a <= np; ++a) {
    for (int sx = -1; sx <= 1; ++sx)
      for (int sy = -1; sy <= 1; ++sy)
        for (int sz = -1; sz <= 1; ++sz) {
          if (!sx && !sy && !sz) continue;
          const double x = part.xyzmh(1, a) + sx * L, y = part.xyzmh(2, a) + sy * L,
                       z = part.xyzmh(3, a) + sz * L;
          if (std::abs(x) > half + reach || std::abs(y) > half + reach || std::abs(z) > half + reach)
            continue;
          const int32_t g = np + (++ng);
          part.xyzmh(1, g) = x;
          part.xyzmh(2, g) = y;
          part.xyzmh(3, g) = z;
          part.xyzmh(4, g) = 1.0;
          part.xyzmh(5, g) = 1.2;
          densi.rho(g) = 1.0f;
          eosq.vsound(g) = eosq.vsound(a);
          gradhterms.gradhs(1, g) = 1.0f;
          current.iscurrent(g) = 0;
          phase.iphase(g) = 0;
          ghost.ireal(ng) = a;
          ghost.hasghost(a) = 1;
        }
  }
  ghost.nghost = ng;
  const int32_t ntot = np + ng;
  int64_t pos = 0;
  for (int32_t a = 1; a <= np; ++a) {
    compact.compentry(2, a) = static_cast<int32_t>(pos);
    int32_t cnt = 0;
    for (int32_t b = 1; b <= ntot; ++b) {
      if (b == a) continue;
      const double dx = part.xyzmh(1, a) - part.xyzmh(1, b), dy = part.xyzmh(2, a) - part.xyzmh(2, b),
                   dz = part.xyzmh(3, a) - part.xyzmh(3, b);
      if (dx * dx + dy * dy + dz * dz < 4.0 * 1.2 * 1.2) {
        compact.compneigh(++pos) = b;
        ++cnt;
      }
    }
    compact.compentry(1, a) = cnt;
  }
  return ntot;
}

}  // namespace mhdtest
