// Planet orbit of a disc run, and the potential of a logarithmic spiral-arm
// pattern.
#include "sinks/planetpotential.h"

#include <cmath>

#include "commons/physcon.h"
#include "commons/trunits.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "sinks/potential.h"

namespace {

// Orbital phase swept from time 0 to time t while the radius grows linearly,
// r(t) = r0 + rate t, at the Kepler angular velocity sqrt(M/r^3):
//   phi = integral sqrt(M) r^(-3/2) dt = 2 (sqrt(M/r0) - sqrt(M/r)) / rate.
// Written as 2 sqrt(M) t / (sqrt(r) sqrt(r0) (sqrt(r) + sqrt(r0))), which is
// the same value without the cancellation of the difference: it holds for a
// slow rate to full precision and gives t sqrt(M/r0^3), the non-migrating
// orbit, for a rate of 0.
double swept_phase(double m, double r0, double r, double t) {
  const double sr = std::sqrt(r), sr0 = std::sqrt(r0);
  return 2.0 * std::sqrt(m) * t / (sr * sr0 * (sr + sr0));
}

}  // namespace

void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                     double pmrate, double rorbit_orig, double t) {
  const double m = xforce.xmass;
  const double r0 = rorbit_orig;
  double r, phi;
  if (imigrate == 1 && t < tmigstop) {
    // migrating at the constant rate
    r = r0 + pmrate * t;
    phi = swept_phase(m, r0, r, t);
  } else if (imigrate == 1) {
    // migration stopped at tmigstop: circular orbit at the radius reached
    r = r0 + pmrate * tmigstop;
    phi = (t - tmigstop) * std::sqrt(m / (r * r * r)) + swept_phase(m, r0, r, tmigstop);
  } else {
    r = r0;
    phi = t * std::sqrt(m / (r0 * r0 * r0));
  }
  px = r * std::cos(phi);
  py = r * std::sin(phi);
  pz = 0.0;
}

void potential(double x, double y, double z, double t, double& phi) {
  const double pi = physcon.pi;
  const auto& p = trunits.trpar;
  const double r0 = p(1), narm = p(2), alpha = p(3), rs = p(4), a = p(5), omegap = p(6), hz = p(7);
  const double c[3] = {p(11), p(12), p(13)};

  // azimuth of (x, y), with the axes and the origin taken explicitly
  double az;
  if (x != 0.0 && y != 0.0) {
    az = std::atan(y / x);
    if (x < 0.0) az += pi;
  } else if (x == 0.0 && y > 0.0) {
    az = 0.5 * pi;
  } else if (x == 0.0 && y < 0.0) {
    az = -0.5 * pi;
  } else if (y == 0.0 && x < 0.0) {
    az = pi;
  } else {
    az = 0.0;  // positive x axis and the origin
  }

  const double rcyl = std::sqrt(x * x + y * y);
  const double t0 = 3.153e15 / units.utime;  // pattern time offset: 3.153e15 s
  const double gamma = narm * (az - std::log(rcyl / r0) / std::tan(alpha) + omegap * (t + t0));

  double sum = 0.0;
  for (int n = 1; n <= 3; ++n) {
    const double kn = n * narm / (rcyl * std::sin(alpha));
    const double kh = kn * hz;
    const double beta = kh * (1.0 + 0.4 * kh);
    const double dn = (1.0 + kh + 0.3 * kh * kh) / (1.0 + 0.3 * kh);
    sum += c[n - 1] / (kn * dn) * std::cos(n * gamma) * std::pow(1.0 / std::cosh(kn * z / beta), beta);
  }
  phi = -4.0 * pi * a * hz * std::exp(-(rcyl - r0) / rs) * sum;
}
