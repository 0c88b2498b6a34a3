// Accretion radii of a binary held by one process: from the Roche lobes of
// the two stars or from the size of their orbit.  While the binary's mass is
// below 1.08 it is placed on a prescribed circular orbit that widens as it
// grows; the first event after that removes the centre-of-mass velocity of
// every particle once.
#include <cmath>

#include "commons/accurpt.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptbin.h"
#include "commons/ptmass.h"
#include "base/error.h"
#include "io/fio.h"
#include "sinks/sinks.h"

namespace {

bool prescribed = false;  // the prescribed orbit was applied at the latest events

// Sink entry of particle slot p among the own sinks.
int32_t entry_of(int32_t p) { return ptmass.listpm(1) == p ? 1 : 2; }

void set_split(int32_t p) {
  const int32_t k = entry_of(p);
  const double m = part.xyzmh(4, p);
  accurpt.xmassacc(k) = m;
  accurpt.dmassacc(k) = 0.0;
  accurpt.xmomaccx(k) = m * part.vxyzu(1, p);
  accurpt.xmomaccy(k) = m * part.vxyzu(2, p);
  accurpt.xmomaccz(k) = 0.0;
  accurpt.dmomaccx(k) = accurpt.dmomaccy(k) = accurpt.dmomaccz(k) = 0.0;
}

}  // namespace

void binary_accretion_radii() {
  if (ptmass.nptmass != 2) return;
  const bool roche = ptbin.accradtype == "v", sep = ptbin.accradtype == "s";
  if (!roche && !sep) return;
  const int32_t i1 = ptmass.listpm(1), i2 = ptmass.listpm(2);
  double q = part.xyzmh(4, i2) / part.xyzmh(4, i1);
  int32_t P = i1, S = i2;
  if (q > 1.0) {
    P = i2, S = i1;
    q = part.xyzmh(4, i1) / part.xyzmh(4, i2);
  }
  const double dx = part.xyzmh(1, P) - part.xyzmh(1, S), dy = part.xyzmh(2, P) - part.xyzmh(2, S),
               dz = part.xyzmh(3, P) - part.xyzmh(3, S);
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double dvx = part.vxyzu(1, P) - part.vxyzu(1, S), dvy = part.vxyzu(2, P) - part.vxyzu(2, S);
  const double M = part.xyzmh(4, P) + part.xyzmh(4, S);
  const double lz = dx * dvy - dy * dvx;
  const double p = lz * lz / M;
  const double f = ptbin.rochefrac;
  if (roche) {
    if (q < 0.05) {
      fio::write_free(logun.iuprint, {"ERROR: qratio < 0.05"});
      abort_job(1);
    }
    const double hP = f * p * (0.38 - 0.2 * std::log10(q));
    const double hS = q < 0.5 ? 0.462 * p * f * std::cbrt(q / (1.0 + q)) : f * p * (0.38 + 0.2 * std::log10(q));
    part.xyzmh(5, P) = hP;
    part.xyzmh(5, S) = hS;
    ptmass.raccout = ptmass.raccin = hS;
  } else {
    part.xyzmh(5, P) = part.xyzmh(5, S) = f * p;
    ptmass.raccout = ptmass.raccin = f * p;
  }

  if (M < 1.08) {
    // Coincident stars have no direction to orient the orbit by: they keep
    // their state.
    if (r == 0.0) return;
    const double s = (M - 1.0) / 0.08;
    const double a = 1.0 + 0.015 * s, Q = 0.6 + 0.035 * s;
    const double v = std::sqrt(M / a);
    const double ex = dx / r, ey = dy / r;
    part.xyzmh(4, P) = M / (1.0 + Q);
    part.xyzmh(4, S) = Q * M / (1.0 + Q);
    const double aP = a * Q / (1.0 + Q), aS = a / (1.0 + Q);
    part.xyzmh(1, P) = aP * ex, part.xyzmh(2, P) = aP * ey, part.xyzmh(3, P) = 0.0;
    part.vxyzu(1, P) = -Q * v / (1.0 + Q) * ey, part.vxyzu(2, P) = Q * v / (1.0 + Q) * ex, part.vxyzu(3, P) = 0.0;
    part.xyzmh(1, S) = -aS * ex, part.xyzmh(2, S) = -aS * ey, part.xyzmh(3, S) = 0.0;
    part.vxyzu(1, S) = v / (1.0 + Q) * ey, part.vxyzu(2, S) = -v / (1.0 + Q) * ex, part.vxyzu(3, S) = 0.0;
    set_split(P);
    set_split(S);
    prescribed = true;
  } else if (prescribed) {
    prescribed = false;
    double mt = 0, px = 0, py = 0, pz = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      if (phase.iphase(i) < 0) continue;
      const double m = part.xyzmh(4, i);
      mt += m;
      px += m * part.vxyzu(1, i), py += m * part.vxyzu(2, i), pz += m * part.vxyzu(3, i);
    }
    const double vx = px / mt, vy = py / mt, vz = pz / mt;
    for (int32_t i = 1; i <= part.npart; ++i) {
      if (phase.iphase(i) < 0) continue;
      part.vxyzu(1, i) -= vx, part.vxyzu(2, i) -= vy, part.vxyzu(3, i) -= vz;
    }
    for (int32_t k = 1; k <= 2; ++k) {
      const double m = part.xyzmh(4, ptmass.listpm(k));
      accurpt.xmomaccx(k) -= vx * m, accurpt.xmomaccy(k) -= vy * m, accurpt.xmomaccz(k) -= vz * m;
    }
    const int32_t u = logun.iuprint;
    fio::write_line(u, "");
    fio::write_free(u, {"ZEROING CENTER OF MASS VELOCITY"});
    fio::write_free(u, {"   ", vx, vy, vz, mt});
    fio::write_line(u, "");
  }
}
