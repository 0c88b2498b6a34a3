#include "prepare/presetdoubles.h"

#include <cmath>
#include <cstdint>

#include "prepare/presetcalls.h"

void planetpotential(double& px, double& py, double& pz, int32_t, double, double, double rorbit_orig, double t) {
  ++presetdoubles::planet_calls;
  px = rorbit_orig * std::cos(t);
  py = rorbit_orig * std::sin(t);
  pz = 0.0;
}
void zeusread() { ++presetdoubles::zeus_calls; }
void zeustable() { ++presetdoubles::zeus_calls; }
