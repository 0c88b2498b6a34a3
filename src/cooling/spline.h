// Cubic splines through a short table of values, parametrised per interval:
// on interval i (between knots i and i + 1) the curve is a cubic in
// t = (x - x(i)) / (x(i+1) - x(i)), which runs from 0 to 1 on every interval
// whatever its width.  The knot derivatives are derivatives in t, from the
// natural end conditions of equally spaced knots of spacing 1, so they depend
// on the values alone.  Arrays are passed by their first element: y[0] is the
// value at the first knot.  The routines keep no state.
#pragma once
#include <cstdint>

// D[0..n-1]: the t-derivatives of the spline at the n knots (n >= 2).
void spline_derivatives(const int32_t& n, const double* y, double* d);

// coef[4*(i-1) .. 4*(i-1)+3]: the coefficients a, b, c, d of interval
// i = 1..n-1, the spline there being a + b t + c t^2 + d t^3.
void spline_coefficients(const int32_t& n, const double* y, double* coef);

// Fits the spline through (x[k], y[k]), k = 0..n-1 (x strictly increasing),
// and writes its value at xnew[j] into ynew[j] for j = 0..m-1: exactly 0 below
// the first or above the last knot, the last value at the last knot, NaN at a
// point that is not a number.  m <= 0 writes nothing.
void spline_eval(const int32_t& n, const double* x, const double* y, const int32_t& m, const double* xnew,
                 double* ynew);
