// Prediction of the particles that are not advanced at an event: every
// particle's stored state belongs to the start of its own step, and the
// derivative evaluation needs all of them at the event time.  The first-order
// extrapolation y0 + tau f1 with tau the time since the step began gives a
// particle at its half step the Runge-Kutta half-step state, copies a
// particle whose step has just been updated (tau = 0), and moves every other
// particle to the event.
#include <algorithm>

#include "commons/cgas.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/timeextra.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/useles.h"
#include "integrate/stepparts.h"

namespace {

// Time in simulation units from clock t0 to clock itime.
inline double tau_of(int64_t itime, int32_t t0, double dtmax) {
  return static_cast<double>(itime - t0) * dtmax / static_cast<double>(timei.imax);
}

// The predicted viscosity coefficient, clamped into [alphamin, alphamax].
inline float predicted_alpha(float alpha, double tau, float rate) {
  double a = static_cast<double>(alpha) + tau * static_cast<double>(rate);
  a = std::min(numpa.alphamax, a);
  a = std::max(a, numpa.alphamin);
  return static_cast<float>(a);
}

// One slot's predicted state: position and velocity from slot s, the rates
// of slot r (s itself for a real particle, its real particle for a ghost).
// The radiative law (u held, radiation variables copied) is refused by the
// run-parameter reader and has no branch here.
inline void predict_slot(int32_t s, int32_t r, double tau, bool iso_u) {
  datums.nodemoved(s) = 1;
  for (int c = 1; c <= 3; ++c) dum.dumxyzmh(c, s) = part.xyzmh(c, s) + tau * part.vxyzu(c, s);
  for (int c = 1; c <= 3; ++c) dum.dumvxyzu(c, s) = part.vxyzu(c, s) + tau * f1.f1vxyzu(c, r);
  dum.dumxyzmh(4, s) = part.xyzmh(4, s);
  dum.dumxyzmh(5, s) = part.xyzmh(5, s) + tau * static_cast<double>(f1.f1ha(1, r));
  double u = part.vxyzu(4, s);
  if (!iso_u) u += tau * f1.f1vxyzu(4, r);
  if (typef.ipdvwork == 2 && u < 0.0) u = 0.15;
  dum.dumvxyzu(4, s) = u;
}

inline bool u_held() { return cgas.encal == "m"; }

inline void predict_particle(int32_t i, double dtmax, int64_t itime, bool held, bool visc) {
  if (phase.iphase(i) < 0) return;
  const double tau = tau_of(itime, timei.it0(i), dtmax);
  predict_slot(i, i, tau, held);
  if (visc) dum.dumalpha(i) = predicted_alpha(numpa.alphaMM(i), tau, f1.f1ha(2, i));
}

}  // namespace

void predict_all(double dtmax, int64_t itime) {
  const int32_t npart = part.npart;
  const bool held = u_held(), visc = typef.iartvisc >= 6;
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= npart; ++i) predict_particle(i, dtmax, itime, held, visc);
}

void predict_bin(double dtmax, int64_t itime, int32_t b) {
  const int32_t n = timeextra.nlstbins(b);
  const bool held = u_held(), visc = typef.iartvisc >= 6;
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= n; ++k) predict_particle(timeextra.listbins(k, b), dtmax, itime, held, visc);
}

void predict_sinks(double dtmax, int64_t itime, bool fullstep) {
  const int32_t n = ptmass.nptmass;
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = ptmass.listpm(k);
    datums.nodemoved(i) = 1;
    const double tau = tau_of(itime, timei.it0(i), dtmax);
    for (int c = 1; c <= 3; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i) + tau * part.vxyzu(c, i);
    for (int c = 1; c <= 3; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i) + tau * f1.f1vxyzu(c, i);
    dum.dumxyzmh(4, i) = part.xyzmh(4, i);
    if (fullstep) dum.dumxyzmh(5, i) = part.xyzmh(5, i);
  }
}

void predict_ghosts(double dtmax, int64_t itime) {
  const int32_t first = part.npart + 1, last = part.npart + ghost.nghost;
  const bool held = u_held(), visc = typef.iartvisc >= 6;
#pragma omp parallel for schedule(runtime)
  for (int32_t g = first; g <= last; ++g) {
    if (phase.iphase(g) < 0) continue;
    const int32_t r = ghost.ireal(g);
    const double tau = tau_of(itime, timei.it0(r), dtmax);
    predict_slot(g, r, tau, held);
    if (visc) dum.dumalpha(g) = predicted_alpha(numpa.alphaMM(r), tau, f1.f1ha(2, r));
  }
}

void cap_predicted_h(int32_t ntot) {
  const double hmax = useles.hmax;
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= ntot; ++i) dum.dumxyzmh(5, i) = std::min(hmax, dum.dumxyzmh(5, i));
}

void complete_half_steps(int32_t from, int32_t to) {
#pragma omp parallel for schedule(runtime)
  for (int32_t k = from; k <= to; ++k) complete_half_step(curlist.listcur(k));
}
