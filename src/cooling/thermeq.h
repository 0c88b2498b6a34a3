// The constant-heating cooling model: gas heated at 2e-26 erg/s per hydrogen
// mass and cooled by L(T) = 1e7 exp(-C/(T + 1000)) + 0.014 sqrt(T) exp(-92/T)
// (in units of the heating rate).  Its table (block tcooling) holds, for
// temperatures from 10 K to about 32,000 K, the hydrogen number density at
// which heating and cooling balance.
#pragma once
#include <cstdint>

// Builds block tcooling: heatpm, xmh and the 35,100 equilibrium points.
void thermeq();

// Relaxes one particle's specific internal energy u (code units) toward its
// thermal-equilibrium value at density rho (code units) over the step dt
// (code units), exponentially with the current cooling time.
void coolcurve(double& u, const float& rho, const double& dt);

// The table point of a hydrogen number density n: the first index k of
// 1..35,000 with n >= coolinv(k), or 35,000 when there is none.
int32_t coolcurve_point(double n);
// The equilibrium temperature (K) of a hydrogen number density n from the
// table: linear in log T against log n between the points k - 1 and k of
// coolcurve_point (exact at the points); the end temperatures beyond the
// table.
double equilibrium_temperature(double n);
