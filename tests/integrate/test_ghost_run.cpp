// A uniform lattice in a periodic box and in a box with reflective walls,
// run through several intervals of the integrator with the real tree and
// derivatives: the ghosts and the boundary corrections keep the density
// uniform at seams and walls, a lattice at rest stays at rest, and a
// periodic lattice moving at one speed wraps around without a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "integrate/test_ghost_runfix.h"

namespace {

using namespace steptest;
using namespace ghostrun;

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
