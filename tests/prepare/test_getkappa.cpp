// Opacity look-up on synthetic tables with known values.  The code units are
// set to cgs here, so that the temperatures and densities are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commons/dusttbl.h"
#include "commons/optbl.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "prepare/getkappa.h"
#include "prepare/tablegen.h"
#include "support/testutil.h"

namespace {

// log10 kappa linear in log T and log rho: the table interpolation is exact.
double lk(double lt, double lr) { return 0.5 * lt + 0.1 * lr - 1.0; }

void set_cgs_units() {
  units.umass = 1.0;
  units.udist = 1.0;
  units.uenerg = 1.0;
}

void fill_lowt() {
  const auto rec = tablegen::lowt_table([](double lt, double lr) { return std::pow(10.0, lk(lt, lr)); });
  for (int i = 1; i <= 95; ++i)
    for (int c = 1; c <= 16; ++c) optbl.optbl(i, c) = rec[i - 1][c - 1];
}

// Dust evaporating between log T 3.0 and 3.2, with opacity kdust kept inside.
void fill_dust(double kdust) {
  for (int i = 1; i <= 1001; ++i) {
    dusttbl.dusttbl(i, 1) = -14.0 + 0.014 * (i - 1);
    dusttbl.dusttbl(i, 2) = 3.2;
    dusttbl.dusttbl(i, 3) = kdust;
    dusttbl.dusttbl(i, 4) = 3.0;
    dusttbl.dusttbl(i, 5) = 0.0;
  }
}

void setup(int model, double divisor) {
  set_cgs_units();
  fill_lowt();
  fill_dust(1e-2);
  rbnd.iopmodel = model;
  rbnd.opdivisor = divisor;
  rbnd.metallicity = 1.0;
}

// Opacity at temperature t and density rho (cgs), with cv = 1.
double kappa_at(double t, double rho) { return getkappa(t, 1.0, static_cast<float>(rho)); }

}  // namespace

TEST(GetKappa, TableInterpolationInEveryTemperatureBand) {
  setup(0, 1.0);
  struct Case {
    double t, rho;
  };
  for (const Case& c : {Case{4.0, 1e-9}, Case{10.0, 1e-9}, Case{305.0, 3e-10}, Case{499.0, 1e-3}, Case{800.0, 0.5},
                        Case{1234.0, 1e-13}, Case{2000.0, 1e-11}, Case{2500.0, 1e-12}, Case{5000.0, 2e-6},
                        Case{9990.0, 1e-7}}) {
    const double rho = static_cast<double>(static_cast<float>(c.rho));
    EXPECT_NEAR(std::log10(kappa_at(c.t, rho)), lk(std::log10(c.t), std::log10(rho)), 1e-12) << c.t << " " << c.rho;
  }
  // at a grid point of both axes the table entry itself
  EXPECT_NEAR(kappa_at(300.0, 1.0), optbl.optbl(32, 16), 1e-12 * optbl.optbl(32, 16));
}

TEST(GetKappa, DensitiesAboveTheTableExtrapolate) {
  setup(0, 1.0);
  // log rho = 0.3 uses column 15 (log rho -1..0) and extrapolates linearly
  const double rho = static_cast<double>(static_cast<float>(2.0));
  EXPECT_NEAR(std::log10(kappa_at(300.0, rho)), lk(std::log10(300.0), std::log10(rho)), 1e-12);
}

TEST(GetKappa, HighTemperatureLaw) {
  setup(0, 1.0);
  const double t = 10001.0, rho = static_cast<double>(static_cast<float>(1e-9));
  const double lr = std::log10(rho), lt = std::log10(t);
  const int j = 15 + static_cast<int>(lr);  // column of log rho -10 .. -9
  const double fr = (lr - optbl.optbl(1, j)) / (optbl.optbl(1, j + 1) - optbl.optbl(1, j));
  const double k94 = (1 - fr) * optbl.optbl(94, j) + fr * optbl.optbl(94, j + 1);
  const double k95 = (1 - fr) * optbl.optbl(95, j) + fr * optbl.optbl(95, j + 1);
  const double kx = (lt - 4.0) * (k95 - k94) / 0.05 + k95;
  const double kk = 1.2512e22 * rho * std::pow(t, -3.5) + 0.4;
  EXPECT_NEAR(kappa_at(t, rho), std::min(kx, kk), 1e-12 * std::min(kx, kk));
  // a dense gas takes the extrapolated table, a thin one the scattering law
  EXPECT_LT(kappa_at(2.0e4, 1e-12), 0.41);
}

TEST(GetKappa, LowDensityLaw) {
  setup(0, 1.0);
  struct Case {
    double lt, lr;
  };
  for (const Case& c : {Case{3.5, -16.0}, Case{3.9, -14.5}, Case{3.36, -20.0}}) {
    const double t = std::pow(10.0, c.lt), rho = static_cast<double>(static_cast<float>(std::pow(10.0, c.lr)));
    const double lt = std::log10(t), lr = std::log10(rho);
    const double expect =
        std::min(std::max(2.0 / 3.0 * lr - 8.0 + 3.0 * lt, lr / 3.0 - 36.0 + 10.0 * lt), -0.3979400086720376);
    const double k = kappa_at(t, rho);
    EXPECT_NEAR(std::log10(k), expect, 1e-12) << c.lt << " " << c.lr;
    EXPECT_LE(k, 0.4 * (1 + 1e-12));
  }
}

TEST(GetKappa, DustScaling) {
  setup(0, 2.0);  // divisor D = 2
  const double rho = static_cast<double>(static_cast<float>(1e-9));
  auto table = [&](double t) { return std::pow(10.0, lk(std::log10(t), std::log10(rho))); };
  EXPECT_NEAR(kappa_at(300.0, rho), table(300.0) / 2.0, 1e-12 * table(300.0));        // below evaporation
  EXPECT_NEAR(kappa_at(2000.0, rho), table(2000.0), 1e-12 * table(2000.0));           // no dust left
  const double inside = kappa_at(1200.0, rho);                                        // log T 3.08
  EXPECT_NEAR(inside, std::max(table(1200.0) / 2.0, 1e-2), 1e-12);
  // with D = 1 nothing is scaled
  rbnd.opdivisor = 1.0;
  EXPECT_NEAR(kappa_at(300.0, rho), table(300.0), 1e-12 * table(300.0));
}

TEST(GetKappa, FailureReports) {
  struct Case {
    const char* name;
    double u, cv;
    float rho;
    int zero_row, zero_col;
    const char* message;
  };
  for (const Case& c : {Case{"T of 1e4 K gives row 95", 1.0e4, 1.0, 1e-9f, 0, 0, "GETKAPPA: Error. Estimated array locations"},
                        Case{"zero argument", 0.0, 1.0, 1e-9f, 0, 0, "One or more of the parameters sent to GETKAPPA"},
                        Case{"zero corner", 305.0, 1.0, 3e-10f, 33, 6, "Trying to interpolate in point "},
                        Case{"negative energy", -5.0, 1.0, 1e-9f, 0, 0, "GETKAPPA: Error. Estimated array locations"}}) {
    setup(0, 1.0);
    if (c.zero_row) optbl.optbl(c.zero_row, c.zero_col) = 0.0;
    auto r = testutil::run_child([&] { getkappa(c.u, c.cv, c.rho); });
    EXPECT_TRUE(testutil::failed_with(r, c.message)) << c.name;
  }
}

TEST(GetKappa, CombinedModeUsesTheMetallicityGrid) {
  setup(10, 1.0);
  // grid slices linear in log T and log R, slice k offset by 0.01 k
  for (int k = 1; k <= 16; ++k) {
    for (int i = 2; i <= 86; ++i) optbl.fergtbl(i, 1, k) = i <= 66 ? 3.00 + 0.01 * (i - 16) : 3.50 + 0.05 * (i - 66);
    for (int c = 2; c <= 20; ++c) optbl.fergtbl(1, c, k) = -8.0 + 0.5 * (c - 2);
    for (int i = 2; i <= 86; ++i)
      for (int c = 2; c <= 20; ++c) optbl.fergtbl(i, c, k) = 0.01 * k + 0.1 * optbl.fergtbl(i, 1, k) - 0.2 * optbl.fergtbl(1, c, k);
    optbl.zgrid(k) = k;  // any increasing metallicity axis
  }
  opvals.logrmin = -8.0;
  opvals.logrmax = 1.0;
  opvals.dlogr = 0.5;
  opvals.logtmax = 4.5;
  opvals.izmet = 4;
  opvals.logzmet = 4.25;
  const double t = 3000.0, rho = static_cast<double>(static_cast<float>(1e-9));
  const double lt = std::log10(t), lr = std::log10(rho);
  const double logr = lr - 3.0 * (lt - 6.0);
  EXPECT_NEAR(std::log10(kappa_at(t, rho)), 0.01 * 4.25 + 0.1 * lt - 0.2 * logr, 1e-10);
  // below 10^3.3979 K the table value stays unless it is tiny
  const double t2 = 1500.0;
  EXPECT_NEAR(std::log10(kappa_at(t2, rho)), lk(std::log10(t2), lr), 1e-12);
}

// Grid files may carry any increasing log R axis: with a first step of
// 1e-300 the column position lies far beyond every integer, and the column
// must come from the position held within the grid (the last interval here),
// not from an integer conversion out of range.
TEST(GetKappa, NarrowFirstStepOfTheGridAxisTakesTheLastColumn) {
  setup(10, 1.0);
  auto axis = [](int c) { return c == 2 ? 0.0 : c == 3 ? 1e-300 : 0.5 * (c - 3); };  // 0, 1e-300, 0.5 ... 8.5
  for (int k = 1; k <= 16; ++k) {
    for (int i = 2; i <= 86; ++i) optbl.fergtbl(i, 1, k) = i <= 66 ? 3.00 + 0.01 * (i - 16) : 3.50 + 0.05 * (i - 66);
    for (int c = 2; c <= 20; ++c) optbl.fergtbl(1, c, k) = axis(c);
    for (int i = 2; i <= 86; ++i)
      for (int c = 2; c <= 20; ++c) optbl.fergtbl(i, c, k) = 0.01 * k + 0.1 * optbl.fergtbl(i, 1, k) - 0.2 * axis(c);
    optbl.zgrid(k) = k;
  }
  opvals.logrmin = 0.0;
  opvals.logrmax = 8.5;
  opvals.dlogr = 1e-300;
  opvals.logtmax = 4.5;
  opvals.izmet = 4;
  opvals.logzmet = 4.25;
  const double t = 5000.0, rho = static_cast<double>(static_cast<float>(19.8));
  const double lt = std::log10(t), lr = std::log10(rho);
  const double logr = lr - 3.0 * (lt - 6.0);
  ASSERT_GT(logr, 8.0);
  ASSERT_LT(logr, 8.5);
  EXPECT_NEAR(std::log10(kappa_at(t, rho)), 0.01 * 4.25 + 0.1 * lt - 0.2 * logr, 1e-10);
}

TEST(GetKappa, TrilinearAndCubic) {
  FArray3<double> f(3, 3, 2);
  for (int k = 1; k <= 2; ++k) {
    f(2, 1, k) = 1.0;
    f(3, 1, k) = 2.0;
    f(1, 2, k) = 10.0;
    f(1, 3, k) = 20.0;
    for (int i = 2; i <= 3; ++i)
      for (int j = 2; j <= 3; ++j) f(i, j, k) = std::pow(10.0, f(i, 1, k) + 0.1 * f(1, j, k) + k);
  }
  // mode 1 interpolates the logarithms
  EXPECT_NEAR(std::log10(trilinear(1, 1.25, 12.0, 0.5, 2, 2, 1, f, 3, 3, 2)), 1.25 + 1.2 + 1.5, 1e-12);
  // mode 0 the values as stored: the midpoint of the corners
  double mean = 0;
  for (int i = 2; i <= 3; ++i)
    for (int j = 2; j <= 3; ++j)
      for (int k = 1; k <= 2; ++k) mean += f(i, j, k) / 8;
  EXPECT_NEAR(trilinear(0, 1.5, 15.0, 0.5, 2, 2, 1, f, 3, 3, 2), mean, 1e-9 * mean);
  auto r = testutil::run_child([&] { trilinear(2, 1.5, 15.0, 0.5, 2, 2, 1, f, 3, 3, 2); });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - trilinear interpolation "));

  EXPECT_EQ(interp_func(5, 1, 7, 2, 0.0), 1.0);
  EXPECT_EQ(interp_func(5, 1, 7, 2, 1.0), 7.0);
  EXPECT_DOUBLE_EQ(interp_func(0, 1, 2, 3, 0.5), 1.5);  // a straight line stays straight
}
