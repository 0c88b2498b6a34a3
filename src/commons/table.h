// Block table: the M4 cubic-spline kernel and its softened-gravity companions
// tabulated on q^2 = r^2/h^2 = i * dq2tab, i = 0..40000 (q from 0 to 2).
// Pair loops read them by linear interpolation in q^2 (see prepare/kernel.h).
#pragma once
#include "commons/farray.h"

struct table_t {
  FArray1<double> wtab{40001, 0};   // w(q), the kernel shape
  FArray1<double> gwtab{40001, 0};  // dw/dq
  FArray1<double> fmtab{40001, 0};  // enclosed-mass fraction within q h
  FArray1<double> fptab{40001, 0};  // softened pair potential * h / m, without its 1/q term
  FArray1<double> dptab{40001, 0};  // phi + q dphi/dq of the full softened potential
  double dq2tab = 0.0;              // q^2 step, 1e-4
  double rdq2tab = 0.0;             // its inverse, 1e4
};
inline table_t table;
