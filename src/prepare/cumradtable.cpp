// Inverse cumulative radial distribution of the particles of a disc section.
#include "prepare/cumradtable.h"

#include <cmath>
#include <vector>

#include "commons/cumradtab.h"
#include "commons/planet2.h"
#include "base/error.h"

namespace {

// Antiderivative of the radial particle density 0.375 r^1.5 (r-1)(7/3-r)
// inside the orbit (r < 1).
double cumf(double r) {
  const double r25 = std::sqrt(r) * r * r;
  return 0.375 * std::pow(r, 4.5) / 4.5 - 0.5 * std::pow(r, 3.5) / 3.5 - 0.75 * std::pow(r, 3.5) / 3.5 +
         0.5 * r25 / 2.5 + 0.375 * r25 / 2.5;
}

}  // namespace

void cumradtable() {
  const double radvar = planet2.radvar;
  // The disc spans 1 - radvar .. 1 + radvar; outside 0 < radvar < 1 the inner
  // edge is not a positive radius (or the disc is empty).
  if (!(radvar > 0.0 && radvar < 1.0)) fail("ERROR - radvar outside (0,1) in cumradtable ", {radvar});
  std::vector<double> c(10001), rk(10001);
  const double f0 = cumf(1.0 - radvar);
  for (int k = 0; k <= 10000; ++k) {
    rk[k] = (k - 5000) * radvar / 5000.0 + 1.0;
    if (rk[k] < 1.0)
      c[k] = cumf(rk[k]) - f0;
    else
      c[k] = c[4999] + 0.0761904761904762 - cumf(rk[k]);
  }
  for (int k = 0; k <= 9999; ++k) c[k] = c[k] / c[10000];
  c[10000] = 1.0;
  int k = 1;  // the fractions increase with n, so the search goes on from the last k
  for (int n = 0; n <= 10000; ++n) {
    const double f = n / 10001.0;
    while (k < 10000 && !(c[k] > f)) ++k;
    cumradtab.cumradtab(n) = rk[k - 1] + (f - c[k - 1]) / (c[k] - c[k - 1]) * (rk[k] - rk[k - 1]);
  }
}
