// Periodic wrapping of separations and copies of the evolved magnetic
// variables to the ghosts of a periodic box.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Wraps the separation (dx, dy, dz) into the nearest periodic image.
void modbound(double& dx, double& dy, double& dz);
// The same, correcting the differences of the two Euler potentials for the
// linear growth of the potentials of a uniform external field.
void modboundeulr(double& dx, double& dy, double& dz, double& dalpha, double& dbeta);
// Copies the evolved variables of particle j to its ghost i displaced by
// (sx, sy, sz) from it.
void copybevol(int32_t i, int32_t j, FArray2<double>& Bevol, double sx, double sy, double sz);
