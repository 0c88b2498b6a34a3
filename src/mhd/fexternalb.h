// Force per unit mass (fx, fy, fz) of the external magnetic field of the
// torus geometry on a particle at (x, y, z) with density rho; the smoothing
// length h is not used.
#pragma once

void fexternalb(double x, double y, double z, double h, double rho, double& fx, double& fy,
                double& fz);
