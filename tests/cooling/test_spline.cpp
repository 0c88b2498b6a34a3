// Cubic splines parametrised per interval: exact where the theory says so,
// and an ordinary natural cubic spline on equally spaced knots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cooling/spline.h"

namespace {

std::vector<double> eval(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& at) {
  // The fill value differs from the 0 expected outside the knots, so a point that spline_eval
  // leaves unwritten shows up as -999 instead of passing for a valid result.
  std::vector<double> out(at.size(), -999.0);
  const int32_t n = static_cast<int32_t>(x.size()), m = static_cast<int32_t>(at.size());
  spline_eval(n, x.data(), y.data(), m, at.data(), out.data());
  return out;
}

// An independent natural cubic spline in x (second-derivative form, Thomas
// algorithm) for equally spaced knots.
double natural_spline(const std::vector<double>& x, const std::vector<double>& y, double v) {
  const int n = static_cast<int>(x.size());
  const double h = x[1] - x[0];
  // m holds the second derivatives at the knots. Its two end entries keep their initial 0, which
  // is the natural end condition; only rows 1 to n - 2 are solved.
  std::vector<double> m(n, 0.0), a(n), b(n), c(n), r(n);
  for (int i = 1; i < n - 1; ++i) {
    a[i] = h / 6.0;
    b[i] = 2.0 * h / 3.0;
    c[i] = h / 6.0;
    r[i] = (y[i + 1] - 2.0 * y[i] + y[i - 1]) / h;
  }
  // Elimination starts at row 2 because row 1's a term multiplies m[0], which is 0.
  for (int i = 2; i < n - 1; ++i) {
    const double f = a[i] / b[i - 1];
    b[i] -= f * c[i - 1];
    r[i] -= f * r[i - 1];
  }
  for (int i = n - 2; i >= 1; --i) m[i] = (r[i] - (i + 1 < n - 1 ? c[i] * m[i + 1] : 0.0)) / b[i];
  // A value equal to an interior knot takes the interval starting there. The bound n - 2 keeps the
  // last knot in the last interval, so x[i + 1] stays in range.
  int i = 0;
  while (!(v < x[i + 1]) && i < n - 2) ++i;
  const double A = (x[i + 1] - v) / h, B = (v - x[i]) / h;
  return A * y[i] + B * y[i + 1] + ((A * A * A - A) * m[i] + (B * B * B - B) * m[i + 1]) * h * h / 6.0;
}

}  // namespace

TEST(Spline, KnotsAreReproducedAndOutsideIsExactlyZero) {
  const std::vector<double> x = {0.5, 0.7, 1.6, 2.0, 3.5, 10.0};
  const std::vector<double> y = {1.0, -2.0, 0.25, 4.0, 3.0, -1.5};
  auto v = eval(x, y, x);
  // Exact equality covers both end knots too, so the range of evaluation is closed: 0.5 and 10.0
  // give their y, not the 0 of outside points.
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(v[k], y[k]) << k;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto o = eval(x, y, {0.4999999, 10.0000001, -1e300, 1e300, nan});
  EXPECT_EQ(o[0], 0.0);
  EXPECT_EQ(o[1], 0.0);
  EXPECT_EQ(o[2], 0.0);
  EXPECT_EQ(o[3], 0.0);
  EXPECT_TRUE(std::isnan(o[4]));

  // No evaluation point: the output is left alone.
  double untouched = 7.0;
  const int32_t n = 6, m = 0;
  spline_eval(n, x.data(), y.data(), m, x.data(), &untouched);
  EXPECT_EQ(untouched, 7.0);
}

TEST(Spline, TwoKnotsGiveTheStraightLine) {
  const int32_t n = 2;
  const double y[2] = {1.0, 4.0};
  double d[2], c[4];
  spline_derivatives(n, y, d);
  spline_coefficients(n, y, c);
  // Slopes are per interval, not per unit of x: 4 - 1 = 3, and no x is passed to either routine.
  EXPECT_EQ(d[0], 3.0);
  EXPECT_EQ(d[1], 3.0);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 3.0);
  EXPECT_EQ(c[2], 0.0);
  EXPECT_EQ(c[3], 0.0);
  auto v = eval({2.0, 6.0}, {1.0, 4.0}, {3.0, 5.0});
  // x = 3 lies at t = (3 - 2) / 4 = 0.25, giving 1 + 3 * 0.25 = 1.75.
  EXPECT_DOUBLE_EQ(v[0], 1.75);
  EXPECT_DOUBLE_EQ(v[1], 3.25);
}

TEST(Spline, TDerivativesAreContinuousAndAgreeBetweenTheRoutines) {
  const std::vector<double> y = {0.0, 1.0, -1.0, 2.0, 2.5, 0.0, -3.0, 1.0};
  const int32_t n = static_cast<int32_t>(y.size());
  // Each of the n - 1 intervals has four coefficients, with c[4 * i + k] multiplying t to the
  // power k.
  std::vector<double> d(n), c(4 * (n - 1));
  spline_derivatives(n, y.data(), d.data());
  spline_coefficients(n, y.data(), c.data());
  for (int i = 0; i < n - 1; ++i) {
    const double* ci = &c[4 * i];
    EXPECT_EQ(ci[0], y[i]);
    EXPECT_EQ(ci[1], d[i]);
    EXPECT_NEAR(ci[0] + ci[1] + ci[2] + ci[3], y[i + 1], 1e-14);              // value at t = 1
    EXPECT_NEAR(ci[1] + 2 * ci[2] + 3 * ci[3], d[i + 1], 1e-13);              // slope at t = 1
    // The last interval has no successor to compare with; its end curvature is checked after the
    // loop.
    if (i + 1 < n - 1) {
      EXPECT_NEAR(2 * ci[2] + 6 * ci[3], 2 * c[4 * (i + 1) + 2], 1e-12);  // curvature
    }
  }
  // Natural ends: no curvature in t at the first and last knot.
  EXPECT_NEAR(c[2], 0.0, 1e-13);
  EXPECT_NEAR(2 * c[4 * (n - 2) + 2] + 6 * c[4 * (n - 2) + 3], 0.0, 1e-12);
}

TEST(Spline, DataLinearInTheKnotIndexIsInterpolatedLinearlyEvenUnequallySpaced) {
  const std::vector<double> x = {1.0, 1.5, 4.0, 4.1, 9.0, 20.0, 21.0};
  std::vector<double> y;
  for (int i = 1; i <= 7; ++i) y.push_back(-68.0 + 1.0 * i);
  std::vector<double> d(7), c(24);
  const int32_t n = 7;
  spline_derivatives(n, y.data(), d.data());
  spline_coefficients(n, y.data(), c.data());
  // The slope in t is 1 everywhere, although the slope in x changes from 1 / 0.5 = 2 in the first
  // interval to 1 / 2.5 = 0.4 in the second.
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(d[i], 1.0, 1e-14);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(c[4 * i + 2], 0.0, 1e-13);
    EXPECT_NEAR(c[4 * i + 3], 0.0, 1e-13);
  }
  std::vector<double> at, want;
  for (int i = 0; i < 6; ++i)
    for (double t : {0.1, 0.37, 0.5, 0.93}) {
      at.push_back(x[i] + t * (x[i + 1] - x[i]));
      want.push_back(y[i] + t);
    }
  auto v = eval(x, y, at);
  for (std::size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(v[k], want[k], 1e-12) << at[k];
}

TEST(Spline, EquallySpacedKnotsGiveTheNaturalCubicSplineInX) {
  std::vector<double> x, y;
  for (int i = 0; i < 11; ++i) {
    const double xi = 2.0 + 0.25 * i;
    x.push_back(xi);
    y.push_back(xi * xi * xi - 3.0 * xi + std::sin(3.0 * xi));
  }
  std::vector<double> at;
  for (double v = 2.0; v < 4.5; v += 0.0173) at.push_back(v);
  auto s = eval(x, y, at);
  // With equal spacing t is x scaled by one constant, so continuity in t and in x are the same
  // condition and both splines must coincide.
  for (std::size_t k = 0; k < at.size(); ++k)
    EXPECT_NEAR(s[k], natural_spline(x, y, at[k]), 1e-13 * (1.0 + std::fabs(s[k]))) << at[k];
}

TEST(Spline, CubicDataIsReproducedFarFromTheEndsWithTheErrorFallingByTwoMinusRootThree) {
  // The interior rows are exact for a cubic, so the knot-derivative errors
  // come only from the natural ends and decay by 2 - sqrt(3) per knot.
  const int32_t n = 41;
  std::vector<double> y(n), d(n);
  auto f = [](double s) { return 0.01 * s * s * s - 0.3 * s * s + s; };  // s: the knot index
  auto fp = [](double s) { return 0.03 * s * s - 0.6 * s + 1.0; };
  for (int i = 0; i < n; ++i) y[i] = f(i);
  spline_derivatives(n, y.data(), d.data());
  const double rho = 2.0 - std::sqrt(3.0);
  // Knots near the left end are used because the error there is still far above rounding, while
  // the right end's share is negligible. The errors alternate in sign, hence the absolute value of
  // the ratio.
  for (int i = 1; i < 8; ++i) {
    const double e0 = d[i] - fp(i), e1 = d[i + 1] - fp(i + 1);
    EXPECT_NEAR(std::fabs(e1 / e0), rho, 1e-4) << i;
  }
  // These knots are at least 17 away from either end, where rho to the 17th is about 2e-10.
  for (int i = 17; i <= 23; ++i) EXPECT_NEAR(d[i], fp(i), 1e-9) << i;
  // Between the knots in the middle the curve is the cubic.
  std::vector<double> x(n);
  // Unit spacing makes x equal the knot index, so f can be compared directly at the evaluation
  // points.
  for (int i = 0; i < n; ++i) x[i] = i;
  auto v = eval(x, y, {19.3, 20.0, 20.71});
  EXPECT_NEAR(v[0], f(19.3), 1e-9);
  EXPECT_NEAR(v[1], f(20.0), 1e-12);
  EXPECT_NEAR(v[2], f(20.71), 1e-9);
}
