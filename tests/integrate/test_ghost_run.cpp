// A uniform lattice in a periodic box and in a box with reflective walls,
// run through several intervals of the integrator with the real tree and
// derivatives: the ghosts and the boundary corrections keep the density
// uniform at seams and walls, a lattice at rest stays at rest, and a
// periodic lattice moving at one speed wraps around without a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/btree.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/nlim.h"
#include "commons/physcon.h"
#include "commons/rbnd.h"
#include "commons/varet.h"
#include "driver/startup.h"
#include "prepare/kernel.h"
#include "sph/derivi.h"
#include "step_harness.h"

namespace {

using namespace steptest;

// Isothermal gas of sound speed about 1 with artificial viscosity, unit box.
void sph_run(int ibound, double dtinit) {
  static bool locks_made = false;
  if (!locks_made) {
    init_locks();
    locks_made = true;
  }
  reset_run(dtinit);
  physcon.pi = 3.141592653589;
  ktable();
  typef.ipresgrad = 1;
  typef.iartvisc = 1;
  typef.ibound = ibound;
  cgas.encal = "i";
  cgas.gamma = 1.0;
  varet.varet = "intener";
  btree.treeacc = 0.5;
  nlim.nlmin = 30;
  nlim.nlmax = 70;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
  derivi_check_options();
}

// n^3 particles at the cell centres of the unit box, unit total mass, all
// moving at v.
std::vector<Body> lattice(int n, const double v[3]) {
  std::vector<Body> b;
  const double dx = 1.0 / n, m = 1.0 / (double(n) * n * n);
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < n; ++c)
      for (int d = 0; d < n; ++d)
        b.push_back({-0.5 + (a + 0.5) * dx, -0.5 + (c + 0.5) * dx, -0.5 + (d + 0.5) * dx, m, 1.2 * dx,
                     v[0], v[1], v[2], 1.0});
  return b;
}

struct Stats {
  double rhomin = 1e30, rhomax = 0, dv = 0, p[3] = {0, 0, 0};
  bool inside = true;
};

Stats stats(const double v[3]) {
  Stats s;
  for (int32_t i = 1; i <= part.npart; ++i) {
    s.rhomin = std::min(s.rhomin, double(densi.rho(i)));
    s.rhomax = std::max(s.rhomax, double(densi.rho(i)));
    for (int c = 0; c < 3; ++c) {
      s.dv = std::max(s.dv, std::abs(part.vxyzu(c + 1, i) - v[c]));
      s.p[c] += part.xyzmh(4, i) * (part.vxyzu(c + 1, i) - v[c]);
      const double x = part.xyzmh(c + 1, i);
      if (!(x >= -0.5 && x < 0.5)) s.inside = false;
    }
  }
  return s;
}

class LatticeRun : public ::testing::TestWithParam<int> {};

TEST_P(LatticeRun, AtRestStaysUniformAndAtRest) {
  sph_run(GetParam(), 0.01);
  const double v[3] = {0, 0, 0};
  load(lattice(8, v));
  testutil::TempDir dir;
  print_to_file();
  run_intervals(3, 0.01);
  ASSERT_GT(ghost.nghost, 0);
  const Stats s = stats(v);
  EXPECT_NEAR(s.rhomin, 1.0, 2e-2);
  EXPECT_LT((s.rhomax - s.rhomin) / s.rhomax, 1e-4);
  EXPECT_LT(s.dv, 1e-8);
  EXPECT_LT(std::abs(s.p[0]) + std::abs(s.p[1]) + std::abs(s.p[2]), 1e-10);
  EXPECT_TRUE(s.inside);
  fio::close(8);
  logun.iuprint = 6;
}

INSTANTIATE_TEST_SUITE_P(Ghosts, LatticeRun, ::testing::Values(11, 1),
                         [](const auto& info) { return info.param == 11 ? "periodic" : "walled"; });

TEST(LatticeRunMoving, PeriodicBoxWrapsAndStaysUniform) {
  sph_run(11, 0.025);
  const double v[3] = {0.7, -0.4, 0.3};
  load(lattice(8, v));
  std::vector<double> x0;
  for (int32_t i = 1; i <= part.npart; ++i) x0.push_back(part.xyzmh(1, i));
  testutil::TempDir dir;
  print_to_file();
  run_intervals(4, 0.025);  // every particle moves 0.07 along x: the last layer crosses
  const Stats s = stats(v);
  EXPECT_TRUE(s.inside);
  EXPECT_NEAR(s.rhomin, 1.0, 2e-2);
  EXPECT_LT((s.rhomax - s.rhomin) / s.rhomax, 1e-4);
  EXPECT_LT(s.dv, 1e-8);
  int wrapped = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    double dx = part.xyzmh(1, i) - x0[i - 1];
    if (dx < -0.5) {
      dx += 1.0;
      ++wrapped;
    }
    EXPECT_NEAR(dx, 0.7 * 0.1, 1e-9) << i;
  }
  EXPECT_EQ(wrapped, 64);  // the layer next to the x-high face
  fio::close(8);
  logun.iuprint = 6;
}

}  // namespace
