// Per-pair and per-particle physics of the derivative evaluation: kernel
// look-up, viscosity forms, viscosity-switch source, drag coefficients,
// energy equation, external and rotating-frame forces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "commons/cgas.h"
#include "commons/diskbd.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/farray.h"
#include "commons/kerne.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/polyk2.h"
#include "commons/pxpy.h"
#include "commons/rotat.h"
#include "commons/table.h"
#include "commons/trunits.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "sph/energ.h"
#include "sph/externf.h"
#include "sph/getcd.h"
#include "sph/densitypairs.h"
#include "sph/sphphys.h"
#include "sphfixture.h"
#include "support/testutil.h"

namespace {

TEST(SphPhys, KernelLookupMatchesTheSplineAndHoldsTheLastEntry) {
  sphtest::reset_run();
  for (double q : {0.0, 0.3, 0.99, 1.0, 1.5, 1.999}) {
    const double q2 = q * q;
    const sph::KLook k = sph::klook(q2);
    const double w = q <= 1 ? 1 - 1.5 * q2 + 0.75 * q2 * q : 0.25 * std::pow(2 - q, 3);
    EXPECT_NEAR(sph::kval(table.wtab, k), w, 2e-5) << q;
  }
  const sph::KLook k = sph::klook(4.0 - 1e-12);
  EXPECT_EQ(k.i, 39999);
  EXPECT_EQ(k.j, 40000);
  EXPECT_EQ(sph::klook(4.0).j, 40000);
}

TEST(SphPhys, DensityPairIsTheKernelAndItsHDerivative) {
  sphtest::reset_run();
  // d/dh of m w(r/h)/h^3 by a centred difference.
  const double m = 2.0, r = 0.7, h = 0.6;
  double s = 0, d = 0, sp = 0, dp = 0, sm = 0, dm = 0;
  sph::density_pair(m, r * r, h, s, d);
  sph::density_pair(m, r * r, h * 1.001, sp, dp);
  sph::density_pair(m, r * r, h * 0.999, sm, dm);
  EXPECT_NEAR(d, (sp - sm) / (0.002 * h), 1e-3 * std::fabs(d));
  double s2 = 0, d2 = 0;
  sph::density_pair(m, 4.01 * h * h, h, s2, d2);  // outside the support
  EXPECT_EQ(s2, 0.0);
  EXPECT_EQ(d2, 0.0);
  // A separation or smoothing length that is not a number counts as outside
  // (before, the kernel tables were read at an index formed from NaN).
  for (double hh : {h, std::nan(""), std::numeric_limits<double>::infinity() * 0.0})
    for (double rr2 : {std::nan(""), r * r}) {
      if (!std::isnan(hh) && !std::isnan(rr2)) continue;
      double s3 = 0, d3 = 0;
      sph::density_pair(m, rr2, hh, s3, d3);
      EXPECT_EQ(s3, 0.0);
      EXPECT_EQ(d3, 0.0);
    }
  sph::PairGeom g;
  g.r2 = std::nan("");
  g.rinv = 1.0;
  const sph::PairConsts pc{kerne.wnorm, kerne.wnormdust, kerne.wsupport * kerne.wsupport, 1, 0, 1.0, 2.0};
  const sph::PairHalf k = sph::pair_half(pc, g, h, 1.0, 0.0, false);
  EXPECT_FALSE(k.inside);
  EXPECT_EQ(k.phi, -1.0);
}

// The density sums over a run of neighbours, four a register, are bit for
// bit those of one neighbour at a time in the same order: runs of every
// length up to nine past a whole register, neighbours well inside, at the
// edge of the support and its last table entry, outside, and at separations
// that are not a number.
TEST(SphPhys, DensitySumsOverARunAreThoseOfOneNeighbourAtATime) {
  sphtest::reset_run();
  const double h = 0.37;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> m, r2;
  for (int k = 0; k < 9 + sph::kDensityPairsRun; ++k) {
    m.push_back(1.0 + 0.37 * (k % 5));
    // The edge cases first, then separations spread through the support.
    const double q2s[] = {0.0, 3.999999, 4.0 - 1e-13, 4.0, 4.5};
    const double q2 = k < 5 ? q2s[k] : std::fmod(0.0137 + 0.0611 * k * k, 4.6);
    r2.push_back(k == 13 ? nan : q2 * h * h + 1e-20);
  }
  for (bool wide : {true, false}) {
    sph::density_pairs_wide = wide;
    for (int32_t n = 0; n <= static_cast<int32_t>(m.size()); ++n) {
      double s = 0.0, d = 0.0, s1 = 0.0, d1 = 0.0;
      sph::density_pairs(m.data(), r2.data(), n, h, s, d);
      for (int32_t k = 0; k < n; ++k) sph::density_pair(m[k], r2[k], h, s1, d1);
      ASSERT_EQ(std::memcmp(&s, &s1, sizeof s), 0) << n << " " << wide;
      ASSERT_EQ(std::memcmp(&d, &d1, sizeof d), 0) << n << " " << wide;
    }
  }
  sph::density_pairs_wide = true;
}

TEST(SphPhys, PairHalfIsTheSplineAndMirrorsBetweenThePartners) {
  sphtest::reset_run();
  const double h = 1.2, om = 0.8, zeta = 0.3, mi = 3.0, mj = 2.0;
  const sph::PairConsts pc{kerne.wnorm, kerne.wnormdust, kerne.wsupport * kerne.wsupport, 1, 0,
                           1.0, 2.0};
  for (double r : {0.3, 0.9, 1.5, 2.3, 2.5}) {
    // i at the origin, j at r (1, 2, 2)/3; the geometry of each partner.
    sph::PairGeom pij, pji;
    const double e[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    for (int c = 0; c < 3; ++c) {
      pij.dx[c] = -r * e[c];
      pji.dx[c] = r * e[c];
    }
    for (sph::PairGeom* p : {&pij, &pji}) {
      p->r2 = r * r + 1e-20;
      p->r = std::sqrt(p->r2);
      p->rinv = 1.0 / p->r;
      for (int c = 0; c < 3; ++c) p->rh[c] = p->dx[c] * p->rinv;
      p->vr = -0.5;  // approaching
      p->dvabs = 0.5;
    }
    const double q = r / h;
    const sph::PairHalf k = sph::pair_half(pc, pij, h, om, zeta, false);
    EXPECT_EQ(k.inside, q < 2.0) << r;
    EXPECT_NEAR(k.G, sphtest::spline_dw(q) / (M_PI * h * h * h * h) * om, 1e-5) << r;
    EXPECT_NEAR(k.F, sphtest::spline_mass(q), 1e-5) << r;
    EXPECT_NEAR(k.phi, sphtest::spline_phi(r, h), 1e-5) << r;
    EXPECT_NEAR(k.S, 0.5 * k.G * zeta, 1e-15) << r;
    // The same half seen from j mirrors it: m_i a_i = -m_j a_j.
    sph::PairAcc ai, aj, ghost;
    sph::pair_half_gravity(ai, k, pij, mj, true);
    sph::pair_half_gravity(aj, sph::pair_half(pc, pji, h, om, zeta, false), pji, mi, true);
    sph::pair_half_gravity(ghost, k, pij, mj, false);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(mi * ai.g[c], -mj * aj.g[c], 1e-12) << r;
      EXPECT_NEAR(mi * ai.s[c], -mj * aj.s[c], 1e-12) << r;
      // Attraction: half the softened pull of j, towards j.
      EXPECT_NEAR(ai.g[c], 0.5 * mj * k.F * r * e[c] / (r * r * r), 1e-12) << r;
      EXPECT_EQ(ghost.g[c], 0.0);  // a ghost partner carries no mass in gravity
      EXPECT_EQ(ghost.s[c], ai.s[c]);
    }
    EXPECT_NEAR(ai.phi, 0.5 * mj * k.phi, 1e-12);
    EXPECT_EQ(ghost.phi, 0.0);
    // Pressure and viscosity of a gas pair push i away from j, the
    // viscosity heats.
    sph::PairAcc as;
    const sph::PairHalfTerms t = sph::pair_half_sph(as, pc, k, pij, mj, true, true, 0.7, 1.0, 1.0,
                                                    1.0, 1.0, 0.0, 0.0, false, 1.0, 1.0, 1);
    if (!k.inside) continue;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(as.ap[c], -mj * 0.7 * k.G * pij.rh[c], 1e-14) << r;
      EXPECT_LT(as.ap[c] * e[c], 0.0) << r;
      EXPECT_LT(as.av[c] * e[c], 0.0) << r;
    }
    EXPECT_GT(as.heat, 0.0) << r;
    EXPECT_EQ(t.V, sph::visc_factor(1, -0.5, k.G, 1.0, 1.0, 1.0, 2.0, 1.0, 1.0, 0.0, 0.0));
  }
}

TEST(SphPhys, ViscosityFormsTable) {
  // vr < 0 and G < 0: every form gives V < 0 (the pair is pushed apart and heated).
  const double vr = -0.3, G = -2.0, rb = 2.0 / (1.0 + 1.2), cbar = 0.8, al = 1.0, be = 2.0;
  struct Case {
    int form;
    double expect;
  } cases[] = {
      {1, rb * (G / 2) * vr * (be * vr - al * cbar)},
      {2, rb * (G / 2) * (0.5 * vr * 1.1) * (be * 0.5 * vr * 1.1 - al * cbar)},
      {6, rb * (G / 2) * (vr / 2) * (2 * vr - cbar) * (0.4 + 0.6)},
      {7, rb * (G / 2) * vr * (2 * vr - cbar * (0.4 + 0.6) / 2)},
  };
  for (const auto& c : cases) {
    const double v = sph::visc_factor(c.form, vr, G, rb, cbar, al, be, 0.4, 0.6, 0.5, 0.6);
    EXPECT_NEAR(v, c.expect, 1e-14) << c.form;
    EXPECT_LT(v, 0.0) << c.form;
  }
  // Limiter of form 2: pure compression gives 1 (up to the sound-speed term),
  // pure shear 0.
  EXPECT_NEAR(sph::balsara(-1.0, 0.0, 1.0, 1.0, 1.0), 1.0 / (1.0 + 1e-4), 1e-12);
  EXPECT_EQ(sph::balsara(0.0, 1.0, 1.0, 1.0, 1.0), 0.0);
}

TEST(SphPhys, ViscositySwitchSourceTable) {
  struct Case {
    float alpha, c, divv;
    double expect;
  } cases[] = {
      {0.1f, 1.0f, 0.5f, 0.0},                      // diverging flow at the floor: exactly 0
      {0.05f, 1.0f, 0.5f, (0.1 - 0.05) * 0.2 / 0.5},  // below the floor: positive decay term
      {0.1f, -1.0f, -2.0f, 2.0 / 1.0},              // compression source; |c| enters
      {1.0f, 2.0f, -1.0f, (0.1 - 1.0) * 0.2 * 2.0 / 0.5 + 1.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(sph::alpha_source(0.1, c.alpha, c.c, 0.5, c.divv, 1.0f), c.expect, 1e-6);
}

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sphtest::reset_run();
    planetesimal.prad(1) = 1.0e-9;
    planetesimal.prho(1) = 3.0e6;
    units.umass = 1.99e33;
    units.udist = 7.8e13;
    cgas.encal = "i";
    cgas.gamma = 1.4;
    part.vxyzu(4, 1) = 1.0;
  }
};

TEST_F(DragTest, ZeroRelativeSpeedGivesTheFiniteLimit) {
  // For every scheme and both regimes: K_D at dv = 0 is finite and equals the
  // limit of K_D as dv -> 0.
  struct Case {
    int scheme;
    double rho, s;
  } cases[] = {{0, 1e-6, 1e-9}, {0, 1e-3, 1e-6}, {1, 1e-9, 1e-9},  // Epstein
               {1, 1.0, 1e-3},                                         // Stokes
               {2, 1e-9, 1e-9}, {2, 1.0, 1e-3}};
  for (const auto& c : cases) {
    planetesimal.prad(1) = c.s;
    const double k0 = getcd(c.rho, 0.0, 0.1, 1, c.scheme);
    const double k1 = getcd(c.rho, 1e-30, 0.1, 1, c.scheme);
    EXPECT_TRUE(std::isfinite(k0)) << c.scheme;
    EXPECT_GT(k0, 0.0) << c.scheme;
    EXPECT_NEAR(k0, k1, 1e-5 * k1) << c.scheme << " rho " << c.rho;
  }
}

TEST_F(DragTest, SchemeOneAndTwoBoundaries) {
  int regime = -1;
  // Mach 1 in the Stokes regime: C_D = 2.
  EXPECT_EQ(getcd_qh(1.0, 0.3, 0.3, regime, 1.4, 1e-3), 2.0);
  EXPECT_EQ(regime, 0);
  // Exactly at the regime boundary (mean free path = 4 s / 9): Stokes.
  const double s = 1e-6, rho = 1.619e-15 / ((4.0 / 9.0) * s);
  getcd_qh(rho * (1 + 1e-15), 0.01, 0.3, regime, 1.4, s);
  EXPECT_EQ(regime, 0);
  getcd_qh(rho * 0.5, 0.01, 0.3, regime, 1.4, s);
  EXPECT_EQ(regime, 1);
  // The Epstein coefficient at large speed ratio tends to 2.2567584 sqrt(pi)
  // times (1 + ...) -> about 4 for x >> 1.
  const double cd = getcd_qh(1e-12, 100.0, 0.1, regime, 2.0, 1e-9);
  EXPECT_NEAR(cd, 2.2567584 * std::sqrt(M_PI), 1e-3);
}

TEST(SphExternal, OptionsAgainstClosedForms) {
  sphtest::reset_run();
  units.utime = 2.0;
  units.udist = 4.0;
  xforce.xmass = 1.5;
  part.npart = 1;
  phase.iphase(1) = 0;
  FArray1<float>& rho = eosq.pr;  // any density array (used by option 9 only)
  struct Case {
    int iexf;
    double x, y, z, ax, ay, az, dpot;
  };
  const double r6 = std::sqrt(0.09 + 0.16 + (40 - 0.5) * (40 - 0.5));
  const double r5 = std::sqrt(1.0 + 4.0 + 4.0);
  const double rc3 = std::sqrt(0.25 + 0.36), r3 = std::sqrt(0.25 + 0.36 + 0.01);
  const Case cases[] = {
      {1, 0.3, 0.4, 0.5, 0, 0, -10000.0 * 4.0 / 4.0, 0},
      {2, 0.3, 0.4, 0.5, 0, 0, 0, 0},
      {3, 0.5, 0.6, 0.1, 0.64 * 0.5 / std::pow(rc3, 4) - 0.9999 * 0.5 / std::pow(r3, 3),
       0.64 * 0.6 / std::pow(rc3, 4) - 0.9999 * 0.6 / std::pow(r3, 3), -0.9999 * 0.1 / std::pow(r3, 3), 0},
      {4, 0.6, 0.8, 0.3, 0.36 * 0.6, 0.36 * 0.8, 0, 0},        // R = 1: inside
      {4, 0.6, 0.80001, 0.3, 0, 0, 0, 0},                       // just outside
      {5, 1.0, 2.0, 2.0, -1.5 * 1.0 / std::pow(r5, 3), -1.5 * 2.0 / std::pow(r5, 3),
       -1.5 * 2.0 / std::pow(r5, 3), -1.5 / r5},
      {6, 0.3, 0.4, 0.5, -1.5 * 0.3 / std::pow(r6, 3), -1.5 * 0.4 / std::pow(r6, 3),
       1.5 * 39.5 / std::pow(r6, 3), -1.5 / r6},
      {11, 0.3, 0.4, 0.5, 0, 0, 0, 0},  // outside 1..10: nothing
  };
  for (const auto& c : cases) {
    part.xyzmh(1, 1) = c.x;
    part.xyzmh(2, 1) = c.y;
    part.xyzmh(3, 1) = c.z;
    part.xyzmh(5, 1) = 0.1;
    ener1.poten(1) = 0.0f;
    double ax = 0, ay = 0, az = 0;
    externf_prepare(0.0, c.iexf, 0);
    externf(1, 1, 0.0, part.xyzmh, part.vxyzu, ax, ay, az, rho, c.iexf, 0, 0);
    const double tol = 1e-9 * (1 + std::fabs(c.ax) + std::fabs(c.ay) + std::fabs(c.az));
    EXPECT_NEAR(ax, c.ax, tol) << c.iexf;
    EXPECT_NEAR(ay, c.ay, tol) << c.iexf;
    EXPECT_NEAR(az, c.az, tol) << c.iexf;
    EXPECT_NEAR(ener1.poten(1), c.dpot, 1e-6) << c.iexf;
  }
  // An imported particle (index above n) gets nothing.
  double ax = 0, ay = 0, az = 0;
  externf(2, 1, 0.0, part.xyzmh, part.vxyzu, ax, ay, az, rho, 6, 0, 0);
  EXPECT_EQ(ax + ay + az, 0.0);
  // Option 3 on the rotation axis gives no force instead of a division by zero.
  part.xyzmh(1, 1) = part.xyzmh(2, 1) = 0.0;
  externf(1, 1, 0.0, part.xyzmh, part.vxyzu, ax, ay, az, rho, 3, 0, 0);
  EXPECT_TRUE(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az));
  EXPECT_EQ(trunits.trpar(1), 0.64);
}

TEST(SphExternal, StarWithInnerEdgePlanetAndMigration) {
  sphtest::reset_run();
  xforce.xmass = 1.0;
  xforce.planetmass = 1e-3;
  diskbd.rmind = 0.5;
  part.npart = 2;
  FArray1<float>& rho = eosq.pr;
  auto force = [&](int ph, double x, int ibound, int irotpot) {
    phase.iphase(1) = static_cast<int8_t>(ph);
    part.xyzmh(1, 1) = x;
    part.xyzmh(2, 1) = 0;
    part.xyzmh(3, 1) = 0;
    double ax = 0, ay = 0, az = 0;
    externf_prepare(0.0, 5, irotpot);
    externf(1, 2, 0.0, part.xyzmh, part.vxyzu, ax, ay, az, rho, 5, ibound, irotpot);
    return ax;
  };
  // Gas at rmind feels the full pull, at rmind - 0.005 none, further in a push.
  EXPECT_NEAR(force(0, 0.5, 102, 0), -1.0 / 0.25, 1e-12);
  EXPECT_NEAR(force(0, 0.495, 102, 0), 0.0, 1e-9);
  EXPECT_GT(force(0, 0.49, 102, 0), 0.0);
  // A solid particle at the same place feels the full pull.
  EXPECT_NEAR(force(11, 0.495, 102, 0), -1.0 / (0.495 * 0.495), 1e-12);
  // Planet at (1, 0, 0) (radius 1 at t = 0): a gas particle at the surface
  // (taper 1) feels no planet force; a solid one feels it untapered.
  pxpy.rorbit_orig = 1.0;
  planet2.planetradius = 0.01;
  planet2.rplanet(1) = 1.0;
  const double star = -1.0 / (1.01 * 1.01);
  EXPECT_NEAR(force(0, 1.01, 0, 1), star, 1e-9);
  EXPECT_NEAR(force(11, 1.01, 0, 1), star - 1e-3 / (0.01 * 0.01), 1e-6);
  // Prescribed migration of a point mass adds a tangential term.
  pxpy.imigrate = 1;
  pxpy.tmigstop = 1.0;
  pxpy.pmrate = 0.2;
  phase.iphase(1) = 1;
  part.xyzmh(1, 1) = 2.0;
  part.xyzmh(2, 1) = 0.0;
  double ax = 0, ay = 0, az = 0;
  externf(1, 2, 0.0, part.xyzmh, part.vxyzu, ax, ay, az, rho, 5, 0, 0);
  EXPECT_NEAR(ay, 0.5 * 0.2 * std::sqrt(1.0 / 8.0), 1e-12);
  pxpy.imigrate = 0;
}

TEST(SphExternal, FixedPlanetGalacticPotentialAndWall) {
  sphtest::reset_run();
  FArray1<float>& rho = eosq.pr;
  part.npart = 1;
  phase.iphase(1) = 0;
  auto acc = [&](int iexf, double x, double y, double z, double h, double out[3]) {
    part.xyzmh(1, 1) = x;
    part.xyzmh(2, 1) = y;
    part.xyzmh(3, 1) = z;
    part.xyzmh(5, 1) = h;
    out[0] = out[1] = out[2] = 0;
    externf_prepare(0.0, iexf, 0);
    externf(1, 1, 0.0, part.xyzmh, part.vxyzu, out[0], out[1], out[2], rho, iexf, 0, 0);
  };
  double a[3];
  // Option 7: star at the origin and a planet fixed at (1, 0, 0), tapered
  // for every kind within 2 Rs (Rs = 0.1 here): at 2 Rs untapered, at Rs none.
  xforce.xmass = 1.0;
  xforce.planetmass = 0.01;
  planet2.planetradius = 0.1;
  planet2.rplanet(1) = 1.0;
  acc(7, 1.2, 0, 0, 0.1, a);
  EXPECT_NEAR(a[0], -1.0 / 1.44 - 0.01 / 0.04, 1e-9);
  acc(7, 1.1, 0, 0, 0.1, a);
  EXPECT_NEAR(a[0], -1.0 / 1.21, 1e-9);
  // Option 8: logarithmic and halo terms in closed form (no spiral arms).
  for (int k = 1; k <= 16; ++k) trunits.trpar(k) = 0;
  trunits.trpar(8) = 0.3;
  trunits.trpar(9) = 0.5;
  trunits.trpar(15) = 2.0;
  trunits.trpar(16) = 0.7;
  trunits.trpar(1) = 1.0;
  trunits.trpar(2) = 2.0;
  trunits.trpar(3) = 0.3;
  trunits.trpar(4) = 3.0;
  trunits.trpar(7) = 0.1;
  units.utime = 1.0e15;
  const double x = 1.5, y = -0.7, z = 0.2;
  acc(8, x, y, z, 0.01, a);
  const double d = x * x + y * y + z * z / 0.49 + 0.25, r = std::sqrt(x * x + y * y + z * z);
  const double halo = 0.7 * (2.0 / r) * (2.0 / r) * (r - 2.0 * std::atan(r / 2.0)) / r;
  EXPECT_NEAR(a[0], -0.6 * x / d - halo * x, 1e-12);
  EXPECT_NEAR(a[2], -0.6 * (z / 0.49) / d - halo * z, 1e-12);
  // With arms, their force is the forward difference of the arm potential.
  trunits.trpar(5) = 0.2;
  trunits.trpar(11) = 1.0;
  double b[3];
  acc(8, x, y, z, 0.01, b);
  const double del = 1e-5;
  const double gx = (spiral_potential(x + del, y, z, 0) - spiral_potential(x - del, y, z, 0)) / (2 * del);
  EXPECT_NEAR(b[0] - a[0], -gx, 1e-3 * std::fabs(gx) + 1e-9);
  EXPECT_GT(std::fabs(gx), 1e-6);
  // Option 10: the cylindrical wall pushes inwards near R = 1.
  xforce.hzero = 0.1;
  polyk2.RK2 = 1.5;
  polyk2.rhozero = 1.0;
  cgas.gamma = 1.0;
  acc(10, 0.6, 0.72, 0.3, 0.1, a);
  const double rc = std::hypot(0.6, 0.72), p = 10.0 * 1.5 * 2.0 / 3.0;
  const double aw = fbound(rc, 1.0, 0.1, p);
  EXPECT_LT(aw, 0.0);
  EXPECT_NEAR(a[0], aw * 0.6 / rc, 1e-12);
  EXPECT_NEAR(a[1], aw * 0.72 / rc, 1e-12);
  EXPECT_EQ(a[2], 0.0);
}

TEST(SphExternal, WallProfileAndCrossing) {
  sphtest::reset_run();
  EXPECT_EQ(fbound(0.7, 1.0, 0.1, 2.0), 0.0);                       // e >= 2 h0
  EXPECT_NEAR(fbound(0.99, 1.0, 0.1, 2.0), -0.1 * 2.0 * (2.0 / 3.0) / (0.01 + 1e-14), 1e-9);
  EXPECT_NEAR(fbound(0.85, 1.0, 0.1, 2.0), -0.1 * 2.0 * 0.5 * 0.25 / (0.15 + 1e-14), 1e-9);
  auto r = testutil::run_child([] { fbound(1.01, 1.0, 0.1, 2.0); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR! particle crossed boundary"), std::string::npos) << r.out;
  auto r2 = testutil::run_child([] { fbound(0.5, 1.0, 0.0, 2.0); });
  EXPECT_NE(r2.status, 0);
  EXPECT_NE(r2.out.find("Stop, hzero.LE.0 in fbound"), std::string::npos);
}

TEST(SphExternal, RotatingFrame) {
  sphtest::reset_run();
  rotat.omega = 0.7;
  part.xyzmh(1, 1) = 0.3;
  part.xyzmh(2, 1) = -0.2;
  part.xyzmh(3, 1) = 0.5;
  part.vxyzu(1, 1) = 0.1;
  part.vxyzu(2, 1) = 0.4;
  part.vxyzu(3, 1) = -0.3;
  const double om = 0.7;
  typef.icoriolis = 1;
  double ax = 0, ay = 0, az = 0;
  coriol(1, 1, 0.0, part.xyzmh, part.vxyzu, ax, ay, az);
  EXPECT_NEAR(ax, 2 * om * 0.4 + om * om * 0.3, 1e-14);
  EXPECT_NEAR(ay, -2 * om * 0.1 + om * om * (-0.2), 1e-14);
  EXPECT_EQ(az, 0.0);
  typef.icoriolis = 2;
  ax = ay = az = 0;
  coriol(1, 1, 0.0, part.xyzmh, part.vxyzu, ax, ay, az);
  EXPECT_EQ(ax, 0.0);
  EXPECT_NEAR(ay, 2 * om * (-0.3) + om * om * (-0.2), 1e-14);
  EXPECT_NEAR(az, -2 * om * 0.4 + om * om * 0.5, 1e-14);
  // With expansion: s = 1 + vexpan t.
  typef.icoriolis = 1;
  expan.vexpan = 0.5;
  const double t = 2.0, s = 2.0;
  ax = ay = az = 0;
  coriol(1, 1, t, part.xyzmh, part.vxyzu, ax, ay, az);
  EXPECT_NEAR(ax, 2 * om * s * s * s * 0.4 + 2 * om * 0.5 * s * s * (-0.2) + om * om * s * s * s * 0.3, 1e-12);
}

TEST(SphEnergy, EnergyEquationTable) {
  sphtest::reset_run();
  part.npart = 1;
  const int ntot = 1;
  FArray2<double>& dv = part.xyzmh;  // scratch derivative array for one slot
  (void)dv;
  static FArray2<double> d(4, 4);
  FArray1<float>& rho = eosq.vsound;
  rho(1) = 0.002f;
  rho(2) = 0.002f;
  eosq.pr(1) = 0.5f;
  eosq.pr(2) = 0.5f;
  ener1.dq(1) = 0.3f;
  ener1.dq(2) = 0.3f;
  part.vxyzu(4, 1) = 1.0;
  part.vxyzu(4, 2) = 1.0;
  struct Case {
    int ipdvwork, ishock, slot;
    double work, expect;
  } cases[] = {
      {0, 1, 1, 5.0, 0.0},                                                 // no work term
      {1, 0, 1, 5.0, 5.0 * 0.5 / (0.002f * 0.002f)},                      // work only
      {1, 1, 1, 5.0, 5.0 * 0.5 / (0.002f * 0.002f) + 0.15},               // plus heating
      {2, 0, 1, 5.0, 15.0 * (1 - 0.002f / 0.003)},                         // relaxation
      {2, 0, 2, 5.0, 0.0},                                                 // imported copy
  };
  for (const auto& c : cases) {
    typef.ipdvwork = c.ipdvwork;
    typef.ishockheat = c.ishock;
    d(4, c.slot) = c.work;
    energ(c.slot, 1, ntot, 0.0, part.vxyzu, d, part.xyzmh, rho);
    EXPECT_NEAR(d(4, c.slot), c.expect, 1e-6 * (1 + std::fabs(c.expect))) << c.ipdvwork;
  }
  // Relaxation clipping: u >= 1.5 cuts a positive rate to 0.
  typef.ipdvwork = 2;
  part.vxyzu(4, 1) = 1.5;
  energ(1, 1, ntot, 0.0, part.vxyzu, d, part.xyzmh, rho);
  EXPECT_EQ(d(4, 1), 0.0);
  rho(1) = 0.003f;
  part.vxyzu(4, 1) = 1.0;
  energ(1, 1, ntot, 0.0, part.vxyzu, d, part.xyzmh, rho);
  EXPECT_NEAR(d(4, 1), 0.0, 1e-5);
  // Entropy variable without shock heating: zero rate.
  varet.varet = "entropy";
  typef.ipdvwork = 1;
  typef.ishockheat = 0;
  energ(1, 1, ntot, 0.0, part.vxyzu, d, part.xyzmh, rho);
  EXPECT_EQ(d(4, 1), 0.0);
}

}  // namespace
