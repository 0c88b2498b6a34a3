// Two-fluid dust drag on one process: a dust-gas box relaxes its relative
// velocity at the analytic rate and conserves momentum exactly; without
// solid particles nothing changes.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>

#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/dustimplicit.h"
#include "commons/ghost.h"
#include "commons/typef.h"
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

TEST(Dust, TheDragIsTheSameBitForBitOnAnyNumberOfThreads) {
  // The gas particles gather the shares of many solids: their sums must not
  // depend on the order in which threads reach the pairs.  Chunks of one
  // entry interleave the threads as much as possible.
  const double v0[3] = {0.1, 0.05, -0.02};
  std::vector<dustbox::Body> all = dustbox::make(11, 0.5, v0);
  for (std::size_t k = 0; k < all.size(); ++k) all[k].v[1] += 1e-3 * std::sin(0.7 * static_cast<double>(k));
  omp_sched_t kind;
  int chunk;
  omp_get_schedule(&kind, &chunk);
  auto run = [&](int nt) {
    omp_set_num_threads(nt);
    omp_set_schedule(omp_sched_dynamic, 1);
    const std::vector<int> ids = dustbox::evaluate(all, 0.5, 1, 0, [](const dustbox::Body&) { return true; });
    std::vector<double> v;
    for (std::size_t i = 1; i <= ids.size(); ++i)
      for (int c = 1; c <= 3; ++c) v.push_back(dum.dumvxyzu(c, i));
    return v;
  };
  const std::vector<double> one = run(1);
  bool moved = false;
  for (int rep = 0; rep < 6; ++rep) {
    const std::vector<double> many = run(rep % 2 == 0 ? 4 : 7);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
      ASSERT_EQ(many[k], one[k]) << rep << " " << k;
      moved = moved || many[k] != all[k / 3].v[k % 3];
    }
  }
  omp_set_num_threads(2);
  omp_set_schedule(kind, chunk);
  EXPECT_TRUE(moved);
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

TEST(Dust, PeriodicImagesPassTheirDragToTheirParticles) {
  // A box periodic in x (period 6): gas on the integer lattice, dust on the
  // cell centres, every particle within 2.5 of a face imaged across the box.
  // A solid near one face has its gas partners beyond the other face as
  // images: their share of the drag must reach the real particles, so the
  // momentum of the real particles is conserved exactly, and the images
  // move on with their particles' new velocities.
  const int n = 6;
  const double L = n, off = 0.5 * (n - 1), vd = -0.1, vg = 0.1;
  std::vector<dustbox::Body> all;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) all.push_back({{i - off, j - off, k - off}, 1.0, 1.2, {vg, 0, 0}, 0});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j + 1 < n; ++j)
      for (int k = 0; k + 1 < n; ++k) {
        double x = i - off + 0.5;
        if (x >= 0.5 * L) x -= L;
        all.push_back({{x, j - off + 0.5, k - off + 0.5}, 0.5, 1.2, {vd, 0, 0}, 11});
      }
  sphtest::reset_run();
  planetesimal_i.n_planetesimal_types = 1;
  planetesimal.prad(1) = 0.5;
  planetesimal.prho(1) = dustbox::srho / 0.5;
  typef.ibound = 11;
  std::vector<sphtest::Particle> sel;
  for (const auto& b : all) sel.push_back({b.x[0], b.x[1], b.x[2], b.m, b.h, b.v[0], b.v[1], b.v[2], 1.0});
  sphtest::load(sel);
  const int npart = part.npart;
  for (int i = 1; i <= npart; ++i) {
    phase.iphase(i) = static_cast<int8_t>(all[i - 1].kind);
    fullstep.isfullstep(i) = 1;
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = f2.f2vxyzu(c, i) = 0.0;
  }
  int ntot = npart;
  for (int i = 1; i <= npart; ++i) {
    const double x = dum.dumxyzmh(1, i);
    if (std::fabs(x) < 0.5 * L - 2.5) continue;
    ++ntot;
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, ntot) = dum.dumxyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, ntot) = dum.dumvxyzu(c, i);
    dum.dumxyzmh(1, ntot) = x > 0 ? x - L : x + L;
    phase.iphase(ntot) = phase.iphase(i);
    current.iscurrent(ntot) = 0;
    fullstep.isfullstep(ntot) = 0;
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, ntot) = f2.f2vxyzu(c, ntot) = 0.0;
    ghost.ireal(ntot) = i;
    dum.dumalpha(ntot) = dum.dumalpha(i);
  }
  mtree(ntot, npart, dum.dumxyzmh);
  // A first evaluation gives the densities and sound speeds, real and
  // images, as at the start of a run; the full-step one applies the drag.
  call.icall = 1;
  derivi(0.5, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, npart, ntot, dum.dumalpha, nullptr);
  for (int i = 1; i <= npart; ++i)
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = 0.0;
  for (int g = npart + 1; g <= ntot; ++g) dum.dumxyzmh(5, g) = dum.dumxyzmh(5, ghost.ireal(g));
  call.icall = 3;
  derivi(0.5, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, npart, ntot, dum.dumalpha, nullptr);
  double p = 0, p0 = 0, pscale = 0, dv_edge = 0, dv_mid = 0;
  for (int i = 1; i <= npart; ++i) {
    const dustbox::Body& b = all[i - 1];
    p += b.m * dum.dumvxyzu(1, i);
    p0 += b.m * b.v[0];
    pscale += std::fabs(b.m * b.v[0]);
    // Gas on the face and next to the middle, away from the y and z edges:
    // the gas on the face has half its solid partners across the seam.
    if (b.kind != 0 || std::fabs(b.x[1]) > 1 || std::fabs(b.x[2]) > 1) continue;
    if (b.x[0] < -2.4) dv_edge = dum.dumvxyzu(1, i) - vg;
    if (std::fabs(b.x[0] + 0.5) < 0.1) dv_mid = dum.dumvxyzu(1, i) - vg;
  }
  EXPECT_NEAR(p, p0, 1e-13 * pscale);
  // Across the seam as inside the box.
  EXPECT_LT(dv_mid, 0.0);
  EXPECT_NEAR(dv_edge, dv_mid, 1e-3 * std::fabs(dv_mid));
  for (int g = npart + 1; g <= ntot; ++g)
    EXPECT_EQ(dum.dumvxyzu(1, g), dum.dumvxyzu(1, ghost.ireal(g))) << g;
}

}  // namespace
