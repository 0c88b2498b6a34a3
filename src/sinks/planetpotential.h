// Position of the planet of a disc run at time t: a circular orbit about the
// central mass xmass at the origin, in the plane z = 0, optionally migrating
// radially at the rate pmrate (imigrate = 1) until the time tmigstop.  r0 is
// the initial orbital radius.  The callers pass the words of block pxpy.
#pragma once
#include <cstdint>

void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                     double pmrate, double rorbit_orig, double t);
