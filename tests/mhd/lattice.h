// A small lattice, alone or in a periodic box, with uniform density and
// neighbour lists made by brute force, in the layout of a derivative
// evaluation on one process, for the magnetic-field solvers.
#pragma once
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "commons/call.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/eosq.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/logun.h"
#include "commons/mhd.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/rbnd.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "integrate/ghost.h"
#include "prepare/kernel.h"

namespace mhdtest {

// n^3 particles of unit mass at unit spacing centred on the origin, h = 1.2,
// rho = 1, sound speed cs; all listed, on full steps of one interval.

// Neighbour lists of particles 1..np: every other particle of 1..nlook within
// 2h (h = 1.2), in slot order.
inline void list_neighbours(int32_t np, int32_t nlook) {
  int64_t pos = 0;
  for (int32_t a = 1; a <= np; ++a) {
    compact.compentry(2, a) = static_cast<int32_t>(pos);
    int32_t cnt = 0;
    for (int32_t b = 1; b <= nlook; ++b) {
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
}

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
  list_neighbours(np, np);
  for (int32_t a = 1; a <= np; ++a) compact.compentry(3, a) = a;
  compact.ncompact = np;
  compact.ncompactlocal = np;
  mhd.size_slots(idim2);
  mhd.Bevol().zero();
  return np;
}

}  // namespace mhdtest

namespace mhdtest {

// The lattice of make_lattice made periodic: the box -n/2 .. n/2 on every
// axis, its ghosts (not advanced) made by the program's own builder of the
// periodic boundary, and neighbour lists over real particles and ghosts.
// Before the pass, the ghost-table entries of the real slots hold what an
// earlier pass might have left there: valid but unrelated particles, so that
// a ghost that looked its real particle up by anything but its own slot
// would copy the wrong one.  Returns ntot.
inline int32_t make_periodic_lattice(int n) {
  const int32_t np = make_lattice(n);
  for (int32_t s = 1; s <= np; ++s) ghost.ireal(s) = np + 1 - s;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5 * n;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5 * n;
  typef.ibound = 11;
  const int32_t iuprint = logun.iuprint;
  logun.iuprint = 6;
  int32_t ntot = 0;
  testing::internal::CaptureStdout();  // the builder's count line
  ghostp(ntot, np, part.xyzmh, part.vxyzu, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  logun.iuprint = iuprint;
  for (int32_t g = np + 1; g <= ntot; ++g) {
    gradhterms.gradhs(1, g) = 1.0f;
    current.iscurrent(g) = 0;
  }
  list_neighbours(np, ntot);
  return ntot;
}

}  // namespace mhdtest
