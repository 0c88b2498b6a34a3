// Gravity of one pair: the acceleration factor F (the pair adds F * d to the
// acceleration of particle i, d pointing from i to its partner j) and the
// potential term P (added to a positive potential sum) for partner mass m at
// squared separation r2 (already including the 1e-20 guard) and r = sqrt(r2).
#pragma once

#include <cmath>

struct PairGrav {
  double F;
  double P;
};

// Plain Newtonian point masses.
inline PairGrav grav_newton(double m, double r2, double r) { return {m / (r2 * r), m / r}; }

// Planet with a surface of radius R: the force tapers as 1 - L^4 with
// L = (2R - r)/R inside 2R (zero at R, repulsive inside); the potential
// term stays m/r.
inline PairGrav grav_taper(double m, double r2, double r, double R) {
  double F = m / (r2 * r);
  if (r <= 2.0 * R) {
    const double L = (2.0 * R - r) / R;
    const double L2 = L * L;
    F *= 1.0 - L2 * L2;
  }
  return {F, m / r};
}

// Point-mass softening laws with softening length eps: 0 Newtonian, 1 cubic
// spline (softening length eps/2, Newtonian beyond eps), 2 Plummer,
// 3 fourth-root law.  Returns false for an unknown law.
inline bool grav_softened(int law, double eps, double m, double r2, double r, PairGrav& g) {
  switch (law) {
    case 0:
      g = grav_newton(m, r2, r);
      return true;
    case 1: {
      const double e = 0.5 * eps;
      const double q2 = r2 / (e * e);
      if (q2 >= 4.0) {
        g = grav_newton(m, r2, r);
        return true;
      }
      const double q = std::sqrt(q2);
      const double q3 = q2 * q, q4 = q2 * q2, q5 = q4 * q;
      const double me3 = m / (e * e * e), me = m / e;
      if (q2 < 1.0) {
        g.F = me3 * (4.0 / 3.0 - 1.2 * q2 + 0.5 * q3);
        g.P = -me * ((2.0 / 3.0) * q2 - 0.3 * q4 + 0.1 * q5 - 1.4);
      } else {
        g.F = me3 * (8.0 / 3.0 - 3.0 * q + 1.2 * q2 - q3 / 6.0 - 1.0 / (15.0 * q3));
        g.P = -me * ((4.0 / 3.0) * q2 - q3 + 0.3 * q4 - q5 / 30.0 - 1.6 + 1.0 / (15.0 * q));
      }
      return true;
    }
    case 2: {
      const double s2 = r2 + eps * eps;
      const double s = std::sqrt(s2);
      g = {m / (s2 * s), m / s};
      return true;
    }
    case 3: {
      const double e2 = eps * eps;
      const double w = r2 * r2 + e2 * e2;
      const double s = std::sqrt(std::sqrt(w));
      g = {m * r2 / (s * w), m / s};
      return true;
    }
    default:
      return false;
  }
}

// The node law (monopole and quadrupole) for one value.
namespace node_law_scalar {
struct Lanes {
  using V = double;
  static double set1(double a) { return a; }
  static double vsqrt(double a) { return std::sqrt(a); }
};
#include "tree/nodelaw.h"
}  // namespace node_law_scalar

// The law for one node of moments S (stored as floats): adds to a
// (acceleration) and returns the potential term.
inline double grav_node(double m, const float* S, double dx, double dy, double dz, double r2, double& ax,
                        double& ay, double& az) {
  const double s[6] = {S[0], S[1], S[2], S[3], S[4], S[5]};
  double t[4];
  node_law_scalar::node_law(m, s, dx, dy, dz, r2, t);
  ax += t[0];
  ay += t[1];
  az += t[2];
  return t[3];
}
