// The smoothing kernel: table set-up and the look-up every pair loop uses.
//
// ktable fills blocks table and kerne once per command.  A pair loop with
// q2 = r^2/h^2 below wsupport^2 takes one KernelIndex for the pair and reads
// any of the five tables through it, linearly in q2:
//   KernelIndex k = kernel_index(q2);
//   double w = kernel_value(table.wtab, k), fm = kernel_value(table.fmtab, k);
#pragma once
#include <cstdint>

#include "commons/kerne.h"
#include "commons/table.h"

// Writes the banner " SPH Kernel : M4 cubic " on the print unit, sets kerne
// and fills table.  Needs physcon.pi.
void ktable();

struct KernelIndex {
  int32_t i;  // entry at or below q2
  int32_t j;  // next entry, held at 40000
  double d;   // fraction of the step between them
};

// Index and fraction of q2 (0 <= q2; callers test q2 < wsupport^2 first).
// q2 at 4 or above (a caller that did not test) stays on entry 40000.
inline KernelIndex kernel_index(double q2) {
  KernelIndex k;
  double x = q2 * table.rdq2tab;
  k.i = x < 40000.0 ? static_cast<int32_t>(x) : 40000;
  k.j = k.i < 40000 ? k.i + 1 : 40000;
  k.d = (q2 - k.i * table.dq2tab) * table.rdq2tab;
  return k;
}

inline double kernel_value(const FArray1<double>& t, const KernelIndex& k) {
  const double* p = t.data();  // table arrays start at entry 0
  return p[k.i] + k.d * (p[k.j] - p[k.i]);
}
