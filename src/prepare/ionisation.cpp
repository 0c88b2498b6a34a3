// Saha equilibrium of hydrogen and helium with the molecular-hydrogen
// partition function.
#include "prepare/ionisation.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "io/fio.h"
#include "base/lookupfail.h"

namespace {

// Partial sum of (2J+1) exp(-J(J+1) theta/T) over 100 values of J from j0 in
// steps of 2.
double rotsum(double t, double theta, int j0) {
  double s = 0.0;
  for (int k = 0; k < 100; ++k) {
    // j0 = 0 walks J = 0, 2, ..., 198 and j0 = 1 walks J = 1, 3, ..., 199, so the two calls in
    // zrot share one loop and no J is counted twice.
    const double j = j0 + 2 * k;
    s += (2.0 * j + 1.0) * std::exp(-j * (j + 1.0) * theta / t);
  }
  return s;
}

// Fraction f solving f^2 + K f - K = 0, with the threshold above which the
// fraction is taken as complete; ok is false when no root is admissible.
double saha_fraction(double kq, double threshold, double& r1, double& r2, bool& ok) {
  ok = true;
  // For a large K the root below is a small difference of two nearly equal numbers and loses its
  // digits. At K = 1e10 the square root is about 1e10 + 2 and the fraction is 1 to within
  // rounding, so it is set directly. An infinite K also ends here.
  if (std::log10(kq) > threshold) {
    r1 = -1.0;
    r2 = 1.0;
    return 1.0;
  }
  // K = 1 gives a square root of 2.236, r1 = -1.618 and r2 = 0.618, and r2 is returned. K = 0
  // gives two zero roots and fraction 0. A negative or NaN K passes none of the three tests below
  // and leaves ok false.
  const double root = std::sqrt((4.0 + kq) * kq);
  r1 = -0.5 * kq - 0.5 * root;
  r2 = 0.5 * (root - kq);
  if (r1 < 0.0 && r2 >= 0.0) return r2;
  if (r2 < 0.0 && r1 >= 0.0) return r1;
  if (r1 == 0.0 && r2 == 0.0) return 0.0;
  ok = false;
  return 0.0;
}

[[noreturn]] void saha_fail(const char* what, double r1, double r2) { lookup_fail({{what, r1, r2}}); }

}  // namespace

double ypara(double t, double theta) { return rotsum(t, theta, 0); }
double yortho(double t, double theta) { return rotsum(t, theta, 1); }

double zrot(double t, double theta) {
  const double yp = rotsum(t, theta, 0);
  const double yo = rotsum(t, theta, 1);
  // The powers 1/4 and 3/4 weight para and ortho states 1:3. The factor exp(2 theta/T) cancels the
  // energy of J = 1, where J(J+1) = 2, so the ortho sum is counted from its own lowest level.
  return std::pow(yp, 0.25) * std::pow(std::exp(2.0 * theta / t) * yo, 0.75);
}

int32_t factorial(int32_t n) {
  if (n == 0) return 1;
  // Returns 1 for n = 1, and hands a negative n back unchanged.
  if (n < 2) return n;
  uint32_t f = 1;  // 4-byte arithmetic that wraps above 12!
  for (int32_t k = n; k >= 2; --k) f *= static_cast<uint32_t>(k);
  return static_cast<int32_t>(f);
}

double h2energy(double t) {
  const double delta = 1e-5 * t;
  // The last term is T^2 d(ln zrot)/dT as a central difference over a relative step of 1e-5. The
  // cap of 500 keeps the exponential finite: at T = 10 the exponent would be 598.7, and the capped
  // vibrational term is already negligible.
  return 1.5 * t + 5987.0 / (std::exp(std::min(5987.0 / t, 500.0)) - 1.0) +
         t * t * (std::log(zrot(t + delta, 85.4)) - std::log(zrot(t - delta, 85.4))) / (2.0 * delta);
}

void ionisation(double rho, double t, double x, double y, double /*z*/, double& u, double& cvt, double& mu,
                double& ne) {
  saha_state(rho, t, x, y, h2energy(t), u, cvt, mu, ne);
}

void saha_state(double rho, double t, double x, double y, double eh2, double& u, double& cvt, double& mu,
                double& ne) {
  const double kb = 1.381e-16;
  const double mh = 1.6733e-24;
  const double mhe = 6.6965466e-24;
  const double h3 = 2.9090708237599997e-79;
  const double st = std::pow(7.90395117842963e-43 * t, 1.5);
  double r1 = 0.0, r2 = 0.0;
  bool ok = true;

  // Molecular-hydrogen dissociation.
  const double kd = 2.11 / (x * rho) * std::exp(-std::min(52490.0 / t, 200.0));
  // The cap of 200 in kd keeps the exponential near 1.4e-87 instead of letting it reach zero, so
  // yd stays above zero in cold gas and kx can divide by it.
  const double yd = saha_fraction(kd, 10.0, r1, r2, ok);
  if (!ok) saha_fail("SPECIFIC error in dissociation y", r1, r2);

  // Hydrogen ionisation.
  const double nh = x * rho / mh;
  const double kx = st / (h3 * yd * nh) * std::exp(-std::min(2.17870364008608e-11 / (kb * t), 200.0));
  const double xi = saha_fraction(kx, 8.0, r1, r2, ok);
  if (!ok) saha_fail("SPECIFIC error in ionisation x", r1, r2);

  // Helium, first and second ionisation.
  const double nhe = y * rho / mhe;
  // With y = 0 the division gives infinity, saha_fraction returns 1, and the factor y removes
  // helium from u and mu. Hydrogen behaves the same way at x = 0.
  const double k1 = st / (h3 * nhe) * std::exp(-std::min(3.938149743595999e-11 / (kb * t), 200.0));
  const double z1 = saha_fraction(k1, 8.0, r1, r2, ok);
  if (!ok) saha_fail("SPECIFIC error in ionisation z1", r1, r2);
  double z2 = 0.0;
  if (z1 != 0.0) {
    // z2 is the share of the ionised helium that has lost its second electron too, so z1 * z2 is
    // the doubly ionised fraction of all helium.
    const double k2 = st / (h3 * z1 * nhe) * std::exp(-std::min(8.718403435619199e-11 / (kb * t), 200.0));
    z2 = saha_fraction(k2, 8.0, r1, r2, ok);
    if (!ok) lookup_fail({{"SPECIFIC error in ionisation z2", r1, r2}, {rho, t, z1}});
  }

  u = x * (1.0 - yd) * 4.15725e7 * eh2 + x * yd * (2.143e12 + 1.304e13 * xi) +
      8.3145e7 * t * (1.5 * x * yd * (1.0 + xi) + 0.375 * y * (1.0 + z1 + z1 * z2)) +
      y * z1 * (5.888e12 * (1.0 - z2) + 1.892e13 * z2);
  // For x = 0.7 and y = 0.28, cold molecular gas has 0.25 * (1.4 + 0.28) = 0.42 and mu = 2.38.
  // Full ionisation gives 0.25 * (5.6 + 0.84) = 1.61 and mu = 0.62.
  mu = 1.0 / (0.25 * (2.0 * x * (1.0 + yd + 2.0 * xi * yd) + y * (1.0 + z1 + z1 * z2)));
  cvt = u / t;
  ne = 2.0 * xi * yd * nh + (z1 + z1 * z2) * nhe;

  if (cvt <= 1.0) {
    // Diagnostic stop: the terms of the energy, a record of the state on
    // unit 80, and the heat capacity.
    static std::mutex lock;
    // Held to the end of the block, so the lines of two threads that stop here do not mix.
    std::lock_guard<std::mutex> guard(lock);
    fio::write_free(6, {x * (1.0 - yd) * 4.15725e7 * eh2});
    fio::write_free(6, {1.5 * x * yd * (1.0 + xi) + 8.3145e7 * 0.375 * y * (1.0 + z1 + z1 * z2)});
    fio::write_free(6, {x * yd * (2.143e12 + 1.304e13 * xi) / t});
    fio::write_free(6, {y * z1 * (5.888e12 * (1.0 - z2) + 1.892e13 * z2) / t});
    fio::write(80, "(1P,9E12.5)",
               {t, cvt, xi, yd, z1, z2, kd, cvt / 8.3145e7, 4.15725e7 * eh2 / 8.3145e7 * mu});
    // Flushed first because lookup_fail ends the process.
    fio::flush(80);
    lookup_fail({{cvt}});
  }
}

void generateu(double rho, double t, double& u, double& cvt, double& mu) {
  double ne = 0.0;
  ionisation(rho, t, 0.7, 0.28, 0.02, u, cvt, mu, ne);
}
