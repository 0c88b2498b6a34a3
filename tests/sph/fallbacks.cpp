// Stand-ins, for this test binary only, for routines of other subsystems
// that are not yet part of the program: each is a weak definition that a
// real definition replaces as soon as one is linked in.  Failures print their
// line and end the process with status 1, as the real failure path does.
#include <cmath>
#include <cstdint>

#include "commons/xforce.h"
#include "driver/error.h"
#include "mhd/fexternalb.h"
#include "sinks/hillmass.h"
#include "sinks/planetpotential.h"

#define WEAK __attribute__((weak))

WEAK void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                          double pmrate, double r0, double t) {
  const double m = xforce.xmass;
  const double phi = t * std::sqrt(m / (r0 * r0 * r0));
  px = r0 * std::cos(phi);
  py = r0 * std::sin(phi);
  pz = 0.0;
}
WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
WEAK double hillmass(double m, int32_t, double, int32_t) { return 2.0 * m; }
