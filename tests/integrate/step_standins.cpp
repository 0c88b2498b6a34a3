// Stand-ins, for the integrator's test programs only, for routines of other
// subsystems that are not yet part of the program.  Each is a weak definition
// that counts its calls; those of the removal tests and of the planet and
// Hill-mass routines drop out by themselves once their sources exist.
// (A multi-process test program, which is one source file, includes this
// file.)
#include <atomic>
#include <cmath>
#include <cstdint>

#include "commons/xforce.h"
#include "driver/error.h"
#include "driver/evol.h"
#include "integrate/removal.h"
#include "mhd/fexternalb.h"
#include "sinks/hillmass.h"
#include "sinks/planetpotential.h"
#include "step_standins.h"

#define STEP_WEAK __attribute__((weak))

namespace steptest {
std::atomic<int64_t> removal_calls{0};
int64_t killed_record_calls = 0;
int64_t secmes_calls = 0;
}  // namespace steptest

STEP_WEAK void secmes() { ++steptest::secmes_calls; }

#if !__has_include("../../src/integrate/removal.cpp")
STEP_WEAK bool removal_test(int32_t, double) {
  ++steptest::removal_calls;
  return false;
}
STEP_WEAK void write_killed_records() { ++steptest::killed_record_calls; }
#endif

#if !__has_include("../../src/sinks/planetpotential.cpp")
STEP_WEAK void planetpotential(double& px, double& py, double& pz, int32_t, double, double, double r0,
                               double t) {
  const double phi = t * std::sqrt(xforce.xmass / (r0 * r0 * r0));
  px = r0 * std::cos(phi);
  py = r0 * std::sin(phi);
  pz = 0.0;
}
#endif
#if !__has_include("../../src/sinks/hillmass.cpp")
STEP_WEAK double hillmass(double m, int32_t, double, int32_t) { return m; }
#endif
#if !__has_include("../../src/mhd/fexternalb.cpp")
STEP_WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
#endif
