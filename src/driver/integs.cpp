// One synchronisation interval of the whole system and its statistics: the
// integrator over the interval, the time advance, the planet's Hill mass, the
// load balance, the neighbour statistics, the time-step histogram, the poll
// of the run-control files and the table of phase timers.
#include <cmath>
#include <string>

#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/ghost.h"
#include "commons/gtdble.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/active.h"
#include "commons/neighbor_P.h"
#include "commons/nlim.h"
#include "commons/outneigh.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/stepopt.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/updated.h"
#include "commons/useles.h"
#include "commons/xforce.h"
#include "decompose/decompose.h"
#include "base/clock.h"
#include "base/error.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "base/mpiutil.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "planets/gapfactor.h"
#include "planets/zeus.h"
#include "sinks/hillmass.h"

namespace evolsteps {

// integs calls this before step, so the statistics cover a single interval. The two minima start
// at 10000 and are printed as they stand if nothing lowers them.
void reset_outneigh() {
  outneigh.nitertot = 0;
  outneigh.nitercount = 0;
  outneigh.nfixedtot = 0;
  outneigh.nfindtot = 0;
  outneigh.nitermax = 0;
  outneigh.nhsmall = 0;
  outneigh.nhbig = 0;
  outneigh.nhbelow = 0;
  outneigh.nhabove = 0;
  outneigh.nneighlow = 10000;
  outneigh.nneighhigh = -1;
  outneigh.nneighlowsync = 10000;
  outneigh.nneighhighsync = 0;
}

void print_neighbour_statistics() {
  // No sum over processes happens in this routine: the root prints the values it holds, and the
  // other processes leave without printing.
  if (mpi.iproc != 0) return;
  const int u = logun.iuprint;
  const auto& o = outneigh;
  if (o.nhsmall != 0) {
    fio::write_free(u, {"h too small", o.nhsmall, " times"});
    fio::write_free(u, {"minimum no. of neigh ", o.nneighlow});
  }
  fio::write_free(u, {"minimum no. neigh for sync step", o.nneighlowsync});
  fio::write_free(u, {"maximum no. neigh for sync step", o.nneighhighsync});
  if (o.nhbig != 0) {
    fio::write_free(u, {"h too big  ", o.nhbig, " times"});
    fio::write_free(u, {"maximum no. of neigh (not hmin) ", o.nneighhigh});
  }
  if (neighbor.numoverflowmax != 0) {
    fio::write_free(u, {"numoverflowmax ", neighbor.numoverflowmax});
    // reset_outneigh does not touch this counter, so it is cleared here once its line is out.
    neighbor.numoverflowmax = 0;
  }
  if (o.nhbelow != 0) fio::write_free(u, {"h less than ", useles.hmin, o.nhbelow, " times"});
  // An hmax of zero switches this line off, whatever nhabove holds.
  if (useles.hmax != 0.0 && o.nhabove != 0)
    fio::write_free(u, {"h greater than ", useles.hmax, o.nhabove, " times"});
  // Guards the three means below, which divide by this count.
  if (o.nitercount > 0) {
    const double c = static_cast<double>(o.nitercount);
    fio::write(u, "(' mean    no. density iterations ',F8.4)", {static_cast<double>(o.nitertot) / c});
    fio::write_free(u, {" maximum no. density iterations ", o.nitermax});
    fio::write(u, "(' mean    no. neighbour finds    ',F8.4)", {static_cast<double>(o.nfindtot) / c});
    fio::write(u, "(' mean    no. neighbour fixed pt ',1P,E11.4)", {static_cast<double>(o.nfixedtot) / c});
  }
  // A process without gas has no mean: it prints 0.
  const int32_t ngas = active.nactive - ptmass.nptmass;
  const double mean = ngas != 0 ? static_cast<double>(nlim.nneightot) / ngas : 0.0;
  fio::write(u, "('Mean number of nneigh(i) = ',F8.4)", {mean});
}

// The bin is 1 plus the number of halvings that lead from dtmax to the step. The interval dtmax
// cancels out, so only the ratio imax / isteps matters.
int32_t histogram_bin(int32_t isteps, double dtmax, int32_t imax) {
  const double dt = static_cast<double>(isteps) * dtmax / imax;
  // The factor 3.3219281 is 1 / log10(2) and turns the logarithm into base 2. A step of imax / 4
  // gives 2 + 1.01 = 3.01, hence bin 3. The extra 0.01 keeps an exact power of two from falling
  // into the bin below through rounding.
  const double x = std::log10(dtmax / dt) * 3.3219281 + 1.01;
  // Truncation toward zero gives 1..29 exactly for 1 <= x < 30; every other
  // value (steps of one clock unit, none at all, beyond the interval) is 30.
  if (x >= 1.0 && x < 30.0) return static_cast<int32_t>(x);
  return 30;
}

// One pass over the slots does two jobs: it reports flags still set after the full step and it
// counts the steps.
Histogram scan_steps() {
  Histogram h;
  for (int32_t i = 1; i <= part.npart; ++i) {
    // This comes before the test for dead particles, so a removed slot with its flag set is
    // reported too. The run goes on after the report.
    if (updated.iupdated(i) != 0) fio::write_free(logun.iuprint, {"ERROR - iupdated true on full step ", i});
    const int8_t k = phase.iphase(i);
    if (k < 0) continue;
    const int32_t b = histogram_bin(timei.isteps(i), stepopt.dtmax, timei.imax);
    // Bins count from 1 and the arrays from 0; histogram_bin never leaves 1 to 30, so the index
    // stays within 0 to 29.
    h.total[b - 1] += 1;
    if (k == 0) h.gas[b - 1] += 1;
    else h.other[b - 1] += 1;
  }
  return h;
}

// Collective: both sums have to be reached by all processes, so they stand before the split into
// root and others.
void print_histogram(Histogram h) {
  // The sum works in place on h.total, so the local totals are set aside first for the processes
  // that print their own.
  std::array<int32_t, 30> own = h.total;
  // Only the totals are summed. The gas and other columns remain the root's own counts, so on
  // several processes they need not add up to the total.
  mpiu::sum_root(h.total.data(), 30);
  const int32_t nactivetot = mpiu::sum_root(active.nactive);
  if (mpi.iproc == 0) mpiint.nactivetot = nactivetot;
  const double dtmax = stepopt.dtmax;
  if (mpi.iproc == 0) {
    const int u = logun.iuprint;
    fio::write(u, "('Timestep distribution ',I10,' number active ',I10)", {mpiint.nparttot, mpiint.nactivetot});
    // Row k shows bin k + 1 under the step dtmax / 2^k: row 2 holds bin 3, the steps near dtmax /
    // 4.
    for (int k = 0; k < 30; ++k)
      fio::write(u, "(I2,1P,E12.4,I8,I8,I8)", {k, dtmax / std::ldexp(1.0, k), h.total[k], h.gas[k], h.other[k]});
  } else {
    const int u = 40 + mpi.iproc;
    fio::write(u, "('Timestep distribution ',I10,' number active ',I10)", {part.npart, active.nactive});
    for (int k = 0; k < 30; ++k) fio::write(u, "(I2,1P,E12.4,I10)", {k, dtmax / std::ldexp(1.0, k), own[k]});
  }
}

namespace {

// A timer line: the value in minutes and its share of the base in per cent
// (0 for a base of 0).
void timer_line(int u, const char* label, double value, double base) {
  const double pct = base != 0.0 ? 100.0 * value / base : 0.0;
  // Values come in seconds: 30 against a base of 120 prints 0.500 min. and 25.00 %.
  fio::write(u, "(A,F8.3,' min. ',F6.2,' %')", {label, value / 60.0, pct});
}

}  // namespace

// Reads tming.tinterval as the base of most shares, so integs has to set it before the call. Slots
// of the timer table are addressed by number, and clear_timers has to cover the same ones.
void print_timers(double steptime, int32_t ghosts) {
  const int u = logun.iuprint;
  const auto& t = perform.tperf;
  const double tint = tming.tinterval;
  fio::write(u, "(' time used  : ',F8.3,' min. , ghosts : ',I10)", {tint / 60.0, ghosts});
  fio::write(u, "(' TREE Timing:')");
  timer_line(u, " step only    time: ", steptime, tint);
  if (cgas.encal == "r" || cgas.encal == "m") timer_line(u, " ass rad tran time: ", t(65), tint);
  timer_line(u, " densityi     time: ", t(16), tint);
  timer_line(u, " forcei       time: ", t(19), tint);
  timer_line(u, " gforspt      time: ", t(42), tint);
  timer_line(u, " accrete      time: ", t(60), tint);
  timer_line(u, " divBsubcycle time: ", t(138), tint);
  timer_line(u, " derivi-tot   time: ", t(99), tint);
  // These three shares are taken of the densityi time in slot 16, not of the interval.
  timer_line(u, " derivi-1     time: ", t(129), t(16));
  timer_line(u, " derivi-2     time: ", t(132), t(16));
  timer_line(u, " derivi-3     time: ", t(135), t(16));
  static const char* const steps[9] = {" step-1       time: ", " step-2       time: ", " step-3       time: ",
                                       " step-4       time: ", " step-5       time: ", " step-6       time: ",
                                       " step-7       time: ", " step-8       time: ", " step-9       time: "};
  // The nine steps sit three slots apart: 72, 75 and so on up to 96.
  for (int k = 0; k < 9; ++k) timer_line(u, steps[k], t(72 + 3 * k), tint);
  timer_line(u, " step-kick1/2 time: ", t(102), tint);
  timer_line(u, " timestep     time: ", t(105), tint);
  timer_line(u, " step-13      time: ", t(108), tint);
  timer_line(u, " step-14      time: ", t(111), tint);
  timer_line(u, " step-15      time: ", t(114), tint);
  timer_line(u, " step-16      time: ", t(117), tint);
  timer_line(u, " insulate     time: ", t(1), tint);
  static const char* const tre[3] = {"  TRE mtree   time: ", "  TRE treef   time: ", "  TRE revtree time: "};
  for (int k = 0; k < 3; ++k) {
    // Reads slots 48, 51 and 54; the last is the revtree time that serves as base further down.
    const double v = t(48 + 3 * k);
    // Without a tree time the share has no base: the field shows seconds.
    if (t(1) != 0.0) timer_line(u, tre[k], v, t(1));
    else fio::write(u, "(A,F8.3,' min. ',F6.2,' %')", {tre[k], v / 60.0, v});
  }
  if (t(54) != 0.0) {
    timer_line(u, "  TRE revtree1time: ", t(55), t(54));
    timer_line(u, "  TRE revtree2time: ", t(56), t(54));
    if (t(56) > 0.0) {
      timer_line(u, "  TRE revtree3time: ", t(57), t(56));
      timer_line(u, "  TRE revtree4time: ", t(58), t(56));
      timer_line(u, "  TRE revtree5time: ", t(59), t(56));
    }
  }
  fio::write(u, "(A,F8.3,' min. ')", {" sort         time: ", t(68) / 60.0});
  if (t(68) != 0.0) fio::write(u, "(A,F8.3,' min. ')", {" sort - mtree time: ", t(71) / 60.0});
}

// Covers every slot that print_timers reads, and also 120, 123 and 126. A timer newly added to the
// table needs its slot here as well, or its time would carry over from one interval to the next.
void clear_timers() {
  auto& t = perform.tperf;
  for (int k : {1, 16, 19, 42, 48, 51}) t(k) = 0.0;
  for (int k = 54; k <= 60; ++k) t(k) = 0.0;
  for (int k : {65, 68, 71}) t(k) = 0.0;
  for (int k = 72; k <= 126; k += 3) t(k) = 0.0;
  for (int k : {129, 132, 135, 138}) t(k) = 0.0;
}

}  // namespace evolsteps

namespace {

// The planet's Hill mass: the planet with the gas inside its Hill sphere,
// the sphere grown with the gas of all processes, so that every process
// takes the same refresh decision whatever the domains.
void planet_rule() {
  // Evaluated before the time test, so all processes take part in the sum over the gas in every
  // call.
  const double mh = hillmass_planet_all(xforce.planetmass, xforce.xmass);
  // The tables are rebuilt only after growth of more than 10 per cent over the stored mass. From a
  // stored 1.0, a mass of 1.11 triggers a refresh, and the next one then needs more than 1.221. A
  // smaller mass never replaces the stored one.
  if (gtime.gt > 2.0 * physcon.pi && mh > 1.1 * rbnd.hmass) {
    // Stored ahead of the rebuild because gapfactor takes the new value from here.
    rbnd.hmass = mh;
    zeustable();
    gapfactor(planet2.radvar, rbnd.hmass, planet2.gapfac);
  }
}

}  // namespace

// Each process has to make this call, since the load balance and the sums inside are collective.
void integs() {
  using namespace evolsteps;
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine integs");
  reset_outneigh();

  double t0 = 0, t1 = 0, t2 = 0;
  // t0 opens the span of the whole interval, t1 that of step alone.
  getused(t0);
  getused(t1);
  double dtstep = stepopt.dtmax;
  step(dtstep);
  getused(t2);
  const double steptime = t2 - t1;

  // The time is accumulated in gtd and gt is overwritten from it, so a change made to gt alone
  // would be lost at the next interval.
  gtdble.gtd += stepopt.dtmax;
  gtime.gt = gtdble.gtd;

  // Runs after the time advance, so its time test sees the end of the interval.
  if (typef.iexf == 7 && typef.ibound == 100) planet_rule();

  balance();

  print_neighbour_statistics();
  // The scan follows balance, so each process counts the particles it holds after the load
  // balance.
  print_histogram(scan_steps());

  double tnow = 0;
  getused(tnow);
  // Has to be set before print_timers, which divides by it, and before the stop tests in save,
  // which take it as the estimate for the next interval. The time spent in mesop and on the timer
  // table is not part of it.
  tming.tinterval = tnow - t0;

  mesop();

  // All processes join the sum, but only the root prints the result; the others print their own
  // ghost count.
  const int32_t ghosts = mpiu::sum_root(ghost.nghost);
  print_timers(steptime, mpi.iproc == 0 ? ghosts : ghost.nghost);
  // Comes last, once the table has been printed from the accumulators.
  clear_timers();
}
