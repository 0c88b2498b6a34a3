// Stand-ins, for this test binary only, for routines of other subsystems
// that are not yet part of the program: weak definitions that a real
// definition replaces as soon as one is linked in.
#include <cmath>
#include <cstdint>

#include "commons/savernd.h"
#include "mhd/torus.h"
#include "setup/random.h"

#define WEAK __attribute__((weak))

// The minimal-standard generator with a 32-entry shuffle table, its state in
// block savernd.
WEAK double ran1(int32_t idum) {
  constexpr int32_t ia = 16807, im = 2147483647, iq = 127773, ir = 2836, ntab = 32;
  constexpr int32_t ndiv = 1 + (im - 1) / ntab;
  constexpr double am = 1.0 / im, rnmx = 1.0 - 1.2e-7;
  auto next = [&](int32_t& s) {
    const int32_t k = s / iq;
    s = ia * (s - k * iq) - ir * k;
    if (s < 0) s += im;
  };
  if (idum <= 0 || savernd.iyr == 0) {
    int32_t s = idum <= 0 ? (idum == 0 ? 1 : -idum) : (savernd.idum > 0 ? savernd.idum : 1);
    for (int j = ntab + 7; j >= 0; --j) {
      next(s);
      if (j < ntab) savernd.iv(j + 1) = s;
    }
    savernd.idum = s;
    savernd.iyr = savernd.iv(1);
  }
  next(savernd.idum);
  const int32_t j = savernd.iyr / ndiv;
  savernd.iyr = savernd.iv(j + 1);
  savernd.iv(j + 1) = savernd.idum;
  const double r = am * savernd.iyr;
  return r < rnmx ? r : rnmx;
}

WEAK void get_torus_factors(double x, double y, double z, double& nR, double& nz, double& cphi,
                            double& sphi, double& R, double& rinv, double& d, double& d2,
                            double& dinv) {
  R = std::sqrt(x * x + y * y);
  rinv = R > 1e-14 ? 1.0 / R : 0.0;
  d2 = (R - 1.0) * (R - 1.0) + z * z;
  d = std::sqrt(d2);
  dinv = d > 1e-14 ? 1.0 / d : 0.0;
  nz = z * dinv;
  nR = (R - 1.0) * dinv;
  cphi = x * rinv;
  sphi = y * rinv;
}
