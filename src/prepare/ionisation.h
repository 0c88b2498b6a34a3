// Hydrogen and helium gas in Saha equilibrium, with the rotational and
// vibrational energy of molecular hydrogen (ortho:para 3:1).  All cgs.
#pragma once
#include <cstdint>

double ypara(double t, double theta);
double yortho(double t, double theta);
double zrot(double t, double theta);
int32_t factorial(int32_t n);
// Specific internal energy u, cvt = u/T, mean molecular weight mu and
// electron density ne at density rho and temperature t for hydrogen, helium
// and metal mass fractions x, y, z.
void ionisation(double rho, double t, double x, double y, double z, double& u, double& cvt, double& mu,
                double& ne);
// Rotational and vibrational energy of molecular hydrogen per unit of the gas
// constant at temperature t (it depends on nothing else).
double h2energy(double t);
// ionisation with that energy given, for callers that sweep many densities at
// one temperature.
void saha_state(double rho, double t, double x, double y, double eh2, double& u, double& cvt, double& mu,
                double& ne);
// The same for X = 0.7, Y = 0.28, Z = 0.02.
void generateu(double rho, double t, double& u, double& cvt, double& mu);
