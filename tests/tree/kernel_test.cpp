// Kernel tables: stated values, closed forms, normalisation and the
// consistency of the softened potential with its force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tree/treefix.h"
#include "commons/debug.h"
#include "commons/logun.h"
#include "io/fio.h"

namespace {

double w(double q) { return q <= 1 ? 1 - 1.5 * q * q + 0.75 * q * q * q : (q <= 2 ? 0.25 * std::pow(2 - q, 3) : 0); }

// Full softened potential in units of m/h (1/q term included), phi(q).
double phi_tab(int i) {
  double q2 = i * 1e-4;
  double c = q2 > 4.0 ? kerne.wpotc2 : (q2 > 1.0 ? kerne.wpotc1 : 0.0);
  return table.fptab(i) + c / std::sqrt(q2);
}

class Kernel : public ::testing::Test {
 protected:
  void SetUp() override { treefix::reset(0); }
};

TEST_F(Kernel, BannerAndDebugEntryLines) {
  // Both are formatted lines on the print unit, written as they stand.
  auto r = treefix::run_child([] {
    logun.iuprint = 6;
    debug.debugmode = "all";
    ktable();
    fio::flush(6);
  });
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::string line;
  for (char c : r.out) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  auto at = std::find(lines.begin(), lines.end(), " entry subroutine ktable");
  ASSERT_NE(at, lines.end()) << "[" << r.out << "]";
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), " SPH Kernel : M4 cubic ");
}

TEST_F(Kernel, ConstantsAndStatedEntries) {
  EXPECT_DOUBLE_EQ(kerne.wnorm, 1.0 / 3.141592653589);
  EXPECT_EQ(kerne.wsupport, 2.0);
  EXPECT_EQ(kerne.wself, 1.0);
  EXPECT_DOUBLE_EQ(kerne.wpotc1, 1.0 / 15.0);
  EXPECT_DOUBLE_EQ(kerne.wnormdust, 10.0 / (9.0 * 3.141592653589));
  EXPECT_EQ(table.dq2tab, 1e-4);
  EXPECT_EQ(table.rdq2tab, 1e4);
  struct Row {
    int i;
    double w, gw, fm, fp, dp;
  } rows[] = {{0, 1, 0, 0, -1.4, -1.4},
              {10000, 0.25, -0.75, 0.6333333333, -0.93333333334, -0.3},
              {40000, 0, 0, 1.000000000373398, -0.53333333346, 0}};
  for (const Row& r : rows) {
    EXPECT_NEAR(table.wtab(r.i), r.w, 1e-11) << r.i;
    EXPECT_NEAR(table.gwtab(r.i), r.gw, 1e-11) << r.i;
    EXPECT_NEAR(table.fmtab(r.i), r.fm, 1e-11) << r.i;
    EXPECT_NEAR(table.fptab(r.i), r.fp, 1e-11) << r.i;
    EXPECT_NEAR(table.dptab(r.i), r.dp, 1e-11) << r.i;
  }
  // With wpotc1/2 the potential at q = 2 is the Newtonian -1/2.
  EXPECT_NEAR(table.fptab(40000) + kerne.wpotc1 / 2.0, -0.5, 1e-9);
}

TEST_F(Kernel, TablesAgreeWithClosedFormsAtTablePoints) {
  for (int i = 0; i <= 40000; i += 37) {
    double q = std::sqrt(i * 1e-4);
    EXPECT_NEAR(table.wtab(i), w(q), 1e-12) << i;
    double dwdq = q <= 1 ? -3 * q + 2.25 * q * q : -0.75 * (2 - q) * (2 - q);
    EXPECT_NEAR(table.gwtab(i), dwdq, 1e-12) << i;
  }
}

TEST_F(Kernel, NormalisationIntegrals) {
  // 4 pi wnorm int_0^2 w q^2 dq = 1, and the enclosed-mass table follows the
  // cumulative integral; 4 pi wnormdust int q^4 w dq = 1.
  const int N = 200000;
  double s = 0, sd = 0;
  for (int k = 0; k < N; ++k) {
    double q = (k + 0.5) * 2.0 / N;
    s += w(q) * q * q * 2.0 / N;
    sd += w(q) * q * q * q * q * 2.0 / N;
    if (k % 10000 == 9999) {
      double qe = (k + 1) * 2.0 / N;
      int i = static_cast<int>(std::lround(qe * qe * 1e4));
      if (std::fabs(i * 1e-4 - qe * qe) < 1e-12) {
        EXPECT_NEAR(4.0 * s, table.fmtab(i), 1e-8) << qe;  // 4 pi wnorm = 4
      }
    }
  }
  EXPECT_NEAR(4 * 3.141592653589 * kerne.wnorm * s, 1.0, 1e-9);
  EXPECT_NEAR(4 * 3.141592653589 * kerne.wnormdust * sd, 1.0, 1e-9);
}

TEST_F(Kernel, PotentialForceAndHDerivativeAreConsistent) {
  // d/dq phi = fmtab / q^2 (force = -grad potential) and dptab = phi + q dphi/dq,
  // by central differences of the closed forms of the tables.
  for (int i = 400; i <= 39600; i += 400) {
    if (i == 10000) continue;  // the derivative is one-sided at the kink
    double q = std::sqrt(i * 1e-4);
    double qa = std::sqrt((i - 1) * 1e-4), qb = std::sqrt((i + 1) * 1e-4);
    double dphidq = (phi_tab(i + 1) - phi_tab(i - 1)) / (qb - qa);
    EXPECT_NEAR(dphidq, table.fmtab(i) / (q * q), 2e-6) << i;
    EXPECT_NEAR(table.dptab(i), phi_tab(i) + q * dphidq, 2e-6) << i;
    // gwtab is dw/dq
    double dwdq = (table.wtab(i + 1) - table.wtab(i - 1)) / (qb - qa);
    EXPECT_NEAR(dwdq, table.gwtab(i), 2e-6) << i;
  }
}

TEST_F(Kernel, SoftenedPotentialAndForceMatchNewtonBeyondSupport) {
  // At and beyond q = 2 the pair potential is -m/r and the force m/r^2.
  const double h = 0.37, m = 2.5;
  double r = 2.0 * h;
  double q2 = r * r / (h * h);
  KernelIndex k = kernel_index(q2);
  double pot = (kernel_value(table.fptab, k) + kerne.wpotc1 / std::sqrt(q2)) * m / h;
  double force = kernel_value(table.fmtab, k) * m / (r * r);
  EXPECT_NEAR(pot, -m / r, 1e-8);
  EXPECT_NEAR(force, m / (r * r), 1e-8);
  // Just inside: still close to Newtonian.
  q2 = 3.9999;
  k = kernel_index(q2);
  EXPECT_EQ(k.i, 39999);
  EXPECT_EQ(k.j, 40000);
  r = std::sqrt(q2) * h;
  EXPECT_NEAR(kernel_value(table.fmtab, k) * m / (r * r), m / (r * r), 1e-6);
}

TEST_F(Kernel, LookUpHeldAtLastEntry) {
  KernelIndex k = kernel_index(4.0);
  EXPECT_EQ(k.i, 40000);
  EXPECT_EQ(k.j, 40000);
  EXPECT_DOUBLE_EQ(kernel_value(table.wtab, k), table.wtab(40000));
  k = kernel_index(0.5);
  EXPECT_EQ(k.i, 5000);
  EXPECT_EQ(k.j, 5001);
  EXPECT_NEAR(kernel_value(table.wtab, k), table.wtab(5000), 1e-15);
  // Interpolation is linear in q^2.
  k = kernel_index(0.50005);
  EXPECT_NEAR(kernel_value(table.wtab, k), 0.5 * (table.wtab(5000) + table.wtab(5001)), 1e-12);
}

}  // namespace
