// Stand-ins, for this test binary only, for routines of other subsystems
// that are not yet part of the program: weak definitions that a real
// definition replaces as soon as one is linked in.
#include <cmath>
#include <cstdint>

#include "driver/error.h"
#include "mhd/fexternalb.h"
#include "mhd/torus.h"

#define WEAK __attribute__((weak))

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

WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
