// Kernel tables of the M4 cubic spline and of its softened gravity.
#include <cmath>

#include "commons/debug.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/table.h"
#include "io/fio.h"
#include "prepare/kernel.h"

void ktable() {
  if (debug.debugmode == "all") fio::write(logun.iuprint, "(' entry subroutine ktable')");
  fio::write(logun.iuprint, "(' SPH Kernel : M4 cubic ')");

  kerne.wnorm = 1.0 / physcon.pi;
  kerne.wsupport = 2.0;
  kerne.wpart1 = 1.0;
  kerne.wpart2 = 2.0;
  kerne.wself = 1.0;
  kerne.wpotc1 = 1.0 / 15.0;
  kerne.wpotc2 = 0.0;
  kerne.wnormdust = 10.0 / (9.0 * physcon.pi);

  // The coefficients are the decimal constants of the tables as stored, not
  // exact fractions (so the enclosed mass at q = 2 is 1.00000000037).
  for (int i = 0; i <= 40000; ++i) {
    const double q2 = static_cast<double>(i) * 1.0e-4;
    const double q = std::sqrt(q2);
    const double q3 = q2 * q, q4 = q2 * q2, q5 = q4 * q, q6 = q3 * q3;
    if (i <= 10000) {
      table.wtab(i) = 1.0 - 1.5 * q2 + 0.75 * q3;
      table.gwtab(i) = -3.0 * q + 2.25 * q2;
      table.fmtab(i) = 1.3333333333 * q3 - 1.2 * q5 + 0.5 * q6;
      table.fptab(i) = 0.66666666666 * q2 - 0.3 * q4 + 0.1 * q5 - 1.4;
      table.dptab(i) = -1.4 + 2.0 * q2 - 1.5 * q4 + 0.6 * q5;
    } else {
      const double t = 2.0 - q;
      table.wtab(i) = 0.25 * t * t * t;
      table.gwtab(i) = -3.0 + 3.0 * q - 0.75 * q2;
      table.fmtab(i) = 2.66666666666 * q3 - 3.0 * q4 + 1.2 * q5 - 0.16666666666 * q6 - 0.0666666666666;
      table.fptab(i) = 1.3333333333 * q2 - q3 + 0.3 * q4 - 0.033333333333 * q5 - 1.6;
      table.dptab(i) = -1.6 + 4.0 * q2 - 4.0 * q3 + 1.5 * q4 - 0.2 * q5;
    }
  }
  table.dq2tab = 1.0e-4;
  table.rdq2tab = 10000.0;
}
