// Images at the edges of a gas disc around a central star: the disc section
// of a planet run (boundary code 100), seen from the frame turning at unit
// angular speed, and the outer edge of a whole disc (codes 102, 103).  The
// images move on circular orbits at their own radius, so that the gas beyond
// an edge looks like undisturbed disc.
#include <cmath>

#include "commons/diskbd.h"
#include "commons/kerne.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/xforce.h"
#include "integrate/ghost_builders.h"
#include "integrate/ghost_store.h"

namespace {

// Orbital speed of the disc at radius s: the star mass over the square root
// of the radius (equal to the Keplerian speed for a unit star mass).
inline double vk(double s) { return xforce.xmass / std::sqrt(s); }

}  // namespace

void ghostp100(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
               FArray2<double>*) {
  ghost.nghost = 0;
  const double rin = 1.0 - planet2.radvar, rout = 1.0 + planet2.radvar;
  const double phirange = planet2.phirange;
  diskbd.rmind = rin;
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  int64_t ninner = 0;
  for (int32_t i = 1; i <= npart; ++i) {
    ghost.hasghost(i) = 0;
    if (phase.iphase(i) != 0) continue;
    const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i), h = xyzmh(5, i);
    const double r2 = x * x + y * y + z * z;
    // A particle at the star has no direction: no image.
    if (!(r2 > 0.0)) continue;
    const double r = std::sqrt(r2);
    const double phi = std::atan2(y, x);
    const double reach = kerne.wsupport * h;

    // An image at radius rp along the particle's own azimuth, moving on the
    // circular orbit of that radius as seen from the turning frame.
    auto radial_image = [&](double rp) {
      const double xp = x * rp / r, yp = y * rp / r, v = vk(rp);
      store.add(i, xp, yp, z, yp - v * std::sin(phi), v * std::cos(phi) - xp, 0.0, 0);
    };
    // An image at the particle's radius and azimuth psi.
    auto azimuthal_image = [&](double psi) {
      const double xp = r * std::cos(psi), yp = r * std::sin(psi), v = vk(r);
      store.add(i, xp, yp, z, yp - v * std::sin(psi), v * std::cos(psi) - xp, 0.0, 0);
    };

    // Outer edge (a mirrored radius that is not positive has no orbit).
    const double ro = rout - reach;
    if (r2 > ro * ro && 2.0 * rout - r > 0.0) radial_image(2.0 * rout - r);
    // Inner edge.
    if (rin > 0.0) {
      const double ri = rin + reach;
      if (r2 < ri * ri && 2.0 * rin - r > 0.0) {
        radial_image(2.0 * rin - r);
        ++ninner;
      }
    }
    // Azimuthal edges at plus and minus phirange.
    if (phi > phirange - reach / r) {
      azimuthal_image(2.0 * phirange - phi);
      ++ninner;
    }
    if (phi < reach / r - phirange) {
      azimuthal_image(-(phi + 2.0 * phirange));
      ++ninner;
    }
  }
  ghostbuild::finish_pass(store, "ghostp100", ninner);
}

void ghostp102(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
               FArray2<double>*) {
  ghost.nghost = 0;
  const double rcyl = rbnd.rcyl;
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  for (int32_t i = 1; i <= npart; ++i) {
    ghost.hasghost(i) = 0;
    if (phase.iphase(i) != 0) continue;
    const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i), h = xyzmh(5, i);
    const double r2 = x * x + y * y + z * z;
    if (!(r2 > 0.0)) continue;
    const double r = std::sqrt(r2);
    const double lo = rcyl - kerne.wsupport * h;
    const double rp = 2.0 * rcyl - r;
    if (r2 > lo * lo && rp > 0.0) {
      const double phi = std::atan2(y, x), v = vk(rp);
      // Circular velocity of the non-rotating frame.
      store.add(i, x * rp / r, y * rp / r, z, -v * std::sin(phi), v * std::cos(phi), 0.0, 0);
    }
  }
  ghostbuild::finish_pass(store, "ghostp102");
}
