// The physics of one pair or one particle of the derivative evaluation, as
// small inline functions of their inputs.  The loops of the density
// iteration, the divergence pass and the pair forces are built around them.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "commons/farray.h"
#include "commons/kerne.h"
#include "commons/table.h"

namespace sph {

// ------------------------------------------------------------------ kernel
// One look-up of the kernel tables at q^2 = r^2/h^2 (q^2 < 4): the truncated
// index, its successor (held at 40000) and the linear weight in q^2.  One
// pair uses the same look-up for every table it reads.
struct KLook {
  int32_t i, j;
  double d;
};
inline KLook klook(double q2) {
  const int32_t i = static_cast<int32_t>(q2 * table.rdq2tab);
  const int32_t j = std::min(i + 1, 40000);
  return {i, j, (q2 - i * table.dq2tab) * table.rdq2tab};
}
// Value of table t (indexed from 0) at the look-up k.
inline double kval(const FArray1<double>& t, const KLook& k) {
  const double* p = t.data();
  return p[k.i] + k.d * (p[k.j] - p[k.i]);
}

// Density sums of one neighbour: mj w/h^3 into s and its h-derivative
// mj (1/h)(-r w'/h^4 - 3 w/h^3) into d (without the factor wnorm).
inline void density_pair(double mj, double r2, double h, double& s, double& d) {
  const double h2 = h * h, h3 = h2 * h;
  const double q2 = r2 / h2;
  if (q2 >= kerne.wsupport * kerne.wsupport) return;
  const KLook k = klook(q2);
  const double w = kval(table.wtab, k), gw = kval(table.gwtab, k);
  const double r = std::sqrt(r2);
  s += mj * w / h3;
  d += (mj / h) * (-r * gw / (h3 * h) - 3.0 * w / h3);
}

// Softened pair potential per unit partner mass at separation r inside the
// kernel of h: (fptab(q) + c/q)/h, with c = wpotc1 beyond wpart1 and wpotc2
// beyond wpart2 (q^2 compared, the potential term written with 1/r).
inline double soft_potential(const KLook& k, double q2, double r, double h) {
  double phi = kval(table.fptab, k) / h;
  if (q2 > kerne.wpart2 * kerne.wpart2)
    phi += kerne.wpotc2 / r;
  else if (q2 > kerne.wpart1 * kerne.wpart1)
    phi += kerne.wpotc1 / r;
  return phi;
}

// ------------------------------------------------------------ viscosity
// Limiter of viscosity form 2: |divv/rho| / (|divv/rho| + |curlv/rho| +
// 1e-4 c/h), with divv and curlv holding rho times the divergence and curl.
inline double balsara(double divv, double curlv, double rho, double c, double h) {
  const double a = std::fabs(divv / rho), b = std::fabs(curlv / rho);
  return a / (a + b + 1.0e-4 * c / h);
}

// Viscous factor V of one half of an approaching pair (vr < 0): G the half's
// kernel factor, rhobarinv = 2/(rho_i + rho_j), cbar the mean sound speed,
// alpha and beta the run's parameters, ai, aj the per-particle coefficients
// and fi, fj the limiters of form 2.  The half pushes the pair apart by
// -m_j V rhat and heats it by m_j V vr.
inline double visc_factor(int32_t iartvisc, double vr, double G, double rhobarinv, double cbar,
                          double alpha, double beta, double ai, double aj, double fi, double fj) {
  switch (iartvisc) {
    case 2: {
      const double vp = 0.5 * vr * (fi + fj);
      return rhobarinv * (G / 2.0) * vp * (beta * vp - alpha * cbar);
    }
    case 6:
      return rhobarinv * (G / 2.0) * (vr / 2.0) * (2.0 * vr - cbar) * (ai + aj);
    case 7:
      return rhobarinv * (G / 2.0) * vr * (2.0 * vr - cbar * (ai + aj) / 2.0);
    default:
      return rhobarinv * (G / 2.0) * vr * (beta * vr - alpha * cbar);
  }
}

// Rate of the per-particle viscosity coefficient: relaxation towards alphamin
// on the time h/(0.2 |c|) and the compression source -min(divv/rho, 0).
inline float alpha_source(double alphamin, float alphai, float c, double h, float divv, float rho) {
  const double a = static_cast<double>(alphai), cs = std::fabs(static_cast<double>(c));
  const double dv = static_cast<double>(divv) / static_cast<double>(rho);
  return static_cast<float>((alphamin - a) * 0.2 * cs / h - std::min(dv, 0.0));
}

// A pair (i, j) is screened by a point mass at s when s lies inside the
// sphere that has the pair's separation as its diameter.
inline bool screens(const double s[3], const double ri[3], const double rj[3]) {
  double dot = 0;
  for (int c = 0; c < 3; ++c) dot += (s[c] - ri[c]) * (s[c] - rj[c]);
  return dot < 0.0;
}

// ----------------------------------------------------------- gravity halves
// Newtonian point-mass gravity of partner mass m at separation vector d (from
// the particle to the partner, r2 including the 1e-20): acceleration m d/r^3
// and the positive potential term m/r.
inline void newton(double m, const double d[3], double r2, double g[3], double& pot) {
  const double r = std::sqrt(r2), f = m / (r2 * r);
  g[0] += f * d[0];
  g[1] += f * d[1];
  g[2] += f * d[2];
  pot += m / r;
}

}  // namespace sph
