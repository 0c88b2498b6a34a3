// The torus frame of a point and its vector transforms.
#include "mhd/torus.h"

#include <cmath>

// Both reciprocals become 0 within 1e-14 of where they would diverge, so on the axis cphi and sphi
// are both 0, on the ring nR and nz are, and that pair is then no unit vector. The point (2, 0, 0)
// gives R = 2, d = 1, nR = 1, nz = 0.
void get_torus_factors(double x, double y, double z, double& nR, double& nz, double& cphi,
                       double& sphi, double& R, double& rinv, double& d, double& d2,
                       double& dinv) {
  constexpr double tiny = 1e-14;
  R = std::sqrt(x * x + y * y);
  rinv = R > tiny ? 1.0 / R : 0.0;
  d2 = (R - 1.0) * (R - 1.0) + z * z;
  d = std::sqrt(d2);
  dinv = d > tiny ? 1.0 / d : 0.0;
  nR = (R - 1.0) * dinv;
  nz = z * dinv;
  cphi = x * rinv;
  sphi = y * rinv;
}

// Turns (vr, vtheta) by theta into vR and vz, then (vR, vphi) by phi; lengths are kept only while
// each cosine and sine pair has unit length.
void vec_rthetaphi_to_xyz(double vr, double vtheta, double vphi, double& vx, double& vy,
                          double& vz, double costheta, double sintheta, double cosphi,
                          double sinphi) {
  const double vR = costheta * vr - sintheta * vtheta;
  vx = cosphi * vR - sinphi * vphi;
  vy = sinphi * vR + cosphi * vphi;
  vz = sintheta * vr + costheta * vtheta;
}

// Applies the transposed rotation, phi first, which is the inverse for unit pairs.
void vec_xyz_to_rthetaphi(double& vr, double& vtheta, double& vphi, double vx, double vy,
                          double vz, double costheta, double sintheta, double cosphi,
                          double sinphi) {
  const double vR = cosphi * vx + sinphi * vy;
  vr = costheta * vR + sintheta * vz;
  vtheta = -sintheta * vR + costheta * vz;
  vphi = cosphi * vy - sinphi * vx;
}

// Here rinv is 1 over the distance from the ring and Rinv is 1/R: they match dinv and rinv of
// get_torus_factors, not its names.
void get_advectionterm(double Br, double Btheta, double Bphi, double dBthetadr, double vx,
                       double vy, double vz, double& ax, double& ay, double& az, double rinv,
                       double Rinv, double costheta, double sintheta, double cosphi,
                       double sinphi) {
  // Derivatives of the field components along r, theta and phi.
  const double bpol = costheta * Br - sintheta * Btheta;  // poloidal field along R
  // This is minus the theta derivative of bpol, hence the minus signs in dBxdt and dBydt.
  const double dbpol = sintheta * Br + costheta * Btheta;
  const double dBxdr = -cosphi * sintheta * dBthetadr;
  const double dBxdt = -cosphi * dbpol;
  const double dBxdp = -sinphi * bpol - cosphi * Bphi;
  const double dBydr = -sinphi * sintheta * dBthetadr;
  const double dBydt = -sinphi * dbpol;
  const double dBydp = cosphi * bpol - sinphi * Bphi;
  const double dBzdr = costheta * dBthetadr;
  const double dBzdt = bpol;
  // v . grad of r, theta and phi.
  const double vdr = vx * costheta * cosphi + vy * costheta * sinphi + vz * sintheta;
  const double vdt = rinv * (-vx * sintheta * cosphi - vy * sintheta * sinphi + vz * costheta);
  const double vdp = Rinv * (-vx * sinphi + vy * cosphi);
  ax = vdr * dBxdr + vdt * dBxdt + vdp * dBxdp;
  ay = vdr * dBydr + vdt * dBydt + vdp * dBydp;
  // Bz does not vary with phi, so vdp has no term here.
  az = vdr * dBzdr + vdt * dBzdt;
}
