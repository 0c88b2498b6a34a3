// Inverse error function, the disc's cumulative radial table and the
// optically thin boundary on ideal-gas and constant-opacity tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commons/astrcon.h"
#include "commons/boundheight.h"
#include "commons/cgas.h"
#include "commons/cumradtab.h"
#include "commons/diskbd.h"
#include "commons/dusttbl.h"
#include "commons/eostbl.h"
#include "commons/optbl.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "prepare/cumradtable.h"
#include "prepare/discboundary.h"
#include "prepare/prepfix.h"
#include "prepare/tablegen.h"

namespace {

// Inverse of erf by bisection, independent of the routine under test.
double erfinv_ref(double x) {
  double lo = -6, hi = 6;
  for (int k = 0; k < 200; ++k) {
    const double m = 0.5 * (lo + hi);
    (std::erf(m) < x ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

TEST(DiscBoundary, InverseErrorFunction) {
  EXPECT_EQ(inverf(0.0), 0.0);
  // the series stops at its first term below 1e-7, which leaves an error
  // that grows toward |x| = 1; close to 1 Newton steps on erf take over
  struct Case {
    double x, tol;
  };
  for (const Case& c : {Case{0.1, 1e-9}, Case{0.5, 1e-7}, Case{0.9, 1e-6}, Case{0.99, 1e-5}, Case{0.9995, 1e-10},
                        Case{0.9999, 1e-10}}) {
    EXPECT_NEAR(inverf(c.x), erfinv_ref(c.x), c.tol) << c.x;
    EXPECT_EQ(inverf(-c.x), -inverf(c.x)) << c.x;
  }
  EXPECT_NEAR(1.4142135623730951 * inverf(0.5), 0.6745, 1e-4);
  for (double x : {1.0, -1.0, 1.5}) {
    auto r = testutil::run_child([x] { inverf(x); });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("ERROR: Invalid x value for InvErf"), std::string::npos) << r.out;
  }
}

TEST(DiscBoundary, CumulativeRadialTable) {
  for (double radvar : {0.1, 0.5, 0.9}) {
    planet2.radvar = radvar;
    cumradtable();
    EXPECT_EQ(cumradtab.cumradtab(0), 1.0 - radvar);
    EXPECT_LT(cumradtab.cumradtab(10000), 1.0 + radvar);
    EXPECT_GT(cumradtab.cumradtab(10000), 1.0 + radvar - 1e-3 * radvar);
    for (int n = 1; n <= 10000; ++n) ASSERT_GE(cumradtab.cumradtab(n), cumradtab.cumradtab(n - 1)) << n;
    // the particle density vanishes at the orbit: the table steps across r = 1
    int nnear = 0;
    for (int n = 0; n <= 10000; ++n)
      if (std::fabs(cumradtab.cumradtab(n) - 1.0) < 1e-3 * radvar) ++nnear;
    EXPECT_LT(nnear, 3);
    // the same input gives the same table
    const double mid = cumradtab.cumradtab(5000);
    cumradtable();
    EXPECT_EQ(cumradtab.cumradtab(5000), mid);
  }
  // the fraction inside a radius below the orbit follows the density law:
  // the number fraction is F(r) - F(1 - radvar) over the whole integral
  planet2.radvar = 0.5;
  cumradtable();
  auto f = [](double r) {
    return 0.375 * std::pow(r, 4.5) / 4.5 - 1.25 * std::pow(r, 3.5) / 3.5 + 0.875 * std::pow(r, 2.5) / 2.5;
  };
  const double total = (f(1.0) - f(0.5)) + (f(1.0) - f(1.5));
  const double frac = (f(0.8) - f(0.5)) / total;
  const int n = static_cast<int>(frac * 10001.0);
  EXPECT_NEAR(cumradtab.cumradtab(n), 0.8, 2e-4);
}

TEST(DiscBoundary, RefusesARadialWidthOutsideTheDisc) {
  for (double radvar : {0.0, 1.0, -0.2}) {
    planet2.radvar = radvar;
    auto r = testutil::run_child([] { cumradtable(); });
    EXPECT_NE(r.status, 0) << radvar;
  }
}

TEST(DiscBoundary, SurfaceHeightOfAConstantOpacityDisc) {
  prepfix::set_units();
  astrcon.molweight = 2.380952380952381;
  cgas.gamma = 1.0;
  cgas.encal = "r";
  // ideal gas of cv = 1.5e8 erg/(g K), opacity 1 cm^2/g everywhere
  const double lcv = std::log10(1.5e8);
  for (int b = 1; b <= 6601; ++b) {
    for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = (a + 1545) * 0.005 - lcv;
    for (int a = 1; a <= 1801; ++a) utbl.utbl(a, b) = (a - 1) * 0.005 + lcv;
  }
  const auto rec = tablegen::lowt_table([](double, double) { return 1.0; });
  for (int i = 1; i <= 95; ++i)
    for (int c = 1; c <= 16; ++c) optbl.optbl(i, c) = rec[i - 1][c - 1];
  rbnd.iopmodel = 0;
  rbnd.opdivisor = 1.0;
  rbnd.metallicity = 1.0;
  planet2.HoverR = 0.05;
  planetl.ltprof = 0;
  diskbd.rmind = 0.5;
  rbnd.rcyl = 2.0;

  struct Case {
    double ksigma;  // kappa Sigma at r = 1
  };
  for (const Case& c : {Case{1.0}, Case{4.0}, Case{100.0}}) {
    planet2.signorm = c.ksigma / 75.0;  // Sigma = 75 signorm / sqrt(r) g/cm^2
    discboundary(102);
    EXPECT_DOUBLE_EQ(boundheight.drbound, 1.5 / 1000.0);
    for (int k : {1, 334, 1001}) {
      const double r = 0.5 + (k - 1) * 1.5e-3;
      const double ks = c.ksigma / std::sqrt(r);
      const double s = 1.0 - 2.0 / ks;
      const double h = (s > 0 && s < 1) ? std::sqrt(2.0) * erfinv_ref(s) : 0.0;
      EXPECT_NEAR(boundheight.boundheight(k), std::max(1.5, h), 2e-5) << c.ksigma << " " << k;
      EXPECT_GE(boundheight.boundheight(k), 1.5);
    }
  }
  auto r = testutil::run_child([] { discboundary(100); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("You should not be in discboundary"), std::string::npos) << r.out;
}
