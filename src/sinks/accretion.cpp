// Accretion by the own sinks of one pass: which candidates each sink takes,
// whole or in part, and how the sink's mass, momentum, position, spin,
// internal energy and acceleration follow from what it takes.
#include <algorithm>
#include <cmath>

#include "commons/acclist.h"
#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/curlist.h"
#include "commons/delay.h"
#include "commons/f1.h"
#include "commons/logun.h"
#include "commons/nearmpt.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/table.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "sinks/pass.h"

namespace {

struct V3 {
  double x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 pos(int32_t j) { return {part.xyzmh(1, j), part.xyzmh(2, j), part.xyzmh(3, j)}; }
inline V3 vel(int32_t j) { return {part.vxyzu(1, j), part.vxyzu(2, j), part.vxyzu(3, j)}; }

// Specific orbital energy of a particle at separation d2 (squared) and
// relative velocity dv from a mass m (gravitational constant 1).
inline double orbital_energy(double dv2, double m, double r) { return 0.5 * dv2 - m / r; }

// Mass that a type-3 sink of outer radius R takes from a particle of mass mj
// and smoothing length hj at squared distance d2, moving radially at vr,
// whose step lasts dtj: the kernel-weighted inflow through the shell.  The
// kernel index is held at the table's end, where the kernel vanishes, for a
// sink whose radius exceeds R.
inline double partial_mass(double mj, double hj, double d2, double vr, double dtj, double R, double rin) {
  const double q2 = 4.0 * d2 / (R * R);
  int32_t k = static_cast<int32_t>(q2 * table.rdq2tab);
  k = std::clamp(k, 0, 40000);
  const int32_t k1 = std::min(k + 1, 40000);
  const double w = table.wtab(k) + (table.wtab(k1) - table.wtab(k)) * (q2 - k * table.dq2tab) * table.rdq2tab;
  const double D = 0.75 - 0.1875 * std::pow(rin, 4) - rin + 0.5 * rin * rin * rin;
  const double f = std::min(1.0, std::pow(R / (2.0 * hj), 3));
  return -(0.333333 * mj * vr * dtj * (2.0 / D) * (2.0 / R) * f * w) / R;
}

[[noreturn]] void print_stop(std::initializer_list<fio::FItem> items) {
  fio::write_free(logun.iuprint, items);
  fio::write_free(6, items);
  abort_job(1);
}

void one_sink(int32_t i, double dt) {
  auto& pass = sinkpass::pass;
  auto& iaccsink = sinkpass::iaccsink();
  const int32_t s = ptmass.listpm(i);
  const double hs = part.xyzmh(5, s);
  const V3 rs = pos(s);
  const int32_t nlist = curlist.nlstfull + pass.nrecvtot;

  // 1. candidates within the search radius
  int32_t nn = 0;
  for (int32_t k = 1; k <= nlist; ++k) {
    const int32_t j = curlist.listcur(k);
    if (accrem.iremove(j) != 0) continue;
    const V3 d = pos(j) - rs;
    if (dot(d, d) < hs * hs) {
      if (++nn > nptneighmax) print_stop({"ERROR - acc, iptneigh"});
      nearmpt.listnearpt(nn, i) = j;
    }
  }
  nearmpt.iptneigh(i) = nn;
  if (nn == 0) return;

  // 2. the sink at the start of its pass
  const int kind = phase.iphase(s);
  const double M0 = part.xyzmh(4, s);
  const V3 r0 = rs;
  const double u0 = part.vxyzu(4, s);
  const V3 a0 = {f1.f1vxyzu(1, s), f1.f1vxyzu(2, s), f1.f1vxyzu(3, s)};
  const double rin = ptmass.raccin, R = ptmass.raccout;
  const double r3 = kind == 3 ? rin : hs;
  V3 rw = r0, vw = vel(s);
  V3 S{0, 0, 0}, SX{0, 0, 0}, F{0, 0, 0};
  double U = 0;
  const int ib = typef.ibound;

  for (int32_t k = 1; k <= nn; ++k) {
    const int32_t j = nearmpt.listnearpt(k, i);
    iaccsink(j) = 0;
    const V3 rj = pos(j), vj = vel(j);
    const V3 d = rj - rw;
    const double d2 = dot(d, d);
    if (d2 >= hs * hs || accrem.iremove(j) != 0) continue;
    const double r = std::sqrt(d2);
    const V3 dv = vj - vw;
    const double dv2 = dot(dv, dv);
    const double vr = dot(d, dv) / r;
    const double e = orbital_energy(dv2, M0, r);
    // most-bound test against every other sink of the extended list
    double ebound = e;
    for (int32_t l = 1; l <= ptmass.nptmasstot; ++l) {
      if (l == i) continue;
      const int32_t pl = ptmass.listpm(l);
      const V3 dl = rj - pos(pl), dvl = vj - vel(pl);
      if (e > orbital_energy(dot(dvl, dvl), part.xyzmh(4, pl), std::sqrt(dot(dl, dl)))) {
        ebound = 1e10;
        break;
      }
    }
    const bool chosen = (ebound <= 0.0 && M0 * hs > d2 * (dv2 - vr * vr)) || d2 < rin * rin || kind == 1 ||
                        ib == 103 || ib == 102;
    if (!chosen) continue;

    double dm = 0;
    bool whole = d2 < r3 * r3;
    const double mj = part.xyzmh(4, j);
    if (!whole) {
      const double dtj = static_cast<double>(timei.isteps(j)) * dt / timei.imax;
      dm = partial_mass(mj, part.xyzmh(5, j), d2, vr, dtj, R, rin);
      if (mj - dm < nextmpt.dmpiece) whole = true;
    }
    if (whole) {
      phase.iphase(j) = -1;
      accrem.iremove(j) = 1;
      iaccsink(j) = i;
      if (j <= pass.ntot) {
        nextmpt.iptnew = 1;
        if (++acclist.nlstacc > nlstaccmax) print_stop({"ERROR nlstacc ", acclist.nlstacc});
        pass.naccthis += 1;
        acclist.listacc(acclist.nlstacc) = j;
      }
      dm = mj;
      pass.nacc_local(i) += 1;
      if (kind != 6) pass.macc_local(i) += static_cast<float>(dm);
      if (kind == 3) {
        const int32_t slot = j <= pass.ntot ? sort.idumpslot(j) : 0;
        fio::write_free(logun.iuprint, {"accreted ", slot, r, dm / nextmpt.dmpiece, nextmpt.dmpiece});
      }
    }
    // what the particle brings to the sink
    if (delay.notacc(j) % 2 != 0 || kind == 5 || kind == 6) continue;
    const double mold = accurpt.xmassacc(i) + accurpt.dmassacc(i);
    accurpt.dmassacc(i) += dm;
    const double mnew = accurpt.xmassacc(i) + accurpt.dmassacc(i);
    const double mu = dm * mold / mnew;
    const V3 ldv = cross(d, dv);
    S = {S.x + mu * ldv.x, S.y + mu * ldv.y, S.z + mu * ldv.z};
    accurpt.dmomaccx(i) += dm * vj.x;
    accurpt.dmomaccy(i) += dm * vj.y;
    accurpt.dmomaccz(i) += dm * vj.z;
    const V3 la = cross(rw, vj);
    ptmass.angaddx(i) += dm * la.x;
    ptmass.angaddy(i) += dm * la.y;
    ptmass.angaddz(i) += dm * la.z;
    SX = {SX.x + dm * rj.x, SX.y + dm * rj.y, SX.z + dm * rj.z};
    F = {F.x + dm * f1.f1vxyzu(1, j), F.y + dm * f1.f1vxyzu(2, j), F.z + dm * f1.f1vxyzu(3, j)};
    U += dm * part.vxyzu(4, j);
    rw = {(M0 * r0.x + SX.x) / mnew, (M0 * r0.y + SX.y) / mnew, (M0 * r0.z + SX.z) / mnew};
    vw = {(accurpt.xmomaccx(i) + accurpt.dmomaccx(i)) / mnew, (accurpt.xmomaccy(i) + accurpt.dmomaccy(i)) / mnew,
          (accurpt.xmomaccz(i) + accurpt.dmomaccz(i)) / mnew};
    if (!whole) part.xyzmh(4, j) = mj - dm;
  }

  // 4. closing the sink
  const double M = accurpt.xmassacc(i) + accurpt.dmassacc(i);
  part.xyzmh(4, s) = M;
  part.xyzmh(1, s) = (M0 * r0.x + SX.x) / M;
  part.xyzmh(2, s) = (M0 * r0.y + SX.y) / M;
  part.xyzmh(3, s) = (M0 * r0.z + SX.z) / M;
  part.vxyzu(1, s) = (accurpt.xmomaccx(i) + accurpt.dmomaccx(i)) / M;
  part.vxyzu(2, s) = (accurpt.xmomaccy(i) + accurpt.dmomaccy(i)) / M;
  part.vxyzu(3, s) = (accurpt.xmomaccz(i) + accurpt.dmomaccz(i)) / M;
  part.vxyzu(4, s) = (M0 * u0 + U) / M;
  ptmass.spinx(i) += S.x, ptmass.spiny(i) += S.y, ptmass.spinz(i) += S.z;
  ptmass.spinadx(i) += S.x, ptmass.spinady(i) += S.y, ptmass.spinadz(i) += S.z;
  const V3 an = {(M0 * a0.x + F.x) / M, (M0 * a0.y + F.y) / M, (M0 * a0.z + F.z) / M};
  const double an2 = dot(an, an), a02 = dot(a0, a0);
  if (std::fabs(an2 - a02) / (a02 + 1e-20) < 0.001) {
    f1.f1vxyzu(1, s) = an.x;
    f1.f1vxyzu(2, s) = an.y;
    f1.f1vxyzu(3, s) = an.z;
  }
}

}  // namespace

namespace sinkpass {

void accrete_own_sinks(double dt, int32_t) {
  for (int32_t i = 1; i <= ptmass.nptmass; ++i) one_sink(i, dt);
}

}  // namespace sinkpass
