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

// Monopole and quadrupole of a tree node of mass m and plain second moments
// S = (Sxx, Syy, Szz, Sxy, Syz, Sxz) about its centre, seen from a particle
// at separation d (from the particle to the node), r2 = |d|^2 + 1e-20.
// Adds to a (acceleration) and returns the potential term, consistent with
// the force: m/r + (3 d.S.d - tr(S) r^2) / (2 r^5), the potential of the
// traceless quadrupole 3S - tr(S) 1.
inline double grav_node(double m, const float* S, double dx, double dy, double dz, double r2, double& ax,
                        double& ay, double& az) {
  const double u = 1.0 / r2;
  const double u3 = u * std::sqrt(u);  // 1/r^3
  const double c = -3.0 * u * u3;      // -3/r^5
  const double sxx = S[0], syy = S[1], szz = S[2], sxy = S[3], syz = S[4], sxz = S[5];
  const double sdx = sxx * dx + sxy * dy + sxz * dz;
  const double sdy = sxy * dx + syy * dy + syz * dz;
  const double sdz = sxz * dx + syz * dy + szz * dz;
  const double q = dx * sdx + dy * sdy + dz * sdz;
  const double tr = sxx + syy + szz;
  const double g = 0.5 * (c * tr + (-4.0 * u * c - c * u) * q) + u3 * m;
  ax += c * sdx + g * dx;
  ay += c * sdy + g * dy;
  az += c * sdz + g * dz;
  // m/r + (3q - tr r^2)/(2 r^5)
  return std::sqrt(u) * m + 0.5 * u * u3 * (3.0 * q - tr * r2);
}
