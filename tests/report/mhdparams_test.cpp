// Magnetic-field diagnostics of one process.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/alphab.h"
#include "commons/bxyzvar.h"
#include "commons/divbj.h"
#include "commons/etavar.h"
#include "commons/outmhd.h"
#include "commons/physcon2.h"
#include "commons/tgtbl.h"
#include "commons/units.h"
#include "prepare/ionisation.h"
#include "report/mhdparams.h"
#include "report/reportfix.h"

namespace {

class Mhd : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    reporttest::reset_state();
    bxyzvar = bxyzvar_t{};
    divbj = divbj_t{};
    alphab = alphab_t{};
    etavar = etavar_t{};
    typef.iresist = 0;
    // One particle: |B| = 5, P = 25, div B = 0.5, |curl B| = 5.
    reporttest::P p;
    p.m = 2;
    p.h = 0.2;
    p.rho = 4;
    p.pr = 25;
    p.vx = p.vy = p.vz = 1;
    reporttest::put(1, p);
    bxyzvar.Bxyz()(1, 1) = 3;
    bxyzvar.Bxyz()(2, 1) = 4;
    bxyzvar.Bxyz()(3, 1) = 0;
    divbj.divcurlB()(1, 1) = 0.5f;
    divbj.divcurlB()(2, 1) = 0;
    divbj.divcurlB()(3, 1) = 3;
    divbj.divcurlB()(4, 1) = 4;
    alphab.alphaB()(1) = 0.25f;
    etavar.etavar()(1, 1) = etavar.etavar()(2, 1) = -7.0f;
  }
};

TEST_F(Mhd, OneParticleWithoutPhysicalResistivity) {
  for (int iresist : {0, 1}) {
    typef.iresist = iresist;
    mhdparams();
    const outmhd_t& o = outmhd;
    EXPECT_EQ(o.bmean, 5.0);
    EXPECT_EQ(o.bmin, 5.0);
    EXPECT_EQ(o.bmax, 5.0);
    EXPECT_EQ(o.betamean, 2.0);
    EXPECT_EQ(o.divbmax, 0.5);
    EXPECT_EQ(o.curlbmean, 5.0);
    EXPECT_NEAR(o.dcratmean, 0.1, 1e-15);
    EXPECT_NEAR(o.dbhmean, 0.02, 1e-15);  // h |div B| / |B|, not below 0.01
    EXPECT_EQ(o.dbhfrac, 0.0);
    EXPECT_EQ(o.dbhlim, 0.01);
    EXPECT_EQ(o.bflux, 0.25);     // div B m / rho
    EXPECT_EQ(o.crosshel, 3.5);   // (v.B) m / rho
    EXPECT_EQ(o.alphabmin, 0.25f);
    EXPECT_EQ(o.alphabmax, 0.25f);
    // Without a physical resistivity its members keep their start values.
    EXPECT_EQ(o.etarmax, 0.0);
    EXPECT_EQ(o.etarmin, 1e30);
    EXPECT_EQ(o.etarmean, 0.0);
    EXPECT_EQ(o.etaratmin, 1e30);
    EXPECT_EQ(o.etaratmax, 0.0);
    EXPECT_EQ(o.etaratmean, 0.0);
    EXPECT_EQ(etavar.etavar()(1, 1), -7.0f);
  }
}

TEST_F(Mhd, ZeroFieldAndZeroDensity) {
  // No field: beta and h|div B|/|B| are 0, so the particle counts as below
  // the threshold; no density: nothing enters the integrals.
  bxyzvar.Bxyz()(1, 1) = bxyzvar.Bxyz()(2, 1) = 0;
  densi.rho(1) = 0;
  mhdparams();
  EXPECT_EQ(outmhd.betamax, 0.0);
  EXPECT_EQ(outmhd.dbhmax, 0.0);
  EXPECT_EQ(outmhd.dbhfrac, 100.0);
  EXPECT_EQ(outmhd.bflux, 0.0);
  EXPECT_EQ(outmhd.crosshel, 0.0);
}

TEST_F(Mhd, RemovedSlotChangesNothing) {
  phase.iphase(1) = -1;
  mhdparams();
  EXPECT_EQ(outmhd.bmin, 1e30);
  EXPECT_EQ(outmhd.betamin, 1e30);
  EXPECT_EQ(outmhd.bmean, 0.0);
  EXPECT_EQ(outmhd.alphabmin, 10.0f);
  EXPECT_EQ(outmhd.alphabmax, -1.0f);
  EXPECT_EQ(outmhd.dbhfrac, 0.0);
  EXPECT_FALSE(std::isnan(outmhd.bmean));
}

// An ideal-gas temperature table of heat capacity cv (cgs).
void fill_ideal(double cv) {
  const double lcv = std::log10(cv);
  for (int b = 1; b <= 6601; ++b)
    for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = (a + 1545) * 0.005 - lcv;
}

// A periodic lattice of 8^3 particles in a box of side 2 (spacing 0.25,
// density 2, so m/rho = 1/64) with the circularly polarised field
// B = (0.6, 0.8 sin kx, 0.8 cos kx), k = pi, of strength 1 everywhere and
// curl B = 0.8 k (0, sin kx, cos kx), plus a divergence error eps sin(kx)
// on Bx with div B = eps k cos kx; the velocity 0.5 (0, sin kx, cos kx)
// gives v.B = 0.4 wherever eps is 0.
TEST(MhdLattice, EverySlotEntersTheStatisticsOfAKnownField) {
  constexpr int n = 8;
  constexpr double L = 2.0, dx = L / n, rho0 = 2.0, m = rho0 * dx * dx * dx, h = 1.2 * dx;
  constexpr double B0 = 0.6, b = 0.8, w = 0.5, P = 0.25, cs = 0.5;
  const double k = M_PI;
  for (double eps : {0.0, 0.05}) {
    testutil::start_process();
    reporttest::reset_state();
    bxyzvar = bxyzvar_t{};
    divbj = divbj_t{};
    alphab = alphab_t{};
    etavar = etavar_t{};
    fill_ideal(1.5e8);
    dissi.etamhd = 1.0;
    typef.iresist = 2;
    typef.iartvisc = 1;
    numpa.alphamax = 0.5;
    bxyzvar.size_slots(n * n * n);
    divbj.size_slots(n * n * n);
    alphab.size_slots(n * n * n);
    const double T = 100.0, u = T * 1.5e8 / units.uenerg;  // below 200 K
    int32_t s = 0;
    double sumabscos = 0, maxabscos = 0;
    for (int ix = 0; ix < n; ++ix)
      for (int iy = 0; iy < n; ++iy)
        for (int iz = 0; iz < n; ++iz) {
          const double x = (ix + 0.5) * dx, sn = std::sin(k * x), cn = std::cos(k * x);
          reporttest::P p;
          p.x = x, p.y = (iy + 0.5) * dx, p.z = (iz + 0.5) * dx;
          p.m = m, p.h = h, p.rho = static_cast<float>(rho0), p.pr = static_cast<float>(P);
          p.vx = 0, p.vy = w * sn, p.vz = w * cn, p.u = u;
          reporttest::put(++s, p);
          eosq.vsound(s) = static_cast<float>(cs);
          bxyzvar.Bxyz()(1, s) = B0 + eps * sn;
          bxyzvar.Bxyz()(2, s) = b * sn;
          bxyzvar.Bxyz()(3, s) = b * cn;
          divbj.divcurlB()(1, s) = static_cast<float>(eps * k * cn);
          divbj.divcurlB()(2, s) = 0.0f;
          divbj.divcurlB()(3, s) = static_cast<float>(b * k * sn);
          divbj.divcurlB()(4, s) = static_cast<float>(b * k * cn);
          alphab.alphaB()(s) = static_cast<float>(0.1 + 0.001 * s);
          sumabscos += std::fabs(cn);
          maxabscos = std::max(maxabscos, std::fabs(cn));
        }
    const int32_t N = s;
    mhdparams();
    const outmhd_t& o = outmhd;
    // Integrals over the box: the flux of a periodic divergence vanishes,
    // the cross helicity is the box volume times v.B.
    EXPECT_NEAR(o.bflux, 0.0, 1e-12) << eps;
    EXPECT_NEAR(o.crosshel, L * L * L * w * b, 1e-12) << eps;
    EXPECT_NEAR(o.curlbmean, b * k, 1e-6) << eps;
    EXPECT_NEAR(o.curlbmax, b * k, 1e-6) << eps;
    EXPECT_EQ(o.alphabmin, 0.101f);
    EXPECT_EQ(o.alphabmax, static_cast<float>(0.1 + 0.001 * N));
    const double meancos = sumabscos / N;
    EXPECT_NEAR(o.divbmean, eps * k * meancos, 1e-7) << eps;
    EXPECT_NEAR(o.divbmax, eps * k * maxabscos, 1e-7) << eps;
    EXPECT_NEAR(o.dcratmean, eps / b * meancos, 1e-7) << eps;
    if (eps == 0.0) {
      EXPECT_NEAR(o.bmin, 1.0, 1e-15);
      EXPECT_NEAR(o.bmax, 1.0, 1e-15);
      EXPECT_NEAR(o.bmean, 1.0, 1e-15);
      EXPECT_NEAR(o.betamean, 2.0 * P, 1e-12);
      EXPECT_EQ(o.dbhfrac, 100.0);
    } else {
      // |B|^2 = 1 + 2 B0 eps sin + eps^2 sin^2.
      EXPECT_NEAR(o.bmax, std::sqrt(1.0 + 2 * B0 * eps * std::sin(3 * M_PI / 8) + std::pow(eps * std::sin(3 * M_PI / 8), 2)), 1e-12);
      EXPECT_NEAR(o.bmin, std::sqrt(1.0 - 2 * B0 * eps * std::sin(3 * M_PI / 8) + std::pow(eps * std::sin(3 * M_PI / 8), 2)), 1e-12);
      EXPECT_LT(o.dbhfrac, 100.0);
    }
    // Every slot's resistivities, the last one included.
    const double etar = report_detail::physical_resistivity(rho0, T, 2);
    ASSERT_GT(etar, 0.0);
    for (int32_t i = 1; i <= N; ++i) {
      const double b2 = std::pow(B0 + eps * std::sin(k * part.xyzmh(1, i)), 2) + b * b * std::pow(std::sin(k * part.xyzmh(1, i)), 2) +
                        b * b * std::pow(std::cos(k * part.xyzmh(1, i)), 2);
      const double etaa = numpa.alphamax * h * std::sqrt(b2 / rho0 + cs * cs);
      ASSERT_NEAR(etavar.etavar()(1, i) / etar, 1.0, 1e-6) << i;
      ASSERT_NEAR(etavar.etavar()(2, i) / etaa, 1.0, 1e-6) << i;
    }
    EXPECT_NEAR(o.etarmean / etar, 1.0, 1e-12);
    EXPECT_GT(etavar.etavar().size2(), N);  // room for every particle slot
  }
}

// The resistivity written out from its definition, for cgs units (all unit
// factors 1) and etamhd = 1: eta = rho / ((1 + mu mp/me) 4 pi e^2/c^2 ne /
// (0.7 c + 0.28 e)).
double reference(double rho, double t, double ne, bool hot_collisions) {
  const double c = hot_collisions ? 1.1e-7 : 3.6e-11 * std::pow(physcon2.velecth * std::sqrt(t) / 1e5, 1.3);
  const double e = hot_collisions ? 4.5e-8 : 4.28e-10 * std::sqrt(t);
  return rho / ((1.0 + 2.380952380952381 * physcon2.mpovme) * physcon2.fourpie2c2 * ne / (0.7 * c + 0.28 * e));
}

class Resistivity : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    units.umass = units.udist = units.utime = 1.0;
    dissi.etamhd = 1.0;
  }
  // Density of a hydrogen number density nh.
  static double rho_of(double nh) { return nh * 1.6733e-24 / 0.7; }
};

TEST_F(Resistivity, GrainModelBoundsBelongToTheUpperRange) {
  using report_detail::physical_resistivity;
  const double t = 100;  // below 200 K: no thermal ionisation
  struct Case {
    int iresist;
    double nh, ne;
  };
  const Case cases[] = {
      {3, 1e8, 0.15 * std::pow(0.5, 0.4)}, {3, 2e8, 0.15},
      {3, 3e10, 0.15},                     {3, 3e12, 0.15 * std::pow(100.0, -0.6)},
      {3, 3e13, 0.15 * std::pow(1000.0, -0.6) * std::sqrt(10.0)},
      {-3, 1e9, 0.15},                     {2, 5e5, 0.002 * std::pow(0.5, 0.4)},
      {2, 1e6, 0.002},                     {2, 6e6, 0.002},
      {2, 6e7, 0.002 * std::pow(10.0, -0.4)}, {2, 1e9, 0.00025839880199112663},
  };
  for (const Case& c : cases) {
    const double rho = rho_of(c.nh);
    EXPECT_NEAR(physical_resistivity(rho, t, c.iresist) / reference(rho, t, c.ne, false), 1.0, 1e-12)
        << c.iresist << " " << c.nh;
  }
}

TEST_F(Resistivity, TemperatureBounds) {
  using report_detail::physical_resistivity;
  const double rho = rho_of(2e8);
  EXPECT_EQ(physical_resistivity(rho, 0.0, 3), 0.0);
  EXPECT_EQ(physical_resistivity(rho, -5.0, 3), 0.0);
  // 200 K exactly: no thermal ionisation.
  EXPECT_NEAR(physical_resistivity(rho, 200.0, 3) / reference(rho, 200.0, 0.15, false), 1.0, 1e-12);
  // 1e4 K exactly: the constant collision coefficients, with the electrons
  // of thermal ionisation added.
  double u, cvt, mu, ne;
  ionisation(rho, 1e4, 0.7, 0.28, 0.02, u, cvt, mu, ne);
  EXPECT_NEAR(physical_resistivity(rho, 1e4, 3) / reference(rho, 1e4, 0.15 + ne, true), 1.0, 1e-12);
}

}  // namespace
