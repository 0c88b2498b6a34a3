/*
 * Disc positions are drawn by inverting cumulative radial distributions, with a uniform azimuth
 * and a Gaussian height, and drawn again when they fail a geometric test. cyldis sets the particle
 * count first, then hands the slots after the point masses to one of two samplers, which write
 * into the shared particle arrays. Point masses, or the potential planet's settings, must be in
 * place beforehand, since the rejection tests read them. All draws share one random stream, so
 * their order decides the resulting disc.
 */
#include "planets/cyldis.h"

#include <cmath>
#include <string>

#include "commons/cumradtab.h"
#include "commons/diskbd.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "base/random.h"

namespace {

[[noreturn]] void no_position(const std::string& geometry) {
  fail("ERROR - cyldis: no particle position of the " + geometry + " passes its tests after",
       {max_placement_draws, "draws"});
}

double dist2(double x, double y, double z, double px, double py, double pz) {
  return (x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz);
}

// True when (x, y, z) lies clear of every point mass (2.1 times its radius
// times its radius factor), or clear of a potential planet in the frame
// rotating with it.
bool clear_of_planets(double x, double y, double z) {
  if (ptmass.nptmass >= 1) {
    for (int32_t l = 1; l <= ptmass.nptmass; ++l) {
      const int32_t j = ptmass.listpm(l);
      const double lim = 2.1 * part.xyzmh(5, j) * planet2.rplanet(l);
      // The negated comparison also rejects a NaN distance, and a point exactly on the limit
      // counts as too close.
      if (!(dist2(x, y, z, part.xyzmh(1, j), part.xyzmh(2, j), part.xyzmh(3, j)) > lim * lim)) return false;
    }
    return true;
  }
  // Reached only without point masses, so the potential planet is never tested beside them.
  if ((typef.ibound == 102 || typef.ibound == 103) && typef.irotpot == 1) {
    const double lim = 2.1 * planet2.planetradius * planet2.rplanet(1);
    return dist2(x, y, z, pxpy.rorbit_orig, 0, 0) > lim * lim;
  }
  return true;
}

// Draws r^1.5 uniformly, which makes the surface density fall as r^-0.5. With radvar = 0.2 the
// bounds are 0.716 and 1.315, and a draw of 0.5 gives r = 1.010.
void section(int32_t first, int32_t last) {
  const double rv = planet2.radvar;
  const double lo = std::pow(1.0 - rv, 1.5), hi = std::pow(1.0 + rv, 1.5);
  const bool exclude = typef.iexf == 7 && typef.ibound == 100;
  const double lim = 2.1 * planet2.planetradius * planet2.rplanet(1);
  for (int32_t i = first; i <= last; ++i) {
    double x, y, z;
    for (int64_t draws = 1;; ++draws) {
      if (draws > max_placement_draws) no_position("disc section");
      const double r = std::pow(ran1(1) * (hi - lo) + lo, 2.0 / 3.0);
      const double phi = (ran1(1) - 0.5) * 2.0 * planet2.phirange;
      x = r * std::cos(phi);
      y = r * std::sin(phi);
      z = r * planet2.HoverR * gasdev(1);
      if (!exclude) break;
      const double rs = std::sqrt(x * x + y * y + z * z);
      // The height can carry a point outside the spherical shell although r is in range: r = 1.19
      // and z = 0.2 give rs = 1.207, beyond 1.2.
      if (rs > 1.0 + rv || rs < 1.0 - rv) continue;
      if (std::sqrt(dist2(x, y, z, 1, 0, 0)) <= lim) continue;
      break;
    }
    part.xyzmh(1, i) = x;
    part.xyzmh(2, i) = y;
    part.xyzmh(3, i) = z;
  }
  // Real division: a section of fewer than 50 particles still gets a
  // finite smoothing length.
  const double n = static_cast<double>(part.npart - ptmass.nptmass);
  // Half the edge of a cube holding 50 particles at the mean density of a sector of full height 2
  // HoverR. HoverR = 0.05, radvar = 0.2, phirange = 0.5 and n = 50000 give h = 0.017.
  const double h = 0.5 * std::cbrt(planet2.HoverR * ((1 + rv) * (1 + rv) - (1 - rv) * (1 - rv)) * 2.0 *
                                   physcon.pi / (physcon.pi / planet2.phirange) / (n / 50.0));
  for (int32_t i = first; i <= last; ++i) part.xyzmh(5, i) = h;
}

// For a surface density going as r^sdprof the mass within r grows as r^p, so u is uniform in r^p.
void whole(int32_t first, int32_t last) {
  const double p = planet2.sdprof + 2.0;
  const double rin = diskbd.rmind, rout = rbnd.rcyl;
  for (int32_t i = first; i <= last; ++i) {
    double x, y, z;
    for (int64_t draws = 1;; ++draws) {
      if (draws > max_placement_draws) no_position("whole disc");
      const double u = ran1(1);
      // At p = 0 (sdprof = -2) the power law has no inverse and the mass grows as log r, so the
      // radius is drawn uniformly in log r.
      const double r = std::abs(p) >= 1e-20 ? std::pow(std::pow(rin, p) + u * (std::pow(rout, p) - std::pow(rin, p)), 1.0 / p)
                                            : std::exp(std::log(rin) + u * (std::log(rout) - std::log(rin)));
      const double phi = (ran1(1) - 0.5) * 2.0 * physcon.pi;
      x = r * std::cos(phi);
      y = r * std::sin(phi);
      const double g = gasdev(1);
      // With tprof = -1 the exponent is 1 and both branches agree.
      z = planetl.ltprof ? planet2.HoverR * std::pow(r, (planet2.tprof + 1.0) / 2.0 + 1.0) * g : r * planet2.HoverR * g;
      if (clear_of_planets(x, y, z)) break;
    }
    part.xyzmh(1, i) = x;
    part.xyzmh(2, i) = y;
    part.xyzmh(3, i) = z;
    part.xyzmh(5, i) = 0.1;
  }
}

}  // namespace

void cyldis(int32_t igeom, int32_t npartwanted) {
  if (igeom != 9 && igeom != 10) {
    fio::write_line(6, " NOT IMPLEMENTED");
    fail("ERROR - cyldis: no disc distribution for geometry", {igeom});
  }
  const int32_t first = ptmass.nptmass + 1;
  // Must precede the samplers: section divides by npart - nptmass to get h.
  part.npart = ptmass.nptmass + npartwanted;
  if (igeom == 9)
    section(first, part.npart);
  else
    whole(first, part.npart);
  for (int32_t i = first; i <= part.npart; ++i) sort.sortkey(i) = 1.0;
}

// Inverts the table linearly within one of 10000 equal bins, reading entries 0 to 10000. For u =
// 0.25005, k is 2501 and the result lies halfway between t(2500) and t(2501).
double findradius() {
  const double u = ran1(1);
  int32_t k = static_cast<int32_t>(std::floor(10000.0 * u)) + 1;
  // A draw of exactly 1 would give bin 10001; clamped, it returns t(10000).
  if (k > 9999) k = 10000;
  const auto& t = cumradtab.cumradtab;
  return t(k - 1) + (u - (k - 1) / 10000.0) * 10000.0 * (t(k) - t(k - 1));
}

// Turns the point by minus the planet's azimuth, so the planet lies on the x axis at rp, before
// taking phi. The point must differ from the planet, as theta divides by r.
void sphericalpos(double x, double y, double z, double& r, double& phi, double& theta) {
  r = std::sqrt(dist2(x, y, z, pxpy.px, pxpy.py, pxpy.pz));
  const double phip = std::atan2(pxpy.py, pxpy.px);
  const double rp = std::sqrt(pxpy.px * pxpy.px + pxpy.py * pxpy.py);
  const double c = std::cos(phip), s = std::sin(phip);
  phi = std::atan2(y * c - x * s, x * c + y * s - rp);
  theta = std::acos((z - pxpy.pz) / r);
}
