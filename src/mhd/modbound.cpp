// Minimum-image wrapping in the periodic box of block mdbound.  With Euler
// potentials of a uniform external field along one axis, (alpha, beta) =
// (-Bz y, x), (-By x, z) or (-Bx z, y), so a shift of position changes alpha
// by minus the field times the shift along alpha's coordinate and beta by
// the shift along its own coordinate.
#include "mhd/modbound.h"

#include <cmath>

#include "commons/mdbound.h"
#include "commons/mhd.h"
#include "commons/presb.h"

namespace {

// One shift at most; returns the shift applied.
double wrap(double& d, double L) {
  double s = 0.0;
  if (std::abs(d) > 0.5 * L) s = d > 0.0 ? -L : L;
  d += s;
  return s;
}

// Changes of (alpha, beta) for a position shift (sx, sy, sz), by the first
// non-zero external component in the order z, y, x.
void euler_shift(double sx, double sy, double sz, double& da, double& db) {
  da = 0.0;
  db = 0.0;
  if (std::abs(presb.Bextz) > 0.0) {
    db = sx;
    da = -presb.Bextz * sy;
  } else if (std::abs(presb.Bexty) > 0.0) {
    db = sz;
    da = -presb.Bexty * sx;
  } else if (std::abs(presb.Bextx) > 0.0) {
    db = sy;
    da = -presb.Bextx * sz;
  }
}

}  // namespace

void modbound(double& dx, double& dy, double& dz) {
  wrap(dx, mdbound.boxlx);
  wrap(dy, mdbound.boxly);
  wrap(dz, mdbound.boxlz);
}

void modboundeulr(double& dx, double& dy, double& dz, double& dalpha, double& dbeta) {
  const double sx = wrap(dx, mdbound.boxlx);
  const double sy = wrap(dy, mdbound.boxly);
  const double sz = wrap(dz, mdbound.boxlz);
  double da, db;
  euler_shift(sx, sy, sz, da, db);
  dalpha += da;
  dbeta += db;
}

void copybevol(int32_t i, int32_t j, FArray2<double>& Bevol, double sx, double sy, double sz) {
  if (!(varmhd.varmhd == "eulr")) {
    for (int k = 1; k <= 4; ++k) Bevol(k, i) = Bevol(k, j);
    return;
  }
  double da, db;
  euler_shift(sx, sy, sz, da, db);
  Bevol(1, i) = Bevol(1, j) + da;
  Bevol(2, i) = Bevol(2, j) + db;
}
