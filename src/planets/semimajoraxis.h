// Orbital elements of one particle about the central mass at the origin.
#pragma once
#include <cstdint>

// Eccentricity ecc and semi-major axis semiaxis of the orbit of slot i about
// the central mass xmass (with the particle's own mass).  An unbound or
// parabolic orbit gives ecc >= 1 and a negative or infinite semiaxis.
void semimajoraxis(int32_t i, double& ecc, double& semiaxis);
