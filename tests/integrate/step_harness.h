// Harness of the integrator tests: a run set up from a list of bodies,
// stand-in right-hand sides in place of the derivative evaluation (an
// analytic ODE, direct softened gravity), a tree driver that only counts,
// and a log of the events the integrator ran.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "io/fio.h"

#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/divbcontrol.h"
#include "commons/divve.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/nextmpt.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal_l.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/useles.h"
#include "integrate/integrate.h"
#include "integrate/services.h"
#include "step_fixture.h"

namespace steptest {

struct Body {
  double x, y, z, m, h, vx, vy, vz, u;
  int kind = 0;  // iphase
};

// What the stand-in evaluation computes for each listed particle.
struct Rhs {
  enum Kind { zero, decay, oscillator, gravity } kind = zero;
  double lambda = 0;   // decay: du/dt = lambda u
  double omega2 = 0;   // oscillator: a = -omega^2 x
  double eps = 0.1;    // gravity: softening length
  float vsound = 0;    // sound speed reported to the step control (its Courant limit)
};
inline Rhs rhs;

// One evaluation as the integrator made it.
struct Event {
  int32_t icall;
  int64_t itime;
  int32_t nlst, nlstfull;
  int32_t isteps1;  // step of the first listed particle
  int32_t it0_1;    // start of its step
  std::vector<int32_t> listed;  // listcur(1..nlst)
  std::vector<int32_t> it1bin;  // it1bin(1..30) when the evaluation ran
  int32_t istepmin, istepmax, istepmingas;  // block init when the evaluation ran
};
inline std::vector<Event> events;

// One tree operation.
struct TreeOp {
  int32_t mode;
  int64_t itime;
  int32_t nlst;
};
inline std::vector<TreeOp> treeops;

// The stand-in right-hand side: derivatives of the listed particles at the
// predicted state, no change of the smoothing length, density 1, the chosen
// sound speed, no divergence.
inline void standin_eval(double, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                         FArray2<double>& dv, FArray2<float>& dha, int32_t npart, int32_t, FArray1<float>&,
                         FArray2<double>*) {
  const int32_t n = curlist.nlst;
  Event ev{call.icall, itime, n, curlist.nlstfull, n > 0 ? timei.isteps(curlist.listcur(1)) : 0,
           n > 0 ? timei.it0(curlist.listcur(1)) : 0, {}, {}, init.istepmin, init.istepmax, init.istepmingas};
  for (int32_t k = 1; k <= n; ++k) ev.listed.push_back(curlist.listcur(k));
  for (int32_t b = 1; b <= nbinmax; ++b) ev.it1bin.push_back(timeextra.it1bin(b));
  events.push_back(std::move(ev));
#pragma omp parallel for schedule(static)
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = curlist.listcur(k);
    double a[3] = {0, 0, 0}, du = 0;
    switch (rhs.kind) {
      case Rhs::zero: break;
      case Rhs::decay: du = rhs.lambda * vxyzu(4, i); break;
      case Rhs::oscillator:
        for (int c = 0; c < 3; ++c) a[c] = -rhs.omega2 * xyzmh(c + 1, i);
        break;
      case Rhs::gravity:
        for (int32_t j = 1; j <= npart; ++j) {
          if (j == i || phase.iphase(j) < 0) continue;
          const double dx = xyzmh(1, j) - xyzmh(1, i), dy = xyzmh(2, j) - xyzmh(2, i),
                       dz = xyzmh(3, j) - xyzmh(3, i);
          const double r2 = dx * dx + dy * dy + dz * dz + rhs.eps * rhs.eps;
          const double f = xyzmh(4, j) / (r2 * std::sqrt(r2));
          a[0] += f * dx;
          a[1] += f * dy;
          a[2] += f * dz;
        }
        break;
    }
    for (int c = 0; c < 3; ++c) dv(c + 1, i) = a[c];
    dv(4, i) = du;
    dha(1, i) = 0.0f;
    dha(2, i) = 0.0f;
    densi.rho(i) = 1.0f;
    eosq.vsound(i) = rhs.vsound;
    divve.divv(i) = 0.0f;
  }
}

// Polls of the "secret" file.
inline int64_t secmes_calls = 0;
inline void counting_secmes() { ++secmes_calls; }

// A tree driver that records what it was asked and builds nothing.
inline void counting_tree(int32_t mode, int32_t itime, int32_t, int32_t, FArray2<double>&, FArray2<double>&) {
  treeops.push_back({mode, itime, curlist.nlst});
}

// Options of a plain run: adiabatic gas law, no boundaries, no sinks, first
// call of the process, initial step dtmax/ratio at time 0.
inline void reset_run(double dtinit) {
  reset_clock();
  step_reset_first_call();
  integrator_services() = IntegratorServices{};
  typef = typef_t{};
  cgas.encal = "a";
  cgas.gamma = 5.0 / 3.0;
  integ.tolgas = 1e-3;
  integ.tolptm = 1e-3;
  integ.tolh = 1e-3;
  integ.errfac = 1.0 / 512.0;
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  numpa.alphamin = 0.1;
  numpa.alphamax = 1.0;
  divbcontrol.overclean_fac = 1.0;
  ptdump.nptdumps = 1;
  ptdump.iuptmass = 0;
  ptmass.nptmass = 0;
  ptmass.nptmasstot = 0;
  ptmass.iptcreate = 0;
  nextmpt = nextmpt_t{};
  ghost.nghost = 0;
  useles.hmax = 0.0;
  gtime.gt = 0.0;
  debug.debugmode = "";
  acclist.nlstacc = 0;
  planetesimal_l.lgasdrag = 0;
  init.dtinit = dtinit;
  rhs = Rhs{};
  events.clear();
  treeops.clear();
  secmes_calls = 0;
}

// The bodies as own particles 1..n at the start of their steps.
inline void load(const std::vector<Body>& b) {
  const int32_t n = static_cast<int32_t>(b.size());
  part.npart = n;
  int32_t live = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const Body& q = b[i - 1];
    const double xv[5] = {q.x, q.y, q.z, q.m, q.h};
    const double vv[4] = {q.vx, q.vy, q.vz, q.u};
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = xv[c - 1];
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = vv[c - 1];
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = f2.f2vxyzu(c, i) = 0.0;
    f1.f1ha(1, i) = f1.f1ha(2, i) = f2.f2ha(1, i) = f2.f2ha(2, i) = 0.0f;
    phase.iphase(i) = static_cast<int8_t>(q.kind);
    live += q.kind >= 0;
    timei.isteps(i) = 0;
    numpa.alphaMM(i) = 1.0f;
    unique.iunique(i) = i;
    sort.idumpslot(i) = i;
    ghost.hasghost(i) = 0;
  }
  active.nactive = live;
}

// Uses the stand-in evaluation (and, with count_tree, the counting tree) for
// the lifetime of the object.
struct StandIns {
  explicit StandIns(bool count_tree = false) {
    integrator_services().derivi = &standin_eval;
    integrator_services().secmes = &counting_secmes;
    if (count_tree) integrator_services().insulate = &counting_tree;
  }
  ~StandIns() { integrator_services() = IntegratorServices{}; }
};

// Sends the print unit to the file "print.txt" of the working directory.
inline void print_to_file() {
  fio::open_or_die(8, "print.txt", fio::OpenMode{fio::Status::Replace});
  logun.iuprint = 8;
}
// The lines of the print file so far (the unit stays open).
inline std::vector<std::string> print_lines() {
  fio::flush(8);
  return testutil::read_lines("print.txt");
}

// Runs n intervals of length dtmax.
inline void run_intervals(int n, double dtmax) {
  for (int k = 0; k < n; ++k) {
    step(dtmax);
    gtime.gt += dtmax;
  }
}

}  // namespace steptest
