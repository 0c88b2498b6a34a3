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
#include "sph/getcd.h"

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
  // (written so that a separation or smoothing length that is not a number
  // falls outside too: the table index is formed only for 0 <= q2 < 4)
  if (!(q2 < kerne.wsupport * kerne.wsupport)) return;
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

// ------------------------------------------------- divergence and curl
// Sums of particle i over its neighbours nb[0..nn-1] of its own kind within
// its kernel (position entry p of i, h its smoothing length), without the
// factor wnorm: the divergence sum -sum m_j (r_ij . v_ij) F and the h-
// derivative sum of the softened potential -sum m_j dptab/h^2 (only when
// WithDivGrad), and, for gas, the curl sum -sum m_j F (r_ij x v_ij), with
// F = gwtab/(h^4 r).
struct DivCurlSums {
  double div = 0, grad = 0, curl[3] = {0, 0, 0};
};
template <bool WithDivGrad>
inline DivCurlSums divcurl_sums(int32_t i, int32_t p, const FArray1<int8_t>& iphase,
                                const FArray2<double>& xyzmh, const FArray2<double>& vxyzu,
                                int32_t nn, const int32_t* nb) {
  DivCurlSums s;
  const int ph = iphase(i);
  const double xi = xyzmh(1, p), yi = xyzmh(2, p), zi = xyzmh(3, p), hi = xyzmh(5, p);
  const double vxi = vxyzu(1, i), vyi = vxyzu(2, i), vzi = vxyzu(3, i);
  const double h2 = hi * hi, h4 = h2 * h2, ws2 = kerne.wsupport * kerne.wsupport;
  for (int32_t k = 0; k < nn; ++k) {
    const int32_t j = nb[k];
    if (iphase(j) != ph) continue;
    const double dx = xi - xyzmh(1, j), dy = yi - xyzmh(2, j), dz = zi - xyzmh(3, j);
    const double dvx = vxi - vxyzu(1, j), dvy = vyi - vxyzu(2, j), dvz = vzi - vxyzu(3, j);
    const double r2 = dx * dx + 1.0e-20 + dy * dy + dz * dz;
    const double q2 = r2 / h2;
    if (!(q2 < ws2)) continue;
    const KLook kl = klook(q2);
    const double mj = xyzmh(4, j);
    const double f = kval(table.gwtab, kl) / (h4 * std::sqrt(r2));
    if constexpr (WithDivGrad) {
      s.grad -= mj * kval(table.dptab, kl) / h2;
      s.div -= mj * (dx * dvx + dy * dvy + dz * dvz) * f;
    }
    if (ph == 0) {
      s.curl[0] -= mj * f * (dy * dvz - dz * dvy);
      s.curl[1] -= mj * f * (dz * dvx - dx * dvz);
      s.curl[2] -= mj * f * (dx * dvy - dy * dvx);
    }
  }
  return s;
}

// ------------------------------------------------------------ pair forces
// The pair forces are summed by halves: the half of a pair (i, j) that uses
// the smoothing length of particle k (k = i or j) is evaluated for the entry
// i by the three functions below, for both halves alike.

// Sums of one entry: gravity of the neighbour halves g, softening grad-h
// term s, pressure ap, viscosity av and drag ad accelerations, potential,
// work sum, heating and the two drag time-step sums.
struct PairAcc {
  double g[3] = {0, 0, 0};
  double s[3] = {0, 0, 0};
  double ap[3] = {0, 0, 0};
  double av[3] = {0, 0, 0};
  double ad[3] = {0, 0, 0};
  double phi = 0, work = 0, heat = 0, tnum = 0, tden = 0;
};

// The run's constants of the pair forces.
struct PairConsts {
  double wnorm, wnormdust, ws2;  // kernel normalisations, wsupport^2
  int32_t iartvisc, idrag;
  double alpha, beta;
};

// Geometry of a pair: dx = r_i - r_j, r2 = |dx|^2 + 1e-20, r, 1/r, the unit
// vector rh = dx/r, the radial relative velocity vr = (v_i - v_j).rh (< 0
// when approaching) and |v_i - v_j| (needed by the drag only).
struct PairGeom {
  double dx[3], r2, r, rinv, rh[3], vr, dvabs;
};

// Kernel quantities of the half with smoothing length h of the particle k
// whose grad-h factor is omega_inv = 1/Omega and softening term zeta: the
// gradient factor G = wnorm gwtab/h^4 / Omega, the drag kernel K = wnormdust
// q^2 wtab/h^3 (when withK), the mass fraction F and the potential phi per
// unit partner mass of the softened gravity, and S = G zeta / 2.  Outside
// the kernel (q >= wsupport) the half has no SPH term and Newtonian gravity.
struct PairHalf {
  bool inside = false;
  double G = 0, K = 0, F = 1, phi = 0, S = 0;
};
// The factors of a half that depend on its smoothing length h alone: h^2,
// wnorm/h^4 and (withK) wnormdust/h^3.  An entry takes them once for all
// its own halves (HalfScale); a partner's half takes them when it is inside
// the kernel (LazyScale).  The same divisions either way.
struct HalfScale {
  double h, h2, g, k;
  HalfScale(const PairConsts& c, double h_, bool withK)
      : h(h_), h2(h_ * h_), g(c.wnorm / (h2 * h2)), k(withK ? c.wnormdust / (h2 * h_) : 0.0) {}
  double gfac() const { return g; }
  double kfac() const { return k; }
};
struct LazyScale {
  const PairConsts& c;
  double h, h2;
  LazyScale(const PairConsts& c_, double h_) : c(c_), h(h_), h2(h_ * h_) {}
  double gfac() const { return c.wnorm / (h2 * h2); }
  double kfac() const { return c.wnormdust / (h2 * h); }
};
template <class Scale>
inline PairHalf pair_half(const PairConsts& c, const PairGeom& p, const Scale& s, double omega_inv, double zeta,
                          bool withK) {
  PairHalf k;
  const double q2 = p.r2 / s.h2;
  if (!(q2 < c.ws2)) {
    k.phi = -p.rinv;
    return k;
  }
  const KLook kl = klook(q2);
  k.inside = true;
  k.G = s.gfac() * kval(table.gwtab, kl) * omega_inv;
  if (withK) k.K = s.kfac() * q2 * kval(table.wtab, kl);
  k.F = kval(table.fmtab, kl);
  k.phi = soft_potential(kl, q2, p.r, s.h);
  k.S = 0.5 * k.G * zeta;
  return k;
}
inline PairHalf pair_half(const PairConsts& c, const PairGeom& p, double h, double omega_inv, double zeta,
                          bool withK) {
  return pair_half(c, p, LazyScale(c, h), omega_inv, zeta, withK);
}

// What one half hands to its mirror: the viscous factor V and the drag
// coefficient kd (0 when the half has no such term).
struct PairHalfTerms {
  double V = 0, kd = 0;
};

// The SPH terms of one half (inside the kernel, pair not screened) on the
// entry, partner mass mj.  Gas pair: the pressure force -mj Pk G rh with
// Pk = (P_k - pext)/rho_k^2 and, when viscok, the viscous force -mj V rh and
// heating mj V vr (V of visc_factor with this half's G, the pair's mean
// inverse density rhobarinv and sound speed cbar, coefficients ai, aj and
// limiters fi, fj).  drag (gas particle k, type-1 solid partner): the drag
// coefficient kd of k's gas (density rhok, sound speed ck, slot slotk),
// the force -d rh with d = mj vr K kd, heating 2 d vr and the time-step sums.
inline PairHalfTerms pair_half_sph(PairAcc& a, const PairConsts& c, const PairHalf& k,
                                   const PairGeom& p, double mj, bool gaspair, bool viscok,
                                   double Pk, double rhobarinv, double cbar, double ai, double aj,
                                   double fi, double fj, bool drag, double rhok, double ck,
                                   int32_t slotk) {
  PairHalfTerms t;
  if (gaspair) {
    for (int q = 0; q < 3; ++q) a.ap[q] -= mj * Pk * k.G * p.rh[q];
    if (viscok) {
      t.V = visc_factor(c.iartvisc, p.vr, k.G, rhobarinv, cbar, c.alpha, c.beta, ai, aj, fi, fj);
      for (int q = 0; q < 3; ++q) a.av[q] -= mj * t.V * p.rh[q];
      a.heat += mj * t.V * p.vr;
    }
  } else if (drag) {
    t.kd = getcd(rhok, p.dvabs, ck, slotk, c.idrag);
    const double d = mj * p.vr * k.K * t.kd;
    for (int q = 0; q < 3; ++q) a.ad[q] -= d * p.rh[q];
    a.tden += mj * k.K / rhok;
    if (t.kd > 0.0) a.tnum += 3.0 * mj * k.K / (t.kd * rhok * rhok);
    a.heat += 2.0 * d * p.vr;
  }
  return t;
}

// The softened gravity of one half on the entry: -mj F dx/(2 r^3) and the
// potential mj phi/2 from a partner whose mass gravitates (real: not a
// ghost), and the softening grad-h term -mj S rh from any partner.
inline void pair_half_gravity(PairAcc& a, const PairHalf& k, const PairGeom& p, double mj,
                              bool real) {
  if (real) {
    const double r3inv = p.rinv * p.rinv * p.rinv;
    for (int q = 0; q < 3; ++q) a.g[q] -= 0.5 * mj * k.F * p.dx[q] * r3inv;
    a.phi += 0.5 * mj * k.phi;
  }
  for (int q = 0; q < 3; ++q) a.s[q] -= mj * k.S * p.rh[q];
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
