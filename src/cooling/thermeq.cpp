#include "cooling/thermeq.h"

#include <cmath>

#include "commons/astrcon.h"
#include "commons/physcon.h"
#include "commons/tcooling.h"
#include "commons/units.h"

namespace {

constexpr int32_t kFilled = 35100;    // points of the table that are filled
constexpr int32_t kSearched = 35000;  // points that the relaxation searches

}  // namespace

void thermeq() {
  tcooling.xmh = 1.67e-24;
  tcooling.heatpm = 0.011976047904191617;  // 2e-26 / 1.67e-24
  for (int32_t k = 1; k <= kFilled; ++k) tcooling.tempcool(k) = 1.0 + static_cast<double>(k - 1) / 10000.0;
  // The table's cooling function takes 118400 in its first exponent, the
  // relaxation rate and the energy equation 114800; each keeps its own.
  for (int32_t k = 1; k <= kFilled; ++k) {
    const double t = std::pow(10.0, tcooling.tempcool(k));
    tcooling.tempcool(k) = t;
    tcooling.coolinv(k) = 1.0 / (1.0e7 * std::exp(-118400.0 / (t + 1000.0)) + 0.014 * std::sqrt(t) * std::exp(-92.0 / t));
  }
}

int32_t coolcurve_point(double n) {
  // coolinv falls with k, so "n >= coolinv(k)" is false up to some k and
  // true from there on: bisection finds the first true index.
  if (n >= tcooling.coolinv(1)) return 1;
  if (!(n >= tcooling.coolinv(kSearched))) return kSearched;
  int32_t lo = 1, hi = kSearched;  // false at lo, true at hi
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (n >= tcooling.coolinv(mid))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

double equilibrium_temperature(double n) {
  const int32_t k = coolcurve_point(n);
  if (k == 1 || !(n >= tcooling.coolinv(k))) return tcooling.tempcool(k);
  // coolinv(k) <= n < coolinv(k - 1).
  const double nk = tcooling.coolinv(k), nkm = tcooling.coolinv(k - 1);
  const double w = std::log(n / nk) / std::log(nkm / nk);
  return tcooling.tempcool(k) * std::pow(tcooling.tempcool(k - 1) / tcooling.tempcool(k), w);
}

void coolcurve(double& u, const float& rho, const double& dt) {
  const double t = (2.0 / 3.0) * u / (physcon.rgasconst / astrcon.molweight / units.uenerg);
  const double n = static_cast<double>(rho) * units.udens / tcooling.xmh;
  const double teq = equilibrium_temperature(n);
  const double ueq = 1.5 * physcon.rgasconst * teq / (astrcon.molweight * units.uenerg);
  const double lam = 1.0e7 * std::exp(-114800.0 / (t + 1000.0)) + 0.014 * std::sqrt(t) * std::exp(-92.0 / t);
  const double r = (lam * tcooling.heatpm * n - tcooling.heatpm) * units.utime * units.utime * units.utime /
                   (units.udist * units.udist);
  const double tau = std::fabs((u - ueq) / r);
  double unew;
  if (u > 0.0)
    unew = ueq + (u - ueq) * std::exp(-dt / tau);
  else
    unew = ueq;
  // At the equilibrium energy itself (zero cooling time, or a zero rate
  // where the difference is zero too) the result is the equilibrium energy.
  if (tau == 0.0 || u == ueq) unew = ueq;
  u = unew;
}
