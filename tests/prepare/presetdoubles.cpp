// Weak definitions: a real routine linked into the program takes precedence.
#include "prepare/presetdoubles.h"

#include <cmath>
#include <cstdint>

#include "planets/zeus.h"
#include "sinks/planetpotential.h"

// A circular orbit in the plane z = 0 at unit angular speed: t = 0 gives (rorbit_orig, 0, 0).
__attribute__((weak)) void planetpotential(double& px, double& py, double& pz, int32_t, double, double,
                                           double rorbit_orig, double t) {
  ++presetdoubles::planet_calls;
  px = rorbit_orig * std::cos(t);
  py = rorbit_orig * std::sin(t);
  pz = 0.0;
}
// Both grid routines share one counter, so reading and building once adds 2.
__attribute__((weak)) void zeusread() { ++presetdoubles::zeus_calls; }
__attribute__((weak)) void zeustable() { ++presetdoubles::zeus_calls; }
