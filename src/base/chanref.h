// Change of reference frame between the output frame of dumps and reports
// and the working frame of a rotating (and expanding) run.
#pragma once
#include <cstdint>

// direction 1: working frame to output frame; any other value: output frame
// to working frame.  Acts only when icoriolis is 1 (axis z) or 2 (axis x).
void chanref(int32_t direction);

// Accelerations of particle i (when i <= n) in the expanding frame at time
// t: a := a / a^3 - 2 (vexpan / a) v.
void homexp(int32_t i, int32_t n, double t, const double* vxyzu, double& ax, double& ay, double& az);
// Energy added inside the radius that holds the inner fraction fracinner of
// the particles, optionally with a homologous expansion and rotation
// (block trans).
void modif();
