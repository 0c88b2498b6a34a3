// Gravitational potential phi at (x, y, z) and time t of a logarithmic
// spiral-arm pattern with three harmonics; its parameters are trpar of block
// trunits.
#pragma once

void potential(double x, double y, double z, double t, double& phi);
