// Height of the optically thin surface of a disc at 1001 radii.
#include "prepare/discboundary.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "commons/astrcon.h"
#include "commons/boundheight.h"
#include "commons/cgas.h"
#include "commons/diskbd.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "prepare/gaslookup.h"
#include "prepare/getkappa.h"
#include "base/lookupfail.h"

namespace {

// Coefficients c_n of the power series of the inverse error function, built
// once and extended as calls need more terms.
std::vector<double> inverf_coef;
std::mutex inverf_lock;

// Terms of the series that are tried before the value is settled by Newton
// steps on erf instead: toward |x| = 1 the series converges ever more
// slowly, each new coefficient costs as many operations as there are before
// it, and beyond about 2900 terms the coefficients overflow.
constexpr std::size_t kSeriesTerms = 2000;

// Newton iteration on erf(y) = ax (0 <= ax < 1) from an estimate good to a
// few parts in a thousand.
double inverf_newton(double ax) {
  const double a = 0.147;
  const double l = std::log((1.0 - ax) * (1.0 + ax));
  const double b = 2.0 / (3.141592653589793 * a) + 0.5 * l;
  double y = std::sqrt(std::sqrt(b * b - l / a) - b);
  double step = 1.0;
  for (int k = 0; k < 100; ++k) {
    // erf(y) - ax written through erfc, which keeps its digits near |x| = 1
    step = ((1.0 - ax) - std::erfc(y)) / (1.1283791670955126 * std::exp(-y * y));
    y -= step;
    if (std::fabs(step) <= 1e-14 * std::max(1.0, y)) return y;
  }
  if (std::fabs(step) <= 1e-10 * std::max(1.0, y)) return y;
  lookup_fail({{"ERROR: InvErf did not converge for x = ", ax}});
}

}  // namespace

double inverf(double x) {
  if (x >= 1.0 || x <= -1.0) lookup_fail({{"ERROR: Invalid x value for InvErf"}});
  const double w = std::fabs(x) * 0.8862269254527579;
  double sum = 0.0;
  bool converged = false;
  {
    std::lock_guard<std::mutex> guard(inverf_lock);
    if (inverf_coef.empty()) inverf_coef.push_back(1.0);
    for (std::size_t n = 0; n < kSeriesTerms; ++n) {
      if (n >= inverf_coef.size()) {
        double c = 0.0;
        for (std::size_t m = 0; m < n; ++m)
          c += inverf_coef[m] * inverf_coef[n - 1 - m] / ((m + 1.0) * (2.0 * m + 1.0));
        inverf_coef.push_back(c);
      }
      const double term = inverf_coef[n] / (2.0 * n + 1.0) * std::pow(w, static_cast<int>(2 * n + 1));
      sum += term;
      if (term < 1e-7) {
        converged = true;
        break;
      }
    }
  }
  if (!converged) sum = inverf_newton(std::fabs(x));
  return x < 0.0 ? -sum : sum;
}

void discboundary(int32_t iset) {
  if (iset != 101 && iset != 102 && iset != 103) lookup_fail({{"You should not be in discboundary"}});
  boundheight.drbound = (rbnd.rcyl - diskbd.rmind) / 1000.0;
  const double g = cgas.gamma * physcon.rgasconst / units.uenerg;
  for (int k = 1; k <= 1001; ++k) {
    const double r = diskbd.rmind + (k - 1) * boundheight.drbound;
    const float rho = static_cast<float>(1e-15 * units.udist * units.udist * units.udist / units.umass);
    double t = 0.0;
    if (iset == 101) {
      t = std::sqrt(1.0 / r) * astrcon.molweight / g * planet2.HoverR * planet2.HoverR;
    } else if (planetl.ltprof != 0) {
      t = astrcon.molweight * planet2.HoverR * planet2.HoverR * std::pow(r, planet2.tprof + 1.0) / (r * g);
    } else {
      t = astrcon.molweight * planet2.HoverR * planet2.HoverR / (r * g);
    }
    const double u = getu(rho, t);
    const double cv = getcv(rho, u);
    const double kappa = getkappa(u, cv, rho);
    const double sigma = iset == 101 ? planet2.HoverR / (2.0 * physcon.pi * 11.180339887498949 * r)
                                     : planet2.signorm / std::sqrt(r) * 75.0 * units.udist * units.udist / units.umass;
    const double s = 1.0 - 2.0 / (kappa * sigma);
    const double h = (s > 0.0 && s < 1.0) ? 1.4142135623730951 * inverf(s) : 0.0;
    boundheight.boundheight(k) = std::max(1.5, h);
  }
}
