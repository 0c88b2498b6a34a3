#include "planets/planetesimals.h"

#include <cmath>
#include <numbers>
#include <string>

#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/gtime.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "planets/cyldis.h"
#include "base/random.h"

namespace {

double d2(double x, double y, double z, double px, double py, double pz) {
  return (x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz);
}

// True when the body at (x, y, z), at distance r from the star, passes the
// exclusion tests of the geometry.
bool accepted(double x, double y, double z, double r, double radvar) {
  const int32_t ib = typef.ibound;
  if (ib == 102 || ib == 103) {
    if (ptmass.nptmass >= 1) {
      for (int32_t l = 1; l <= ptmass.nptmass; ++l) {
        const int32_t j = ptmass.listpm(l);
        const double lim = 2.1 * part.xyzmh(5, j) * planet2.rplanet(l);
        if (std::sqrt(d2(x, y, z, part.xyzmh(1, j), part.xyzmh(2, j), part.xyzmh(3, j))) <= lim) return false;
      }
    } else if (typef.irotpot == 1) {
      if (std::sqrt(d2(x, y, z, pxpy.rorbit_orig, 0, 0)) <= 2.1 * planet2.planetradius * planet2.rplanet(1))
        return false;
    }
    return true;
  }
  if (ib == 100) {
    if (r < 1.0 - radvar || r > 1.0 + radvar) return false;
    if (gtime.gt != 0) return true;
    if (std::abs(std::atan2(y, x)) > planet2.phirange) return false;
    if (std::sqrt(d2(x, y, z, 1, 0, 0)) <= 2.1 * planet2.planetradius * planet2.rplanet(1)) return false;
  }
  return true;
}

}  // namespace

double kepler_series(double e, double M) {
  // Sum over n of e^n / (n! 2^(n-1)) sum_k (-1)^k C(n,k) (n-2k)^(n-1)
  // sin((n-2k) M); the powers reach 20^19 and are taken in floating point.
  double E = M;
  double fact = 1.0;
  for (int n = 1; n <= 20; ++n) {
    fact *= n;
    double inner = 0.0;
    double binom = 1.0;  // C(n, k)
    for (int k = 0; k <= n / 2; ++k) {
      const int m = n - 2 * k;
      const double term = binom * std::pow(static_cast<double>(m), n - 1) * std::sin(m * M);
      inner += (k % 2 == 0) ? term : -term;
      binom = binom * (n - k) / (k + 1);
    }
    E += std::pow(e, n) / (fact * std::ldexp(1.0, n - 1)) * inner;
  }
  return E;
}

double true_anomaly(double e, double E) {
  // The half-angle form by atan2 keeps the true anomaly in the same turn as
  // E wherever E lies; on [0, 2 pi) it agrees with 2 atan(sqrt((1+e)/(1-e))
  // tan(E/2)).
  double nu = 2.0 * std::atan2(std::sqrt(1.0 + e) * std::sin(0.5 * E), std::sqrt(1.0 - e) * std::cos(0.5 * E));
  // A whole turn exactly: a shortened pi would turn the body off its orbit.
  constexpr double twopi = 2.0 * std::numbers::pi;
  nu = std::fmod(nu, twopi);
  if (nu < 0) nu += twopi;
  if (nu >= twopi) nu -= twopi;
  return nu;
}

void orbital_elements(int32_t i, double eccmax, double incmax, double amin, double amax) {
  const double twopi = 2.0 * physcon.pi;
  const int32_t ib = typef.ibound;
  const double radvar = planet2.radvar;
  // Six draws per attempt, at most max_placement_draws draws in all.
  for (int64_t attempt = 1;; ++attempt) {
    if (6 * attempt > max_placement_draws)
      fail(std::string("ERROR - orbital elements: no body of the ") +
               (ib == 100 ? "disc section" : "whole disc") + " passes its tests after",
           {max_placement_draws, "draws"});
    const double e = ran1(1) * eccmax;
    const double inc = ran1(1) * incmax;
    const double w = twopi * ran1(1);
    const double node = twopi * ran1(1);
    const double M = twopi * ran1(1);
    const double u = ran1(1);
    double a = 0;
    if (ib == 102 || ib == 103) {
      const double p = 2.0 + planet2.sdprof;
      a = std::abs(p) < 1e-20 ? std::exp(std::log(amin) + u * (std::log(amax) - std::log(amin)))
                              : std::pow(std::pow(amin, p) + u * (std::pow(amax, p) - std::pow(amin, p)), 1.0 / p);
    } else if (ib == 100) {
      a = std::pow(std::pow(amin, 1.5) + u * (std::pow(amax, 1.5) - std::pow(amin, 1.5)), 2.0 / 3.0);
    }
    const double E = kepler_series(e, M);
    const double nu = true_anomaly(e, E);
    const double r = a * (1.0 - e * std::cos(E));
    const double psi = w + nu;
    const double cO = std::cos(node), sO = std::sin(node), cp = std::cos(psi), sp = std::sin(psi);
    const double ci = std::cos(inc), si = std::sin(inc);
    const double x = r * (cO * cp - sO * sp * ci);
    const double y = r * (sO * cp + cO * sp * ci);
    const double z = r * si * sp;
    part.xyzmh(1, i) = x;
    part.xyzmh(2, i) = y;
    part.xyzmh(3, i) = z;
    if (!accepted(x, y, z, r, radvar)) continue;
    part.xyzmh(5, i) = 0.1;
    const double L = std::sqrt(a * (1.0 - e * e));
    const double sn = std::sin(nu);
    part.vxyzu(1, i) = e * x * sn / (r * L) - (L / r) * (cO * sp + ci * sO * cp);
    part.vxyzu(2, i) = e * y * sn / (r * L) - (L / r) * (sO * sp - ci * cO * cp);
    part.vxyzu(3, i) = e * z * sn / (r * L) + (L / r) * si * cp;
    return;
  }
}
