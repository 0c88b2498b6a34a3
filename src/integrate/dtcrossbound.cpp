// The time a particle needs to reach the wall of the torus or of the
// cylinder of the external-force geometries.  Nothing in the program calls
// it; it sits in its own file so that the torus geometry it uses is linked
// only where it is called.
#include <cmath>

#include "commons/rbnd.h"
#include "commons/typef.h"
#include "integrate/ghost_builders.h"
#include "io/fio.h"
#include "mhd/torus.h"

double dtcrossbound(double x, double y, double z, double vx, double vy, double vz, double ax,
                    double ay, double az, double dt) {
  double t = dt;
  double an = 0.0, vn = 0.0, s = 0.0;
  bool wall = false;
  if (typef.iexf == 9) {  // torus of centre-line radius 1 and tube radius 0.2
    double nR, nzt, cphi, sphi, R, rinv, d, d2, dinv;
    get_torus_factors(x, y, z, nR, nzt, cphi, sphi, R, rinv, d, d2, dinv);
    const double nx = nR * cphi, ny = nR * sphi;
    an = ax * nx + ay * ny + az * nzt;
    vn = vx * nx + vy * ny + vz * nzt;
    s = 0.2 - d;
    wall = true;
  } else if (typef.iexf == 10) {  // cylinder of radius rcyl
    const double R = std::sqrt(x * x + y * y);
    const double nx = R > 1e-20 ? x / R : 0.0, ny = R > 1e-20 ? y / R : 0.0;
    an = ax * nx + ay * ny;
    vn = vx * nx + vy * ny;
    s = rbnd.rcyl - R;
    wall = true;
  }
  if (wall) {
    if (an > 0.0)
      t = 0.5 * (std::sqrt(vn * vn + 2.0 * an * s) - vn) / (an + 1e-20);
    else if (vn > 0.0)
      t = 0.5 * s / (vn + 1e-20);
  }
  if (t < dt) fio::write_free(6, {t, dt, vn, s});
  return t;
}
