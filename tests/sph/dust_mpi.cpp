// Two-fluid dust drag of a dust-gas box split among the processes in slabs:
// every velocity after the drag step equals the one-process result, and the
// total momentum over all processes is conserved.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/mpiutil.h"
// The single-process fixtures and the stand-ins for services not yet in the
// program (this test program is one source file).
#include "commons/dum.h"
#include "sph/dustbox.h"
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

namespace {

TEST(DustMpi, SplitBoxGivesTheOneProcessVelocitiesAndConservesMomentum) {
  const int np = mpiu::size(), me = mpiu::rank();
  const double v0[3] = {0.1, 0.05, -0.02};
  const std::vector<dustbox::Body> all = dustbox::make(11, 0.5, v0);
  for (double dt : {0.05, 2.0}) {
    // The one-process result on every process alone.
    const std::vector<int> allids =
        dustbox::evaluate(all, dt, 1, 0, [](const dustbox::Body&) { return true; });
    std::vector<double> ref(3 * (all.size() + 1));
    for (std::size_t i = 1; i <= allids.size(); ++i)
      for (int c = 0; c < 3; ++c) ref[3 * allids[i - 1] + c] = dum.dumvxyzu(c + 1, i);
    // Slabs in x, the first cut through the middle of the box for two processes.
    auto owner = [&](const dustbox::Body& b) {
      const int s = static_cast<int>((b.x[0] + 5.0001) / 10.0002 * np);
      return std::min(std::max(s, 0), np - 1);
    };
    const std::vector<int> ids =
        dustbox::evaluate(all, dt, np, me, [&](const dustbox::Body& b) { return owner(b) == me; });
    double p[3] = {0, 0, 0}, p0[3] = {0, 0, 0}, scale = 0, worst = 0, pd[2] = {0, 0};
    for (std::size_t i = 1; i <= ids.size(); ++i) {
      const dustbox::Body& b = all[ids[i - 1] - 1];
      for (int c = 0; c < 3; ++c) {
        const double v = dum.dumvxyzu(c + 1, i);
        p[c] += b.m * v;
        p0[c] += b.m * b.v[c];
        scale += std::fabs(b.m * b.v[c]);
        worst = std::max(worst, std::fabs(v - ref[3 * ids[i - 1] + c]));
      }
      if (b.kind == 11) {
        pd[0] += b.m * dum.dumvxyzu(1, i);
        pd[1] += b.m * b.v[0];
      }
    }
    mpiu::sum_all(p, 3);
    mpiu::sum_all(p0, 3);
    scale = mpiu::sum_all(scale);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], p0[c], 1e-13 * scale) << dt;
    EXPECT_LT(worst, 1e-7 * v0[0]) << dt;
    // The drag acted: the solids lost momentum to the gas.
    mpiu::sum_all(pd, 2);
    EXPECT_LT(pd[0], (dt < 0.1 ? 0.97 : 0.5) * pd[1]) << dt;
  }
}

}  // namespace
