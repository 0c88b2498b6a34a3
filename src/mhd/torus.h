// Geometry of the torus of centre-line radius 1 about the z axis: the frame
// of a point and vector transforms between Cartesian and torus components.
#pragma once

// For the position (x, y, z): R the cylindrical radius, rinv = 1/R (0 on the
// axis), d and d2 the distance and squared distance from the circle of radius
// 1 in the plane z = 0, dinv = 1/d (0 on the circle), (nR, nz) = (cos theta,
// sin theta), the unit vector from that circle in the (R, z) plane, and
// cphi = x/R, sphi = y/R.
void get_torus_factors(double x, double y, double z, double& nR, double& nz, double& cphi,
                       double& sphi, double& R, double& rinv, double& d, double& d2, double& dinv);

// Torus components (vr, vtheta, vphi) to Cartesian (vx, vy, vz), and back.
void vec_rthetaphi_to_xyz(double vr, double vtheta, double vphi, double& vx, double& vy,
                          double& vz, double costheta, double sintheta, double cosphi,
                          double sinphi);
void vec_xyz_to_rthetaphi(double& vr, double& vtheta, double& vphi, double vx, double vy,
                          double vz, double costheta, double sintheta, double cosphi,
                          double sinphi);

// Cartesian components of (v . grad) B for B = Br rhat + Btheta thetahat +
// Bphi phihat with Br and Bphi constant and Btheta a function of the distance
// from the ring with derivative dBthetadr.
void get_advectionterm(double Br, double Btheta, double Bphi, double dBthetadr, double vx,
                       double vy, double vz, double& ax, double& ay, double& az, double rinv,
                       double Rinv, double costheta, double sintheta, double cosphi,
                       double sinphi);
