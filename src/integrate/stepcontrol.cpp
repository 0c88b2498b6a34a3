// Step-size control and the common step.
//
// The derivatives evaluated at the new state of a particle that ended its
// step are the third stage of the RKF1(2) pair: their difference from the
// start derivatives measures the local error (coefficient 1/512).  The error
// factor and the force, Courant, energy, drag and cooling limits give a factor
// F by which the step may change; the step stays a power of two of clock
// units: it shrinks below the wanted length for F < 0.97, doubles for F >= 2
// when the clock allows, and otherwise stays.  A factor that is not a number
// leaves the step unchanged.  Afterwards the end-of-step derivatives become
// the start derivatives of the next step.
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/divbcontrol.h"
#include "commons/divve.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal_l.h"
#include "commons/planetesimalr4.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/typef.h"
#include "base/error.h"
#include "integrate/removal.h"
#include "integrate/stepparts.h"
#include "io/fio.h"

namespace {

constexpr double log2_10 = 0.30103;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The smaller of two factors; a factor that is not a number makes the
// result not a number, whatever the order, so that the step stays.
inline double fmin_nan(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return nan;
  return b < a ? b : a;
}
inline double fmax_nan(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return nan;
  return b > a ? b : a;
}

// Everything the limits of one particle found, for the step and its messages.
struct Limits {
  double err[7] = {0, 0, 0, 0, 0, 0, 0};  // velocity, acceleration and du/dt differences
  double E = 0;                           // largest error over the tolerance
  double hterm = 0;                       // smoothing-length rate difference over tolh
  double dh3 = 0;                         // 3 |f1ha - f2ha|, the difference the report shows
  double dt = 0;                          // the step just finished
  double Ferr = 0, Fcour = 1e10, Fforce = 1e30, Fdrag = 1e10, F = 0;
  double S = 0, tC = 0, a2 = 0, f1sq = 0, f2sq = 0;
};

// The step factor of particle i (iphase >= 0) after its step dt.
inline Limits step_limits(int32_t i, double dt) {
  Limits L;
  L.dt = dt;
  const int8_t kind = phase.iphase(i);
  const bool sink = kind >= 1 && kind <= 9;
  const double tol = sink ? integ.tolptm : integ.tolgas;
  for (int c = 0; c < 3; ++c) L.err[c] = std::fabs(part.vxyzu(c + 1, i) - f2.vxyzhalf(c + 1, i));
  for (int c = 0; c < 3; ++c) L.err[3 + c] = std::fabs(f1.f1vxyzu(c + 1, i) - f2.f2vxyzu(c + 1, i));
  if (kind == 0 && !(cgas.encal == "r")) L.err[6] = std::fabs(f1.f1vxyzu(4, i) - f2.f2vxyzu(4, i));
  double emax = L.err[0];
  for (int c = 1; c < 7; ++c) emax = fmax_nan(emax, L.err[c]);
  const float dh = std::fabs(f1.f1ha(1, i) - f2.f2ha(1, i));  // in 4-byte arithmetic
  L.dh3 = 3.0 * static_cast<double>(dh);
  L.hterm = L.dh3 / integ.tolh;
  L.E = fmax_nan(emax / tol, L.hterm);
  L.Ferr = 1.0 / std::sqrt(L.E * integ.errfac * dt + 1e-4);
  if (sink) {
    L.F = L.Ferr;
    return L;
  }
  const double h = part.xyzmh(5, i);
  for (int c = 1; c <= 3; ++c) {
    L.f1sq += f1.f1vxyzu(c, i) * f1.f1vxyzu(c, i);
    L.f2sq += f2.f2vxyzu(c, i) * f2.f2vxyzu(c, i);
  }
  L.a2 = fmax_nan(L.f1sq, L.f2sq);
  L.Fforce = 0.3 * std::sqrt(h / std::sqrt(L.a2)) / dt;
  if (kind >= 10) {
    if (kind >= 11 && planetesimal_l.lgasdrag && planetesimalr4.dragtsden(i) > 0.0f)
      L.Fdrag = 0.1 * planetesimalr4.dragtsnum(i) / planetesimalr4.dragtsden(i) / dt;
    L.F = fmin_nan(L.Ferr, fmin_nan(L.Fforce, L.Fdrag));
    return L;
  }
  // Gas: the Courant limit with the viscous signal speed.
  const float divvr = divve.divv(i) / densi.rho(i);  // velocity divergence, 4-byte division
  const float cs = std::sqrt(eosq.vsound(i) * eosq.vsound(i));
  const double adiv = std::fabs(static_cast<double>(divvr));
  double A, B = 0.0;
  if (typef.iartvisc >= 6) {
    A = static_cast<double>(numpa.alphaMM(i) * cs);
    if (divvr < 0.0f) B = 2.0 * numpa.alphaMM(i) * h * adiv;
  } else {
    A = numpa.alpha * cs;
    if (divvr < 0.0f) B = numpa.beta * h * adiv;
  }
  L.S = cs * divbcontrol.overclean_fac + 1.2 * (A + B) + h * adiv;
  L.tC = 0.3 * h / L.S;
  L.Fcour = L.tC / dt;
  L.F = fmin_nan(L.Ferr, fmin_nan(L.Fcour, L.Fforce));
  if (typef.ipdvwork == 4) {
    const double u = part.vxyzu(4, i);
    L.F = fmin_nan(L.F, fmin_nan(0.05 * std::fabs(u / f1.f1vxyzu(4, i)) / dt,
                                 0.05 * std::fabs(u / f2.f2vxyzu(4, i)) / dt));
  }
  if (planetesimal_l.lgasdrag && planetesimalr4.dragtsden(i) > 0.0f) {
    L.Fdrag = 0.1 * planetesimalr4.dragtsnum(i) / planetesimalr4.dragtsden(i) / dt;
    L.F = fmin_nan(L.F, L.Fdrag);
  }
  if (cgas.encal == "c") {
    if (ptmass.nptmass <= 0) fail("ERROR - nptmass.LE.0 for encal.EQ.c");
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double r = std::sqrt(x * x + y * y + z * z);
    const double M = part.xyzmh(4, ptmass.listpm(1));
    L.F = fmin_nan(L.F, 0.3 * cgas.coolrate * std::sqrt(r * r * r / M) / dt);
  }
  return L;
}

// Writes a group of lines to the print unit without lines of another
// particle between them.
void write_group(const std::vector<std::vector<fio::FItem>>& lines, const char* formatted_first) {
#pragma omp critical(writeiprint)
  {
    if (formatted_first) fio::write_line(logun.iuprint, formatted_first);
    for (const auto& l : lines) fio::write_free(logun.iuprint, l);
  }
}

// The step-too-small report; ends the job.
[[noreturn]] void step_too_small(int32_t i, const Limits& L) {
  const int32_t d = sort.idumpslot(i);
  std::vector<std::vector<fio::FItem>> lines = {
      {i, d, phase.iphase(i), part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)},
      {part.vxyzu(1, i), part.vxyzu(2, i), part.vxyzu(3, i), part.vxyzu(4, i), part.xyzmh(5, i)},
      {f1.f1vxyzu(1, i), f1.f1vxyzu(2, i), f1.f1vxyzu(3, i)},
      {f2.f2vxyzu(1, i), f2.f2vxyzu(2, i), f2.f2vxyzu(3, i)},
      {L.Ferr, L.Fcour, L.Fforce},
      {L.F, L.Fdrag},
      {nlim.nneigh(i), densi.rho(i)},
      {L.err[0], L.err[1], L.err[2]},
      {L.err[3], L.err[4], L.err[5], L.err[6], L.dh3},
  };
#pragma omp critical(writeiprint)
  {
    fio::write_line(logun.iuprint, "STEP : Step too small ! Nothing can help!");
    for (const auto& l : lines) fio::write_free(logun.iuprint, l);
    abort_job(1);
  }
  abort_job(1);
}

// The new step of particle i (iphase >= 0) that ended its step of isteps(i)
// clock units; r: clock units left in the interval.
inline int32_t new_step(int32_t i, double dtmax, int64_t r, int32_t istepmin_old) {
  const int64_t imax = timei.imax;
  const int64_t old = timei.isteps(i);
  const double dt = static_cast<double>(old) * dtmax / static_cast<double>(imax);
  const Limits L = step_limits(i, dt);
  const double F = L.F;
  int64_t s = old;
  if (F < 0.97) {
    const double w = F * dt;
    // Halvings of the interval that reach below the wanted step; the count
    // goes through the checked conversion, so a value that is not a number
    // stops, and one far outside the bins is held at the limits below.
    double x = std::log10(dtmax / w) / log2_10;
    if (x > 1e6) x = 1e6;
    if (x < -1e6) x = -1e6;
    int64_t n = checked_index(x, -1000000, 1000000, "ERROR - ibin.LT.0 .OR. ibin.GT.30 (no number)") + 1;
    if (n < 0 || n > 30) {
      const std::initializer_list<fio::FItem> v = {
          n, w, dtmax, old, i, F, L.Ferr, L.Fcour, L.Fforce, L.Fdrag, part.xyzmh(5, i), eosq.vsound(i),
          numpa.alphaMM(i), L.S, L.tC, phase.iphase(i), L.f1sq, L.f2sq, L.a2};
      if (n < 0) fail("ERROR - ibin.LT.0 .OR. ibin.GT.30 ", v);
      report("ERROR - ibin.LT.0 .OR. ibin.GT.30 ", v);
      n = 30;
    }
    s = imax >> n;
    if (s < 2 && F == L.Ferr) {
      // The error factor binds below two clock units: the tolerance is raised
      // for this particle and this step only, by ratio^2.
      const double ratio = 2.0 * (dtmax / static_cast<double>(imax)) / w;
      const int32_t d = sort.idumpslot(i);
      if (0.999 * L.hterm < L.E && L.E < 1.001 * L.hterm) {
        timei.isteps(i) = static_cast<int32_t>(s);
        if (ratio > 4.0) {
          write_group({{" Tolerance increase too high"}}, "**** R-K TOLERANCE TEMPORALLY INCREASED FOR dh ****");
        } else {
          write_group({{" Increased by:", ratio * ratio},
                       {"  part. i x,y,z", i, d, part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)},
                       {"    vx,vy,vz", part.vxyzu(1, i), part.vxyzu(2, i), part.vxyzu(3, i)},
                       {"    h,rho", part.xyzmh(5, i), densi.rho(i)},
                       {"    rm1,rmc,rmc2", L.Ferr, L.Fcour, L.Fforce},
                       {"    neigh ", nlim.nneigh(i)},
                       {"    divv ", divve.divv(i)},
                       {"    f1h,f2h ", f1.f1ha(1, i), f2.f2ha(1, i)},
                       {"    tryst,omin ", s, istepmin_old}},
                      "**** R-K TOLERANCE TEMPORALLY INCREASED FOR dh ****");
          s = 2;
        }
      } else {
        s = 2;
        write_group({{" R-K tolerance increased: ", ratio * ratio, i, d},
                     {"    rm1,rmc,rmc2", L.Ferr, L.Fcour, L.Fforce},
                     {"    errs ", L.err[3], L.err[4], L.err[5], L.err[6]}},
                    nullptr);
      }
    }
  } else if (F >= 2.0) {
    // A step grows only at a clock time that is a multiple of its new length.
    if (r % (2 * old) == 0) s = 2 * old;
  }
  if (s > imax) s = imax;
  if (s < 2) step_too_small(i, L);
  return static_cast<int32_t>(s);
}

}  // namespace

void end_of_step_pass(int32_t nhalf, double dtmax, int64_t r, double tnow, int32_t istepmin_old) {
  const int32_t nfull = curlist.nlstfull, nlst = nfull + nhalf;
  const bool carry_alpha = typef.iartvisc >= 6;
#pragma omp parallel
  {
    // 1. Half steps that fall on this event.
#pragma omp for schedule(runtime)
    for (int32_t k = nfull + 1; k <= nlst; ++k) complete_half_step(curlist.listcur(k));
    // 2. Removal of particles that left the computed region.
#pragma omp for schedule(runtime)
    for (int32_t k = 1; k <= nfull; ++k) {
      const int32_t i = curlist.listcur(k);
      if (phase.iphase(i) >= 0) removal_test(i, tnow);
    }
    // 3. Adoption of the evaluated state (h also for a removed particle).
#pragma omp for schedule(runtime)
    for (int32_t k = 1; k <= nfull; ++k) {
      const int32_t i = curlist.listcur(k);
      current.iscurrent(i) = 0;
      const int8_t kind = phase.iphase(i);
      if (kind >= 0) {
        for (int c = 1; c <= 3; ++c) part.vxyzu(c, i) = dum.dumvxyzu(c, i);
        if (kind == 0) part.vxyzu(4, i) = dum.dumvxyzu(4, i);
      }
      part.xyzmh(5, i) = dum.dumxyzmh(5, i);
    }
    // 4. New steps.
    int32_t smin = std::numeric_limits<int32_t>::max(), smax = std::numeric_limits<int32_t>::min();
    int32_t smingas = std::numeric_limits<int32_t>::max();
#pragma omp for schedule(runtime)
    for (int32_t k = 1; k <= nfull; ++k) {
      const int32_t i = curlist.listcur(k);
      const int8_t kind = phase.iphase(i);
      if (kind < 0) continue;
      const int32_t s = new_step(i, dtmax, r, istepmin_old);
      timei.isteps(i) = s;
      timei.it1(i) = timei.it0(i) + s / 2;
      timeextra.it2(i) = timei.it0(i) + s;
      if (s < smin) smin = s;
      if (s > smax) smax = s;
      if (kind == 0 && s < smingas) smingas = s;
    }
    // 5. The end-of-step derivatives start the next step.
#pragma omp for schedule(runtime)
    for (int32_t k = 1; k <= nfull; ++k) {
      const int32_t i = curlist.listcur(k);
      if (phase.iphase(i) < 0) continue;
      for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = f2.f2vxyzu(c, i);
      f1.f1ha(1, i) = f2.f2ha(1, i);
      if (carry_alpha) f1.f1ha(2, i) = f2.f2ha(2, i);
    }
    // 6. This process's step extremes.
#pragma omp critical(stepextremes)
    {
      if (smin < init.istepmin) init.istepmin = smin;
      if (smingas < init.istepmingas) init.istepmingas = smingas;
      if (smax > init.istepmax) init.istepmax = smax;
    }
  }
}

void common_step(int64_t itime) {
  const int32_t npart = part.npart;
  const int64_t s = init.istepmin;
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= npart; ++i) {
    if (timei.it0(i) != itime) continue;  // in the middle of its step: keeps it to its end
    timei.isteps(i) = static_cast<int32_t>(s);
    timei.it1(i) = static_cast<int32_t>(timei.it0(i) + s / 2);
    timeextra.it2(i) = static_cast<int32_t>(timei.it0(i) + s);
  }
}
