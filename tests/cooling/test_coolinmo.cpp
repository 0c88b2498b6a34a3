// The interstellar cooling-rate table: its grid, its stated edge values, and
// continuity at the joins of the piecewise fits that are continuous (a
// mistyped coefficient shows there as a jump).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/coolr.h"
#include "cooling/coolinmo.h"
#include "cooling/spline.h"

namespace {

class RateTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { coolinmo(); }
};

double coef(int k, int i) { return coolr.ratecoef(k, i); }

// The first point at or above temperature t.
int point_above(double t) {
  int i = 1;
  while (coolr.tcoolr(i) < t) ++i;
  return i;
}

// Values of position k at the join temperature tj from the left and from the
// right, each extrapolated linearly from the two table points on its own side.
struct Sides {
  double left, right;
};
Sides sides(int k, double tj) {
  const int r = point_above(tj);  // first point right of the join
  const int l = r - 1;
  const double left = coef(k, l) + (tj - coolr.tcoolr(l)) * coolr.dratecoef(k, l - 1);
  const double right = coef(k, r) - (coolr.tcoolr(r) - tj) * coolr.dratecoef(k, r + 0);
  return {left, right};
}

}  // namespace

TEST_F(RateTable, GridRunsFromOneKelvinToHundredMillionExactly) {
  EXPECT_EQ(coolr.tminr, 1.0);
  EXPECT_EQ(coolr.tmaxr, 1.0e8);
  EXPECT_EQ(coolr.dlogtr, 8.0 / 9999.0);
  EXPECT_EQ(coolr.tcoolr(1), 1.0);
  EXPECT_EQ(coolr.tcoolr(10000), 1.0e8);
  for (int i = 1; i < 10000; ++i) {
    ASSERT_LT(coolr.tcoolr(i), coolr.tcoolr(i + 1));
    ASSERT_NE(coolr.tcoolr(i), 100.0);
    ASSERT_NE(coolr.tcoolr(i), 1.0e4);
  }
}

TEST_F(RateTable, EdgeValuesAtOneKelvin) {
  EXPECT_EQ(coef(1, 1), 1e-60);
  EXPECT_EQ(coef(2, 1), 1e-60);
  EXPECT_EQ(coef(3, 1), 1e-60);
  EXPECT_EQ(coef(18, 1), 0.0);  // the 5 K fit underflows
  EXPECT_EQ(coef(19, 1), 0.0);
  EXPECT_DOUBLE_EQ(coef(20, 1), 2.62e-12);
  // Positions 30 to 32 hold their 5 K value at every point below 5 K.
  const int below5 = point_above(5.0) - 1;
  ASSERT_GT(below5, 800);
  for (int k : {30, 31, 32}) {
    EXPECT_GT(coef(k, 1), 0.0);
    for (int i = 2; i <= below5; ++i) ASSERT_EQ(coef(k, i), coef(k, 1)) << k << " " << i;
    EXPECT_NE(coef(k, below5 + 1), coef(k, 1));
  }
}

TEST_F(RateTable, UnsetPositionsAreZeroAndTheLastSlopeIsCopied) {
  for (int i = 1; i <= 10000; ++i) {
    for (int k : {4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 52}) {
      ASSERT_EQ(coef(k, i), 0.0) << k << " " << i;
      ASSERT_EQ(coolr.dratecoef(k, i), 0.0) << k << " " << i;
    }
  }
  for (int k = 1; k <= 54; ++k) EXPECT_EQ(coolr.dratecoef(k, 10000), coolr.dratecoef(k, 9999)) << k;
  // Slopes join neighbouring values.
  for (int i : {1, 500, 5000, 9999})
    for (int k : {6, 14, 27, 54})
      EXPECT_NEAR(coef(k, i) + coolr.dratecoef(k, i) * (coolr.tcoolr(i + 1) - coolr.tcoolr(i)), coef(k, i + 1),
                  1e-12 * std::fabs(coef(k, i + 1)));
}

TEST_F(RateTable, MolecularRatesAreConstantAboveTenThousandKelvin) {
  const double above[3] = {5.584701947368306e-19, 1.140249787561165e-22, 1.7458221529205073e-23};
  const int first = point_above(1.0e4);
  for (int k = 1; k <= 3; ++k) {
    for (int i = first; i <= 10000; ++i) ASSERT_EQ(coef(k, i), above[k - 1]) << k << " " << i;
    for (int i = first; i < 10000; ++i) ASSERT_EQ(coolr.dratecoef(k, i), 0.0);
    // The spline ends on the constant: the interval across 1e4 K joins them.
    Sides s = sides(k, 1.0e4);
    EXPECT_NEAR(s.left / above[k - 1], 1.0, 1e-4) << k;
  }
}

TEST_F(RateTable, AtomicCoolingUsesTheEightSeventyNinthsGridAndFreeFreeAboveTenThousandKelvin) {
  // The first 39 tabulated values rise by 1 per knot: far from the break the
  // spline is linear in the interval parameter, log10 = -69 + k + t.
  std::vector<double> x(81);
  for (int k = 1; k <= 80; ++k) x[k - 1] = std::pow(10.0, (k - 1) * 8.0 / 79.0);
  x[80] = std::pow(10.0, 8.10126582278481);
  for (int i = 1; coolr.tcoolr(i) < x[19]; i += 37) {
    const double t = coolr.tcoolr(i);
    int k = 1;
    while (!(t < x[k])) ++k;  // x[k-1] <= t < x[k]
    const double tt = (t - x[k - 1]) / (x[k] - x[k - 1]);
    EXPECT_NEAR(std::log10(coef(6, i)), -69.0 + k + tt, 1e-9) << t;
  }
  // Below 1e4 K position 6 is the spline alone; above it the free-free term
  // 1.42e-27 sqrt(T) is added (1.42e-23 at 1e8 K).
  const int first = point_above(1.0e4);
  const double ff_last = 1.42e-27 * std::sqrt(1.0e8);
  EXPECT_DOUBLE_EQ(ff_last, 1.42e-23);
  // log10 of the spline part at 1e8 K lies between the knots' -22.65 and -22.6.
  const double spline_part = coef(6, 10000) - ff_last;
  EXPECT_GT(std::log10(spline_part), -22.66);
  EXPECT_LT(std::log10(spline_part), -22.6);
  // Across 1e4 K the free-free term appears: a jump of 1.42e-25.
  Sides s = sides(6, 1.0e4);
  EXPECT_NEAR((s.right - s.left) / 1.42e-25, 1.0, 0.05);
  EXPECT_GT(first, 1);
}

TEST_F(RateTable, ContinuousJoinsOfThePiecewiseFits) {
  struct Join {
    int k;
    double t, tol;
  };
  // (Positions 2, 3, 20, 39 to 41 and 46 jump at some of their breaks: that
  // is the fits' own, and not tested here.)
  const Join joins[] = {
      {18, 1000.0, 0.02},  {19, 1000.0, 0.02},  {30, 1000.0, 0.02}, {31, 1000.0, 0.02},
      {32, 1000.0, 0.02},  {36, 1000.0, 0.05},  {37, 1000.0, 0.05}, {38, 1000.0, 0.05},
      {27, 194.0, 2e-3},   {27, 3686.0, 2e-3},  {28, 511.0, 2e-3},  {28, 7510.0, 2e-3},
      {29, 2090.0, 2e-3},  {39, 2.0e4, 1e-4},   {40, 2.0e4, 1e-4},  {41, 2.0e4, 1e-4},
      {45, 2000.0, 1e-5},  {47, 2000.0, 1e-5},  {1, 100.0, 0.01},   {36, 1.0e4, 1e-4},
      {37, 1.0e4, 1e-4},   {38, 1.0e4, 1e-4},
  };
  for (const Join& j : joins) {
    Sides s = sides(j.k, j.t);
    EXPECT_NEAR(s.right / s.left, 1.0, j.tol) << "position " << j.k << " at " << j.t << " K";
  }
}

TEST_F(RateTable, ClosedFitsAtTablePoints) {
  // A few fits against their formulas at one table point each.
  const int i = point_above(300.0);
  const double t = coolr.tcoolr(i);
  EXPECT_DOUBLE_EQ(coef(16, i), 2.0 * std::sqrt(t));
  EXPECT_DOUBLE_EQ(coef(17, i), 0.037 * std::pow(t / 10000.0, 0.7));
  EXPECT_DOUBLE_EQ(coef(14, i), 3.8e-33 * std::sqrt(t) * (1.0 - 0.8 * std::exp(-75.0 / t)));
  EXPECT_DOUBLE_EQ(coef(48, i), 2.0 * std::exp(-91.25 / t));
  EXPECT_DOUBLE_EQ(coef(51, i), 2.0 * std::exp(-412.24 / t));
  EXPECT_DOUBLE_EQ(coef(53, i), 0.74 / std::pow(t, 0.068));
  EXPECT_DOUBLE_EQ(coef(54, i), 2.325e-30 * std::pow(t, 0.94));
  EXPECT_DOUBLE_EQ(coef(24, i), 5.12e-10 * std::pow(t, -0.075));
}
