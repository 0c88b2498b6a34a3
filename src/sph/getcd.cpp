/*
 * Turns local gas density, relative speed and sound speed into a drag strength for solids, by one
 * of three schemes. getcd is the entry point: it takes radius and internal density from the first
 * planetesimal entry, so k only selects the gas state behind gamma. Its results already contain
 * the factor dv and the division by size and solid density. Nothing here writes shared state.
 */
#include "sph/getcd.h"

#include <cmath>

#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planetesimal.h"
#include "commons/planetl.h"
#include "commons/units.h"
#include "base/error.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"

double drag_gamma(int32_t k) {
  const char e = cgas.encal.c[0];
  if (e == 'r' || (e == 'i' && planetl.ltprof != 0)) {
    // Ideal-gas relation, 1 + R / (mu cv), with R brought to code units first; a quotient of 0.4
    // gives 1.4.
    const float rho = densi.rho(k);
    const double u = part.vxyzu(4, k);
    return 1.0 + (physcon.rgasconst / units.uenerg) / getcv(rho, u) * get1overmu(rho, u);
  }
  if (e == 'i') return cgas.gamma;
  return 0.0;
}

// |dv| times the scheme-0 coefficient.  Re = k dv, and the Stokes part
// 24/Re (1 + 0.27 Re)^0.43 times dv is 24/k (1 + 0.27 Re)^0.43, finite at dv = 0.
static double dvcd_dtw(double rho, double dv, double c, double s) {
  const double lambda = 6.0e-15 / rho;
  const double kre = 2.0 * s / (0.5 * std::sqrt(8.0 / M_PI) * c * lambda);
  const double re = kre * dv;
  return dv * 0.47 * (1.0 - std::exp(-0.04 * std::pow(re, 0.38))) +
         (24.0 / kre) * std::pow(1.0 + 0.27 * re, 0.43);
}

// The bare coefficient, which needs dv > 0 because it divides by re.
double getcd_dtw(double rho, double dv, double c, double s) {
  const double lambda = 6.0e-15 / rho;
  const double re = 2.0 * s * dv / (0.5 * std::sqrt(8.0 / M_PI) * c * lambda);
  return 0.47 * (1.0 - std::exp(-0.04 * std::pow(re, 0.38))) +
         (24.0 / re) * std::pow(1.0 + 0.27 * re, 0.43);
}

// x times the bracket of the Epstein coefficient, (1/x + 1/(2x^3)) exp(-x^2) +
// (1 + 1/x^2 - 1/(4x^4)) erf(x) sqrt(pi); its leading terms cancel for small x,
// where the series 8/3 + 8/15 x^2 takes over.
static double xbracket_epstein(double x) {
  // At x = 0.01 two terms near +5000 and -5000 must leave about 2.67, so the closed form loses
  // digits below this.
  if (x < 1.0e-2) return 8.0 / 3.0 + (8.0 / 15.0) * x * x;
  const double x2 = x * x;
  return x * ((1.0 / x + 1.0 / (2.0 * x2 * x)) * std::exp(-x2) +
              (1.0 + 1.0 / x2 - 1.0 / (4.0 * x2 * x2)) * std::erf(x) * std::sqrt(M_PI));
}

// Both scheme-1 functions share this test so that they switch regime at the same density and size.
static bool epstein_qh(double rho, double s) { return 1.619e-15 / rho > (4.0 / 9.0) * s; }

// |dv| times the scheme-1 coefficient.
static double dvcd_qh(double rho, double dv, double c, int32_t& regime, double gam, double s) {
  if (epstein_qh(rho, s)) {
    regime = 1;
    const double a = std::sqrt(gam / 2.0) / c;  // x = a dv
    // Dividing by a rather than x leaves the factor dv in, so dv = 0 gives 2.2567584 (8/3) / a.
    return 2.2567584 * xbracket_epstein(a * dv) / a;
  }
  regime = 0;
  const double mach = dv / c;
  const double kre = 4.85 * rho * s * units.umass / (1.67e-9 * units.udist * units.udist) / c;
  const double re = kre * dv;
  // Tested first, so the weight 1 - mach^2 below stays positive. Both later branches also reach 2
  // at mach = 1, as in 1.56 + 0.44.
  if (mach >= 1.0) return 2.0 * dv;
  if (re >= 1000.0) return (1.56 * mach * mach + 0.44) * dv;
  return 2.0 * mach * mach * dv +
         (1.0 - mach * mach) * (24.0 / kre) * (1.0 + 0.15 * std::pow(re, 0.687));
}

double getcd_qh(double rho, double dv, double c, int32_t& regime, double gam, double s) {
  if (epstein_qh(rho, s)) {
    regime = 1;
    const double x = std::sqrt(gam / 2.0) * dv / c;
    return 2.2567584 * xbracket_epstein(x) / x;
  }
  regime = 0;
  const double mach = dv / c;
  const double re = 4.85 * mach * rho * s * units.umass / (1.67e-9 * units.udist * units.udist);
  if (mach >= 1.0) return 2.0;
  if (re >= 1000.0) return 1.56 * mach * mach + 0.44;
  return 2.0 * mach * mach + (1.0 - mach * mach) * (24.0 / re) * (1.0 + 0.15 * std::pow(re, 0.687));
}

double getcd_ro(double gam, double rho, double dv, double c, double s, double rhop) {
  const double a = std::sqrt(M_PI / gam) * 3.35818117e-16 * c;
  // Both c and gam cancel here, leaving a length that depends on rho alone.
  const double lambda = std::sqrt(gam * M_PI / 2.0) * a / (c * rho);
  if (lambda > (4.0 / 9.0) * s)
    return 3.0 * c * std::sqrt(8.0 * M_PI / gam) / (s * M_PI * rhop) *
           std::sqrt(1.0 + (9.0 * M_PI / 128.0) * dv * dv / (c * c));
  const double re = 2.0 * s * rho * dv / a;
  // The branches meet at re = 1, both giving 13.5 a / (rho s^2 rhop), and differ by about one
  // percent at 800.
  if (re <= 1.0) return 54.0 * a / (4.0 * rho * s * s * rhop);
  if (re <= 800.0) return 27.0 * std::pow(a / (2.0 * rho), 0.6) * std::pow(dv, 0.4) / (std::pow(s, 1.6) * rhop);
  return 1.98 * dv / (4.0 * s * rhop);
}

double getcd(double rho, double dv, double c, int32_t k, int32_t idragscheme) {
  const double s = planetesimal.prad(1), rhop = planetesimal.prho(1);
  int32_t regime = 0;
  switch (idragscheme) {
    case 0:
      return 9.0 * dvcd_dtw(rho, dv, c, s) / (8.0 * s * rhop);
    case 1:
      return 9.0 * dvcd_qh(rho, dv, c, regime, drag_gamma(k), s) / (8.0 * s * rhop);
    case 2:
      // Not scaled like the others, since getcd_ro divides by s and rhop itself.
      return getcd_ro(drag_gamma(k), rho, dv, c, s, rhop);
    default:
      fio::write_free(logun.iuprint, {"Invalid idragscheme selected"});
      abort_job(1);
  }
}
