// The resistivity function: the fitted charge fractions at their joins,
// zero without temperature, linearity in its two factors, and the table file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "commons/dissi.h"
#include "commons/eostbl.h"
#include "commons/physcon2.h"
#include "commons/units.h"
#include "mhd/etafunc.h"
#include "support/testutil.h"

namespace {

// An ideal-gas temperature table of heat capacity cv (cgs).
void fill_ideal(double cv) {
  const double lcv = std::log10(cv);
  // An entry is log10 T = log10 u - log10 cv, with log10 u = 0.005 (a + 1545) in cgs and the same
  // row for every b. For cv = 1.5e8 and T = 100, u is 1.5e10, which falls between a = 490 and 491.
  for (int b = 1; b <= 6601; ++b)
    for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = (a + 1545) * 0.005 - lcv;
}

// Refills the table and resets etamhd to 1 before each test, so a factor changed in one test does
// not reach the next.
class Eta : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process(true);
    fill_ideal(1.5e8);
    dissi.etamhd = 1.0;
  }
};

}  // namespace

TEST(EtaChargeFraction, UpperRowAtTheJoinsAndContinuity) {
  struct Join {
    int iresist;
    double n;
    bool continuous;
  } joins[] = {{2, 1e6, true},  {2, 6e6, true},  {2, 1e9, true},  {3, 2e8, true},
               {-3, 2e8, true}, {3, 3e10, true}, {3, 3e12, true}};
  for (const Join& j : joins) {
    const double at = eta_charge_fraction(j.n, j.iresist);
    // A power law moves by only about 1e-12 over this step, so a ratio off by more than 1e-9 means
    // the two rows disagree at the join.
    const double below = eta_charge_fraction(j.n * (1 - 1e-12), j.iresist);
    EXPECT_NEAR(below / at, 1.0, 1e-9) << j.n;
  }
  // the upper row applies at the join itself
  EXPECT_EQ(eta_charge_fraction(1e6, 2), 0.002);
  EXPECT_EQ(eta_charge_fraction(1e9, 1), 0.00025839880199112663);
  EXPECT_EQ(eta_charge_fraction(2e8, 3), 0.15);
  // 3e12 is 100 times the join at 3e10, hence the factor 100^-0.6 on 0.15.
  EXPECT_EQ(eta_charge_fraction(3e12, -3), 0.15 * std::pow(100.0, -0.6));
  EXPECT_EQ(eta_charge_fraction(5e5, 3), eta_charge_fraction(5e5, -3));
  EXPECT_NE(eta_charge_fraction(5e5, 3), eta_charge_fraction(5e5, 2));
}

TEST_F(Eta, ZeroWithoutTemperatureAndLinearInItsFactors) {
  // Dividing by udens gives a code density that stands for 1e-12 g/cm^3.
  const double rho = 1e-12 / units.udens, u = 0.05;
  EXPECT_EQ(etafunc(rho, 0.0, 1.0, 2), 0.0);
  EXPECT_EQ(etafunc(rho, -1.0, 1.0, 2), 0.0);
  const double e1 = etafunc(rho, u, 1.0, 2);
  EXPECT_GT(e1, 0.0);
  EXPECT_NEAR(etafunc(rho, u, 3.0, 2) / e1, 3.0, 1e-12);
  dissi.etamhd = 0.25;
  EXPECT_NEAR(etafunc(rho, u, 1.0, 2) / e1, 0.25, 1e-12);
  // below 200 K there is no thermal ionisation: the value follows from the fit
  const double T = 100.0, ucold = T * 1.5e8 / units.uenerg;
  // The linearity check left 0.25 here, while the expected value below carries no such factor.
  dissi.etamhd = 1.0;
  // Hydrogen number density for a mass fraction of 0.7, here about 4.2e11 per cm^3.
  const double n = 0.7 * rho * units.udens / 1.6733e-24;
  const double s = std::sqrt(T);
  const double rH = 3.6e-11 * std::pow(physcon2.velecth * s / 1e5, 1.3), rHe = 4.28e-10 * s;
  // The last factor turns cm^2/s into code units.
  const double expect = rho * units.udens * (0.7 * rH + 0.28 * rHe) /
                        (eta_charge_fraction(n, 2) * physcon2.fourpie2c2 *
                         (2.380952380952381 * physcon2.mpovme + 1.0)) *
                        units.utime / (units.udist * units.udist);
  EXPECT_NEAR(etafunc(rho, ucold, 1.0, 2) / expect, 1.0, 1e-6);
}

TEST_F(Eta, TableFileHasOneLinePerDensity) {
  testutil::TempDir d;
  // The old line must be replaced: if it were kept, the count would be 101.
  testutil::write_file("etatest.out", "old\n");
  test_etafunc();
  const auto lines = testutil::read_lines("etatest.out");
  ASSERT_EQ(lines.size(), 100u);
  double last = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::istringstream is(lines[k]);
    double r, e, ecgs;
    ASSERT_TRUE(is >> r >> e >> ecgs) << lines[k];
    // Densities are evenly spaced in log10, from 1e-20 at k = 0 to 1 at k = 99.
    EXPECT_NEAR(r, std::pow(10.0, k * 20.0 / 99.0 - 20.0), 1e-9 * r);
    EXPECT_GT(r, last);
    last = r;
    EXPECT_NEAR(ecgs, e * units.udist * units.udist / units.utime, 1e-12 * std::abs(ecgs) + 1e-300);
  }
}
