// A uniform lattice at rest closed by its ghosts: one derivative evaluation
// with the real density iteration and forces sees no seam and no wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dissi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/expan.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planetesimal_l.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/rotat.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "driver/startup.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"
#include "prepare/kernel.h"
#include "sph/derivi.h"
#include "tree/tree.h"

namespace {

void reset_sph(int ibound) {
  static bool locks_made = false;
  if (!locks_made) {
    init_locks();
    locks_made = true;
  }
  ghosttest::reset();
  current.iscurrent.zero();  // the ghost slots are never current
  physcon.pi = 3.141592653589;
  ktable();
  typef = typef_t{};
  typef.ipresgrad = 1;
  typef.iartvisc = 1;
  typef.ibound = ibound;
  cgas.gamma = 1.0;
  cgas.encal = "i";
  varet.varet = "intener";
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  numpa.alphamin = 0.1;
  presb.pext = 0;
  dissi.damp = 0;
  expan.vexpan = 0;
  rotat.omega = 0;
  xforce = xforce_t{};
  gtime.gt = 0;
  call.icall = 1;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  planetesimal_l.lgasdrag = 0;
  btree.treeacc = 0.5;
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
  derivi_check_options();
}

// n^3 lattice points at the cell centres of the unit box, total mass 1.
void lattice(int n) {
  const double dx = 1.0 / n, m = 1.0 / (double(n) * n * n);
  int i = 0;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      for (int c = 0; c < n; ++c) {
        ++i;
        const double x[5] = {-0.5 + (a + 0.5) * dx, -0.5 + (b + 0.5) * dx, -0.5 + (c + 0.5) * dx, m,
                             1.2 * dx};
        for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = x[k - 1];
        for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) = 0.0;
        part.vxyzu(4, i) = 1.0;
        phase.iphase(i) = 0;
        current.iscurrent(i) = 1;
        timei.it0(i) = 0;
        timei.it1(i) = 1 << 28;
        timei.isteps(i) = 1 << 29;
        curlist.listcur(i) = i;
        unique.iunique(i) = i;
        sort.idumpslot(i) = i;
        divve.divv(i) = 0;
        numpa.alphaMM(i) = 1.0f;
        nlim.nneigh(i) = 0;
        densi.rho(i) = 1.0f;
      }
  part.npart = i;
  curlist.nlst = i;
}

// Ghosts, then the predicted state of slots 1..ntot, a tree and call 1.
void evaluate() {
  if (typef.ibound == 11)
    ghostp11(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  else
    ghostp1(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  const int32_t ntot = part.npart + ghost.nghost;
  for (int32_t i = 1; i <= ntot; ++i) {
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    for (int k = 1; k <= 4; ++k) dum.dumvxyzu(k, i) = part.vxyzu(k, i);
    dum.dumalpha(i) = 1.0f;
  }
  mtree(ntot, part.npart, dum.dumxyzmh);
  derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, part.npart, ntot,
         dum.dumalpha, nullptr);
}

class LatticeInBox : public ::testing::TestWithParam<int> {};

TEST_P(LatticeInBox, DensityUniformAndNoForceAtSeamsAndWalls) {
  reset_sph(GetParam());
  lattice(10);
  ghosttest::Print print;
  evaluate();
  ASSERT_GT(ghost.nghost, 0);
  const int n = part.npart;
  double rmin = 1e30, rmax = 0, amax = 0;
  for (int i = 1; i <= n; ++i) {
    rmin = std::min(rmin, double(densi.rho(i)));
    rmax = std::max(rmax, double(densi.rho(i)));
    for (int k = 1; k <= 3; ++k) amax = std::max(amax, std::abs(f1.f1vxyzu(k, i)));
  }
  // Unit mass in the unit box: the density of the lattice is 1 wherever a
  // particle lies, corners and faces included.
  EXPECT_NEAR(rmin, 1.0, 2e-2);
  EXPECT_LT((rmax - rmin) / rmax, 1e-4);
  // Pressure 1 times rho: a force of order 1/dx = 10 where a neighbourhood is
  // lopsided; a closed lattice leaves rounding only.
  EXPECT_LT(amax, 1e-4);
  double sx = 0, sy = 0, sz = 0;
  for (int i = 1; i <= n; ++i) {
    sx += part.xyzmh(4, i) * f1.f1vxyzu(1, i);
    sy += part.xyzmh(4, i) * f1.f1vxyzu(2, i);
    sz += part.xyzmh(4, i) * f1.f1vxyzu(3, i);
  }
  EXPECT_LT(std::abs(sx) + std::abs(sy) + std::abs(sz), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Ghosts, LatticeInBox, ::testing::Values(11, 1),
                         [](const auto& info) { return info.param == 11 ? "periodic" : "walled"; });

}  // namespace
