// Gas-table look-ups: ideal-gas tables with closed-form answers, and tables
// generated from the Saha model against the model itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commons/eostbl.h"
#include "commons/units.h"
#include "prepare/gaslookup.h"
#include "prepare/ionisation.h"
#include "prepare/prepfix.h"
#include "prepare/tablegen.h"
#include "base/tables.h"

using prepfix::code_rho;

namespace {

// Ideal gas of constant heat capacity cv (cgs) and inverse molecular weight
// rmu, with log T also depending on density by slope k (to see the cap of
// the density axis), filled straight into the blocks.
void fill_ideal(double cv, double rmu, double k = 0.0) {
  const double lcv = std::log10(cv);
  for (int b = 1; b <= 6601; ++b) {
    const double lr = (b - 6001) * 0.005;
    for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = (a + 1545) * 0.005 - lcv + k * lr;
    for (int a = 1; a <= 1801; ++a) utbl.utbl(a, b) = (a - 1) * 0.005 + lcv - k * lr;
    if (b <= 6600)
      for (int a = 1; a <= 1798; ++a) mutbl.mutbl(a, b) = std::log10(rmu);
  }
}

constexpr double kCv = 1.5e8;   // erg/(g K)
constexpr double kRmu = 0.42;

}  // namespace

TEST(GasLookup, IdealTablesFromFiles) {
  prepfix::TableHome h;
  tablegen::write_ideal_gas_tables(h.home, kCv, kRmu);
  tgtbl.tgtbl.zero();
  read_gas_tables();
  EXPECT_DOUBLE_EQ(tgtbl.tgtbl(1, 1), 1546 * 0.005 - std::log10(kCv));
  EXPECT_DOUBLE_EQ(utbl.utbl(1801, 6601), 9.0 + std::log10(kCv));
  EXPECT_DOUBLE_EQ(mutbl.mutbl(1798, 6600), std::log10(kRmu));
  // between the grid points the bilinear interpolation of a linear law is exact
  for (double rhocgs : {1e-25, 3.3e-12, 0.7})
    for (double t : {20.0, 345.6, 1.0e4}) {
      const double u = kCv * t / units.uenerg;
      EXPECT_NEAR(getcv(code_rho(rhocgs), u) * units.uenerg, kCv, 1e-6 * kCv) << rhocgs << " " << t;
      EXPECT_NEAR(get1overmu(code_rho(rhocgs), u), kRmu, 1e-12);
    }
}

TEST(GasLookup, IdealLawLimitsAndInverse) {
  prepfix::set_units();
  fill_ideal(kCv, kRmu);
  // energies above the tables
  const double uhigh = std::pow(10.0, 16.8) / units.uenerg;
  EXPECT_DOUBLE_EQ(getcv(code_rho(1e-10), uhigh), 198561558.8045447 / units.uenerg);
  EXPECT_EQ(get1overmu(code_rho(1e-10), uhigh), 1.61);
  // the constant 1/mu starts one row earlier than the heat capacity
  const double u1798 = std::pow(10.0, (1797 + 1545) * 0.005 + 0.001) / units.uenerg;
  EXPECT_EQ(get1overmu(code_rho(1e-10), u1798), 1.61);
  EXPECT_NE(getcv(code_rho(1e-10), u1798), 198561558.8045447 / units.uenerg);
  // the inverse: u = cv T
  for (double rhocgs : {1e-20, 1e-9, 10.0})
    for (double t : {5.0, 150.0, 2.0e3, 3.0e5}) {
      const double u = getu(code_rho(rhocgs), t);
      EXPECT_NEAR(u, kCv * t / units.uenerg, 1e-5) << rhocgs << " " << t;
    }
}

TEST(GasLookup, DensityAxisIsCappedAtItsTop) {
  prepfix::set_units();
  fill_ideal(kCv, kRmu, 0.1);  // log T rises with density
  const double u = kCv * 100.0 / units.uenerg;
  const double at3 = getcv(code_rho(2.0e3), u);  // both above 10^3 g/cm^3
  EXPECT_DOUBLE_EQ(getcv(code_rho(1.0e5), u), at3);
  EXPECT_NE(getcv(code_rho(1.0e2), u), at3);
  // and the heat capacity follows the density law below the cap
  EXPECT_NEAR(getcv(code_rho(1.0e-8), u) * units.uenerg, kCv * std::pow(10.0, 0.8), 1e-6 * kCv);
}

TEST(GasLookup, FailureReports) {
  prepfix::set_units();
  struct Case {
    const char* name;
    double tg, mu;
    int which;  // 0 getcv, 1 get1overmu
    float rho;
    const char* message;
  };
  const double u = kCv * 100.0 / units.uenerg;
  for (const Case& c : {Case{"zero cv", 400.0, 0.0, 0, code_rho(1e-9), "GETCV: Specific heat capacity returned is zero!"},
                        Case{"zero 1/mu", 1.0, -400.0, 1, code_rho(1e-9), "GET1OVERMU: Molecular mass returned is zero!"},
                        Case{"zero density", 1.0, 0.0, 0, 0.0f, "GETCV: Error. Estimated array locations"},
                        Case{"zero density mu", 1.0, 0.0, 1, 0.0f, "GET1OVERMU: Error. Estimated array locations"}}) {
    for (int b = 1; b <= 6601; ++b)
      for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = c.tg;
    for (int b = 1; b <= 6600; ++b)
      for (int a = 1; a <= 1798; ++a) mutbl.mutbl(a, b) = c.mu;
    auto r = testutil::run_child([&] {
      if (c.which == 0)
        getcv(c.rho, u);
      else
        get1overmu(c.rho, u);
    });
    EXPECT_TRUE(testutil::failed_with(r, c.message)) << c.name;
  }
}

TEST(GasLookup, SahaTablesAgreeWithTheModel) {
  const std::string home = tablegen::saha_gas_home();
  setenv("SPH_HOME", home.c_str(), 1);
  prepfix::set_units();
  read_gas_tables();
  unsetenv("SPH_HOME");
  struct State {
    double rho, t;
  };
  for (const State& s : {State{1e-13, 10.0}, State{1e-13, 1500.0}, State{1e-9, 3000.0}, State{1e-9, 2.0e4},
                         State{1e-5, 8.0e4}, State{1e-20, 6.0e3}, State{1.0, 1.0e6}}) {
    double u = 0, cvt = 0, mu = 0;
    generateu(s.rho, s.t, u, cvt, mu);
    const float rho = code_rho(s.rho);
    // internal energy from the tables against the model
    const double ut = getu(rho, s.t) * units.uenerg;
    EXPECT_NEAR(ut / u, 1.0, 2e-3) << s.rho << " " << s.t;
    // the temperature of that energy, and the molecular weight there
    const double cv = getcv(rho, u / units.uenerg);
    EXPECT_NEAR((u / units.uenerg) / cv / s.t, 1.0, 2e-3) << s.rho << " " << s.t;
    EXPECT_NEAR(get1overmu(rho, u / units.uenerg) * mu, 1.0, 2e-3) << s.rho << " " << s.t;
  }
  // at the grid points the temperature table returns the inverted model:
  // row 901 (log T = 4.5) of utbl, column 4001 (log rho = -10)
  const double lu = utbl.utbl(901, 4001);
  double u = 0, cvt = 0, mu = 0;
  generateu(1e-10, std::pow(10.0, 4.5), u, cvt, mu);
  EXPECT_NEAR(lu, std::log10(u), 1e-12);
}
