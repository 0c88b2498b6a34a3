// Mirror images in curved reflective walls: the cylinder with its inner wall
// and flat ends (boundary code 2) and the sphere (codes 3, 8, 90..99).
#include <cmath>

#include "commons/crpart.h"
#include "commons/diskbd.h"
#include "commons/kerne.h"
#include "commons/mpi.h"
#include "commons/rbnd.h"
#include "integrate/ghost_builders.h"
#include "integrate/ghost_store.h"

namespace {

// The velocity mirrored in a wall of the cylinder whose outward radial unit
// vector in the x-y plane is (ex, ey): the radial part is reversed, the
// azimuthal part and vz are kept.
inline void mirror_radial(double vx, double vy, double ex, double ey, double& ux, double& uy) {
  const double vr = vx * ex + vy * ey;
  ux = vx - 2.0 * vr * ex;
  uy = vy - 2.0 * vr * ey;
}

}  // namespace

void ghostp2(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
             FArray2<double>*) {
  ghost.nghost = 0;
  const double rcyl = rbnd.rcyl, rmind = diskbd.rmind;
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  int64_t ninner = 0;
  for (int32_t i = 1; i <= npart; ++i) {
    ghost.hasghost(i) = 0;
    if (phase.iphase(i) != 0) continue;
    const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i), h = xyzmh(5, i);
    const double vx = vxyzu(1, i), vy = vxyzu(2, i), vz = vxyzu(3, i);
    const double reach = kerne.wsupport * h;
    const double delta = 0.001 * h;
    const double r2 = x * x + y * y;
    // A particle on the axis has no radial direction and gets no wall image.
    const bool radial = r2 > 0.0;
    const double r = std::sqrt(r2);
    const double ex = radial ? x / r : 0.0, ey = radial ? y / r : 0.0;

    // Outer wall; a cylinder narrower than the kernel images every particle.
    const double lo = rcyl - reach, hi = rcyl - delta;
    if (radial && ((lo * lo < r2 && r2 < hi * hi) || rcyl < reach)) {
      const double s = (2.0 * rcyl - r) / r;
      double ux, uy;
      mirror_radial(vx, vy, ex, ey, ux, uy);
      store.add(i, x * s, y * s, z, ux, uy, vz, 0);
    }
    // Inner wall.
    if (rmind != 0.0) {
      const double a = rmind + delta, b = rmind + reach;
      if (radial && a * a < r2 && r2 < b * b && rmind > reach) {
        const double s = (2.0 * rmind - r) / r;
        double ux, uy;
        mirror_radial(vx, vy, ex, ey, ux, uy);
        store.add(i, x * s, y * s, z, ux, uy, vz, 0);
        ++ninner;
      }
    }
    // Flat ends.
    const double dlo = z - rbnd.zmin;
    if (delta < dlo && dlo < reach) store.add(i, x, y, 2.0 * rbnd.zmin - z, vx, vy, -vz, 0);
    const double dhi = rbnd.zmax - z;
    if (delta < dhi && dhi < reach) store.add(i, x, y, 2.0 * rbnd.zmax - z, vx, vy, -vz, 0);
  }
  ghostbuild::finish_pass(store, "ghostp2", ninner);
}

void ghostp3(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
             FArray2<double>*) {
  ghost.nghost = 0;
  crpart.ninshell = 0;
  const double rmax = rbnd.rmax, rshell2 = crpart.Rshell * crpart.Rshell;
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  for (int32_t i = 1; i <= npart; ++i) {
    ghost.hasghost(i) = 0;
    if (phase.iphase(i) != 0) continue;
    const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i), h = xyzmh(5, i);
    // The small constant keeps the radius of a particle at the centre above 0.
    const double r2 = x * x + y * y + z * z + 1e-20;
    if (r2 > rshell2) ++crpart.ninshell;
    const double lo = rmax - kerne.wsupport * h, hi = rmax - 0.001 * h;
    if (lo * lo < r2 && r2 < hi * hi) {
      const double r = std::sqrt(r2);
      const double nx = x / r, ny = y / r, nz = z / r;
      const double vx = vxyzu(1, i), vy = vxyzu(2, i), vz = vxyzu(3, i);
      const double vn = vx * nx + vy * ny + vz * nz;
      const double s = 2.0 * rmax - r;
      // Mirrored in the tangent plane: the radial part is reversed.
      store.add(i, nx * s, ny * s, nz * s, vx - 2.0 * vn * nx, vy - 2.0 * vn * ny,
                vz - 2.0 * vn * nz, 0);
    }
  }
  const int64_t needed = store.finish();
  if (mpi.iproc == 0) fio::write_free(logun.iuprint, {"nghost ", ghost.nghost});
  ghostbuild::check_capacity("ghostp3", needed);
}
