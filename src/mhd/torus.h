// Geometry of the torus of centre-line radius 1 about the z axis.
#pragma once

// For the position (x, y, z): R the cylindrical radius, rinv = 1/R (0 on the
// axis), d and d2 the distance and squared distance from the circle of radius
// 1 in the plane z = 0, dinv = 1/d (0 on the circle), (nR, nz) the unit
// vector from that circle in the (R, z) plane, and cphi = x/R, sphi = y/R.
void get_torus_factors(double x, double y, double z, double& nR, double& nz, double& cphi,
                       double& sphi, double& R, double& rinv, double& d, double& d2, double& dinv);
