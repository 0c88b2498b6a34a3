// The interstellar cooling function and the three-level populations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "commons/coolr.h"
#include "cooling/cool_func.h"
#include "cooling/coolinmo.h"
#include "support/testutil.h"

namespace {

class CoolFunc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { coolinmo(); }
  struct Out {
    double lam;
    double t[ncool_terms];
  };
  static Out run(double t, double n, double length, const double* ab) {
    Out o;
    cool_func(t, n, length, ab, o.lam, o.t);
    return o;
  }
};

// An interstellar composition as the per-particle model forms it: H2
// fraction x, neutral share f of the other hydrogen.
void ism(double x, double f, double* ab) {
  const double a = 1.0 - 2.0 * x;
  const double v[ncool_abund] = {x, f * a, 2e-4 + a * (1.0 - f), a * (1.0 - f), 4.5e-4, 0.0, 2e-4, 0.0, 3e-5};
  for (int k = 0; k < ncool_abund; ++k) ab[k] = v[k];
}

}  // namespace

TEST(ThreeLevelPops, StationaryStateSatisfiesBothBalances) {
  // Rates as the cooling function forms them: collision sums over five
  // decades of density times Boltzmann factors of the O I, C I and Si I
  // levels, from 3 K to 3e4 K, plus the spontaneous rates.
  struct Sys {
    double e10, e20, e21, a10, a20, a21, g10, g20, g21;
  };
  const Sys sys[3] = {
      {3.143900886e-14, 4.508821362e-14, 1.364920476e-14, 8.865e-5, 1.275e-10, 1.772e-5, 0.6, 0.2, 1.0 / 3.0},
      {3.2583576e-15, 8.62084104e-15, 5.3624834400000005e-15, 7.932e-8, 2.054e-14, 2.654e-7, 3.0, 5.0, 5.0 / 3.0},
      {1.518726e-14, 4.4181119999999995e-14, 2.899386e-14, 8.4e-6, 2.4e-10, 4.2e-5, 3.0, 5.0, 5.0 / 3.0}};
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> lgn(-2.0, 6.0), lgk(-11.0, -8.0), lgt(0.5, 4.5);
  for (int trial = 0; trial < 3000; ++trial) {
    const Sys& s = sys[trial % 3];
    const double kt = 1.38066e-16 * std::pow(10.0, lgt(gen));
    const double n = std::pow(10.0, lgn(gen));
    const double c10 = n * std::pow(10.0, lgk(gen)), c20 = n * std::pow(10.0, lgk(gen)),
                 c21 = n * std::pow(10.0, lgk(gen));
    const double r01 = s.g10 * c10 * std::exp(-s.e10 / kt), r02 = s.g20 * c20 * std::exp(-s.e20 / kt),
                 r12 = s.g21 * c21 * std::exp(-s.e21 / kt);
    const double r10 = s.a10 + c10, r20 = s.a20 + c20, r21 = s.a21 + c21;
    double f0, f1, f2;
    three_level_pops(r01, r02, r12, r10, r20, r21, f0, f1, f2);
    // Level 1: in from 0 and from 2, out to 0 and to 2; level 2 likewise;
    // relative to the whole flux between the levels.
    const double flux = f0 * (r01 + r02) + f1 * (r10 + r12) + f2 * (r20 + r21);
    ASSERT_NEAR(f0 * r01 + f2 * r21, f1 * (r10 + r12), 1e-12 * flux) << trial;
    ASSERT_NEAR(f0 * r02 + f1 * r12, f2 * (r20 + r21), 1e-12 * flux) << trial;
    ASSERT_NEAR(f0 + f1 + f2, 1.0, 1e-15);
  }
  double f0, f1, f2;
  three_level_pops(0.0, 0.0, 1.0, 1.0, 1.0, 1.0, f0, f1, f2);
  EXPECT_EQ(f0, 1.0);
  EXPECT_EQ(f1, 0.0);
  EXPECT_EQ(f2, 0.0);
}

TEST_F(CoolFunc, TableEndsTakeTheFirstPointAndContinueTheLastLinearly) {
  // With the table's zero H-electron coefficient the atomic term is the
  // atomic cooling coefficient times n^2 alone.
  double ab[ncool_abund];
  ism(0.1, 0.5, ab);
  const double a1 = coolr.ratecoef(coolpos::atomcool, 1), a2 = coolr.ratecoef(coolpos::atomcool, 10000);
  EXPECT_EQ(run(0.5, 1.0, 0.0, ab).t[2], a1);
  EXPECT_EQ(run(1.0, 1.0, 0.0, ab).t[2], a1);
  EXPECT_EQ(run(1.0e8, 1.0, 0.0, ab).t[2], a2);
  EXPECT_EQ(run(2.0e8, 1.0, 0.0, ab).t[2], a2 + 1.0e8 * coolr.dratecoef(coolpos::atomcool, 10000));
  // A point inside: value plus slope times the offset.
  const int i = 4321;
  const double t = 0.5 * (coolr.tcoolr(i) + coolr.tcoolr(i + 1));
  EXPECT_DOUBLE_EQ(run(t, 3.0, 0.0, ab).t[2],
                   (coolr.ratecoef(6, i) + (t - coolr.tcoolr(i)) * coolr.dratecoef(6, i)) * 9.0);
}

TEST_F(CoolFunc, AbsentPartnersAndElementsGiveZeroTerms) {
  double ab[ncool_abund];
  ism(0.0, 1.0, ab);
  ab[2] = 0.0;  // no electrons
  Out o = run(300.0, 10.0, 3.086e19, ab);
  EXPECT_EQ(o.t[1], 0.0);  // no H2
  EXPECT_EQ(o.t[4], 0.0);  // no photoelectric heating without electrons
  EXPECT_EQ(o.t[5], 0.0);
  EXPECT_EQ(o.t[7], 0.0);  // no neutral carbon or silicon
  EXPECT_EQ(o.t[8], 0.0);
  EXPECT_GT(o.t[6], 0.0);  // oxygen still cools
  // Few electrons (below 1e-9 psitemp): no photoelectric terms either.
  ab[2] = 0.9e-9 * 2.0 * std::sqrt(300.0) / 10.0;
  o = run(300.0, 10.0, 3.086e19, ab);
  EXPECT_EQ(o.t[4], 0.0);
  // Abundances at their floors emit nothing.
  ism(0.2, 0.9, ab);
  ab[4] = 4.500000000000001e-9;
  ab[6] = 2e-9;
  ab[8] = 3.0000000000000005e-10;
  o = run(300.0, 10.0, 3.086e19, ab);
  EXPECT_EQ(o.t[6], 0.0);
  EXPECT_EQ(o.t[9], 0.0);
  EXPECT_EQ(o.t[10], 0.0);
  // The sum is the terms in order.
  double s = 0.0;
  for (double v : o.t) s += v;
  EXPECT_EQ(o.lam, s);
}

TEST_F(CoolFunc, CosmicRayAndPhotoelectricTermsHeatAndTheNetChangesSign) {
  double ab[ncool_abund];
  ism(0.1, 0.99, ab);
  for (double n : {1.0, 10.0, 100.0}) {
    for (double lt = 0.0; lt <= 8.3; lt += 0.1) {
      Out o = run(std::pow(10.0, lt), n, 3.086e19, ab);
      ASSERT_LE(o.t[3], 0.0);
      ASSERT_LE(o.t[4], 0.0);
    }
    const double cold = run(10.0, n, 3.086e19, ab).lam, warm = run(1.0e4, n, 3.086e19, ab).lam;
    EXPECT_LT(cold, 0.0) << n;
    EXPECT_GT(warm, 0.0) << n;
    // Bisection in log T finds a balance between them.
    double lo = 1.0, hi = 4.0;
    for (int s = 0; s < 60; ++s) {
      const double mid = 0.5 * (lo + hi);
      (run(std::pow(10.0, mid), n, 3.086e19, ab).lam < 0.0 ? lo : hi) = mid;
    }
    EXPECT_GT(hi, 1.0);
    EXPECT_LT(hi, 4.0);
  }
}

TEST_F(CoolFunc, PhotoelectricHeatingIsAttenuatedByHalfTheSlabColumn) {
  // A uniform slab of depth L: column 0.5 L n (2 x1 + x2 + x4) hydrogen
  // nuclei, attenuation exp(-2.5 * 5.348e-22 * column), which also enters
  // the charging parameter.
  double ab[ncool_abund];
  ism(0.15, 0.7, ab);
  const int i = 6000;
  const double t = coolr.tcoolr(i);  // a table point: no offset
  const double n = 20.0;
  const double ne = ab[2] * n;
  for (double length : {0.0, 1e17, 3.086e18, 3.086e19, 1e20, 3e20, 1e21}) {
    const double col = 0.5 * length * n * (2.0 * ab[0] + ab[1] + ab[3]);
    const double g = std::exp(-2.5 * 5.348e-22 * col);
    const double psi = 2.0 * std::sqrt(t) * g / ne;
    const double want = (0.049 / (1.0 + 0.004 * std::pow(psi, 0.73)) +
                         0.037 * std::pow(t / 10000.0, 0.7) / (1.0 + 2.0e-4 * psi)) *
                        1.3e-24 * g * (-n);
    EXPECT_NEAR(run(t, n, length, ab).t[4] / want, 1.0, 1e-12) << length;
  }
}

TEST_F(CoolFunc, TemperatureThatIsNotANumberEndsTheJob) {
  auto r = testutil::run_child([] {
    double ab[ncool_abund] = {0, 1, 1e-3, 1e-3, 4.5e-4, 0, 2e-4, 0, 3e-5};
    double lam, terms[ncool_terms];
    cool_func(NAN, 1.0, 0.0, ab, lam, terms);
  });
  EXPECT_TRUE(testutil::failed_with(r, "Fatal error in cool_func"));
}
