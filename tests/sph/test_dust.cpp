// Two-fluid dust drag on one process: a dust-gas box relaxes its relative
// velocity at the analytic rate and conserves momentum exactly; without
// solid particles nothing changes.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/dustimplicit.h"
#include "dustbox.h"
#include "sph/dust.h"

namespace {

TEST(Dust, BoxRelaxesAtTheAnalyticRateAndConservesMomentum) {
  const double v0[3] = {0.1, 0.05, -0.02};
  const std::vector<dustbox::Body> all = dustbox::make(13, 0.5, v0);
  // Steps from a tenth of the stopping time to several stopping times.
  for (double dt : {0.05, 0.5, 2.0}) {
    const std::vector<int> ids = dustbox::evaluate(all, dt, 1, 0, [](const dustbox::Body&) { return true; });
    double p[3] = {0, 0, 0}, p0[3] = {0, 0, 0}, pscale = 0;
    int nchecked = 0;
    // Densities of the interior gas and solids.
    int ig = 0, id = 0;
    double best_g = 1e30, best_d = 1e30;
    for (std::size_t i = 1; i <= ids.size(); ++i) {
      const dustbox::Body& b = all[ids[i - 1] - 1];
      const double r = std::sqrt(b.x[0] * b.x[0] + b.x[1] * b.x[1] + b.x[2] * b.x[2]);
      if (b.kind == 0 && r < best_g) best_g = r, ig = static_cast<int>(i);
      if (b.kind == 11 && r < best_d) best_d = r, id = static_cast<int>(i);
      for (int c = 0; c < 3; ++c) {
        p[c] += b.m * dum.dumvxyzu(c + 1, i);
        p0[c] += b.m * b.v[c];
        pscale += std::fabs(b.m * b.v[c]);
      }
      // The energy variable is untouched.
      EXPECT_EQ(dum.dumvxyzu(4, i), 1.0);
    }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], p0[c], 1e-13 * pscale) << dt;
    // Analytic relaxation of the relative velocity over dt:
    // dv' = dv exp(-dt/ts), ts = rho_s s / (c fv (rho_d + rho_g)); the solids
    // carry rho_g/(rho_d+rho_g) of the change.
    const double rhog = dumderivi.dumrho(ig), rhod = dumderivi.dumrho(id);
    const double rhosum = static_cast<float>(rhog + rhod);
    const double c = eosq.vsound(ig), fv = std::sqrt(8.0 / M_PI);
    const double ts = dustbox::srho / (c * fv) / rhosum;
    const double E = std::exp(-dt / ts);
    const double expect = 1.0 - rhog / rhosum * (1.0 - E);
    for (std::size_t i = 1; i <= ids.size(); ++i) {
      const dustbox::Body& b = all[ids[i - 1] - 1];
      if (b.kind != 11 || std::fabs(b.x[0]) > 0.6 || std::fabs(b.x[1]) > 0.6 || std::fabs(b.x[2]) > 0.6)
        continue;
      ++nchecked;
      // The normalisation of a well-sampled solid is close to 1.
      EXPECT_NEAR(dustimplicit.dustnorm(i), 1.0, 0.05);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(dum.dumvxyzu(k + 1, i), v0[k] * expect, 2e-4 * std::fabs(v0[0])) << dt << " " << k;
    }
    EXPECT_EQ(nchecked, 8);
  }
}

TEST(Dust, PairImpulseRelaxesTowardsTheDriftOfUnequalAccelerations) {
  // With no relative velocity and a difference of the other accelerations,
  // the impulse drives the pair apart along it (B > 0 for dt > 0).
  const double ts = 0.3, dt = 0.2, E = std::exp(-dt / ts), rhosum = 2.0, rhoj = 1.0;
  const double s = dustphys::pair_impulse(1.0, 1.0, 1.0, ts, dt, E, rhosum, rhoj, 0.0, 1.0);
  const double A = (1 - E) / rhosum, B = (ts + dt) * A - rhoj * dt / rhosum;
  EXPECT_NEAR(s, -3.0 * B, 1e-15);
  // A relative velocity alone relaxes at the rate A.
  EXPECT_NEAR(dustphys::pair_impulse(2.0, 0.5, 1.0, ts, dt, E, rhosum, rhoj, 0.4, 0.0),
              3.0 * 2.0 * 0.5 * A * 0.4, 1e-15);
  EXPECT_NEAR(dustphys::stopping_time(2.0, 0.5, 0.8, 1.6, 1.5), 1.0 / (0.8 * 1.6 * 1.5), 1e-15);
}

TEST(Dust, WithoutSolidsNothingChanges) {
  const double v0[3] = {0, 0, 0};
  std::vector<dustbox::Body> all = dustbox::make(6, 0.5, v0);
  for (auto& b : all)
    if (b.kind == 11) b.kind = 0, b.m = 1.0;  // all gas
  for (auto& b : all) b.v[0] = 0.01 * b.x[1];
  const std::vector<int> ids = dustbox::evaluate(all, 1.0, 1, 0, [](const dustbox::Body&) { return true; });
  for (std::size_t i = 1; i <= ids.size(); ++i) {
    EXPECT_EQ(dustimplicit.dustnorm(i), 0.0);
    EXPECT_EQ(dum.dumvxyzu(1, i), all[ids[i - 1] - 1].v[0]);
  }
}

}  // namespace
