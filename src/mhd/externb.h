// The external magnetic field of the torus geometry: field, force per unit
// mass and advection term by a mode word ("Bfield", "fext" or "all").
#pragma once
#include <string_view>

void externbfield(double x, double y, double z, double h, double vx, double vy, double vz,
                  double rho, double Bintx, double Binty, double Bintz, double Jintx,
                  double Jinty, double Jintz, double& Bextx, double& Bexty, double& Bextz,
                  double& fextx, double& fexty, double& fextz, double& advx, double& advy,
                  double& advz, std::string_view mode);

// Component icomp (1 x, 2 y, 3 z) of the external field at (x, y, z).
double bexternal(double x, double y, double z, int icomp);
