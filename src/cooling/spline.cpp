#include "cooling/spline.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The tridiagonal system of the knot derivatives (rows 2 D1 + D2, D(i-1) +
// 4 D(i) + D(i+1), D(n-1) + 2 D(n); right-hand sides three times the value
// differences) solved by forward elimination without pivoting and back
// substitution, as a dense solve would do it: the matrix is strictly
// diagonally dominant.  Only the three bands are kept; the entries outside
// them are zero and stay zero through the elimination.
void knot_derivatives(int32_t n, const double* y, double* dv) {
  std::vector<double> lower(n), diag(n), upper(n), r(n);
  diag[0] = 2.0;
  upper[0] = 1.0;
  r[0] = 3.0 * (y[1] - y[0]);
  for (int32_t i = 1; i < n - 1; ++i) {
    lower[i] = 1.0;
    diag[i] = 4.0;
    upper[i] = 1.0;
    r[i] = 3.0 * (y[i + 1] - y[i - 1]);
  }
  lower[n - 1] = 1.0;
  diag[n - 1] = 2.0;
  upper[n - 1] = 0.0;
  r[n - 1] = 3.0 * (y[n - 1] - y[n - 2]);

  for (int32_t k = 0; k < n - 1; ++k) {
    const double f = lower[k + 1] / diag[k];
    lower[k + 1] -= f * diag[k];
    diag[k + 1] -= f * upper[k];
    r[k + 1] -= f * r[k];
  }
  dv[n - 1] = r[n - 1] / diag[n - 1];
  for (int32_t i = n - 2; i >= 0; --i) dv[i] = (r[i] - upper[i] * dv[i + 1]) / diag[i];
}

// The four coefficients of one interval from its end values and t-derivatives:
// the cubic takes y0 at t = 0 and y1 at t = 1 with slopes d0 and d1.
inline void interval_coefficients(double y0, double y1, double d0, double d1, double* c) {
  c[0] = y0;
  c[1] = d0;
  c[2] = 3.0 * (y1 - y0) - 2.0 * d0 - d1;
  c[3] = 2.0 * (y0 - y1) + d0 + d1;
}

}  // namespace

void spline_derivatives(const int32_t& n, const double* y, double* d) { knot_derivatives(n, y, d); }

void spline_coefficients(const int32_t& n, const double* y, double* coef) {
  std::vector<double> dv(n);
  knot_derivatives(n, y, dv.data());
  for (int32_t i = 0; i < n - 1; ++i) interval_coefficients(y[i], y[i + 1], dv[i], dv[i + 1], coef + 4 * i);
}

void spline_eval(const int32_t& n, const double* x, const double* y, const int32_t& m, const double* xnew,
                 double* ynew) {
  if (m <= 0) return;
  std::vector<double> dv(n), coef(4 * static_cast<std::size_t>(n - 1));
  knot_derivatives(n, y, dv.data());
  for (int32_t i = 0; i < n - 1; ++i) interval_coefficients(y[i], y[i + 1], dv[i], dv[i + 1], &coef[4 * i]);

  for (int32_t k = 0; k < m; ++k) {
    const double v = xnew[k];
    if (std::isnan(v)) {
      // No interval holds a point that is not a number.
      ynew[k] = std::numeric_limits<double>::quiet_NaN();
    } else if (v < x[0] || v > x[n - 1]) {
      ynew[k] = 0.0;
    } else if (v == x[n - 1]) {
      ynew[k] = y[n - 1];
    } else {
      // Every point searches the intervals afresh from the first.
      int32_t i = 0;
      while (!(x[i] <= v && v < x[i + 1])) ++i;
      const double t = (v - x[i]) / (x[i + 1] - x[i]);
      const double* c = &coef[4 * i];
      ynew[k] = ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    }
  }
}
