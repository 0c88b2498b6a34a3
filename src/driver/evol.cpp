// The evolution driver: the preparation of a run from its start dump, the
// stop tests and the dump counter after every interval, and the output cycle
// between the two frame changes.
#include <algorithm>
#include <string>

#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/gtime.h"
#include "commons/h2.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/recor.h"
#include "commons/secret.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "cooling/coolinmo.h"
#include "cooling/thermeq.h"
#include "decompose/decompose.h"
#include "base/clock.h"
#include "driver/commands.h"
#include "driver/endrun.h"
#include "base/error.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "io/fio.h"
#include "prepare/preset.h"
#include "report/report.h"
#include "base/chanref.h"
#include "base/random.h"

namespace evolsteps {

namespace {

// The caller word that the output cycle receives; it overwrites it, and the
// same variable goes to it in every interval.
FText<7> save_word("save   ");

// What the debug trace of the per-interval block shows after the output
// cycle: the dump counter before its reset and the wall time used.
int32_t trace_left = 0;
double trace_tused = 0.0;

}  // namespace

void start_bookkeeping() {
  if (gtime.gt == 0.0) {
    ran1(-4357);
    fio::write_free(logun.iuprint, {"Random seed: ", -4357});
  }

  active.nactive = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    active.nactive += 1;
    syncblk.rhosync = std::max(syncblk.rhosync, densi.rho(i));
  }

  for (int32_t i = 1; i <= idim; ++i) {
    accrem.iremove(i) = -1;
    current.iscurrent(i) = 0;
    timei.it1(i) = 0;
    ptmass.iptpart(i) = 0;
  }

  for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
    const int32_t j = ptmass.listpm(i);
    ptmass.iptpart(j) = static_cast<int16_t>(i);
    const double m = part.xyzmh(4, j);
    accurpt.xmassacc(i) = m;
    accurpt.xmomaccx(i) = m * part.vxyzu(1, j);
    accurpt.xmomaccy(i) = m * part.vxyzu(2, j);
    accurpt.xmomaccz(i) = m * part.vxyzu(3, j);
    accurpt.dmassacc(i) = 0.0;
    accurpt.dmomaccx(i) = 0.0;
    accurpt.dmomaccy(i) = 0.0;
    accurpt.dmomaccz(i) = 0.0;
  }
  // The cooling options build their tables on every process (neither is
  // dumped): the thermal-equilibrium table, whose two constants the energy
  // equation reads, or the interstellar rate table with the model's electron
  // fraction of the metals and its three column lengths (10, 35 and 100 pc).
  // Every other type builds nothing and leaves block h2 at zero.
  if (typef.ipdvwork == 3) {
    thermeq();
  } else if (typef.ipdvwork == 4) {
    h2.h2add = 2.0e-4;  // the electron fraction of the ionised metals
    coolinmo();
    h2.heatdist = 3.086e19;
    h2.photodist = 1.0801e20;
    h2.hicoldist = 3.086e20;
  }
}

void reset_counters() {
  tming.icountstep = 0;
  nextmpt.iptnew = 0;
  acclist.nlstacc = 0;
  ptdump.iptdumpnext = 0;
  recor.ndumprun = 0;
  secret.tkeep = 4.0;
  save_word = "save   ";
}

int32_t stop_tests(double tinterval, double tused, double tmax, double gt, double tstop, int32_t ibound,
                   int64_t naccrete, int64_t nstop) {
  int32_t istop = 0;
  if (tinterval + 1.0 > 60.0 * tmax - tused) istop = 1;
  if (gt > tstop) istop = 1;
  if (ibound == 8 && naccrete > nstop) istop = 1;
  return istop;
}

int64_t naccrete_run() {
  if (typef.ibound != 8) return binary.naccrete;
  return mpiu::sum_all(static_cast<int64_t>(binary.naccrete));
}

void dump_counter(int64_t naccrete) {
  if (tming.nstep - tming.icountstep <= 0) {
    tming.icountstep = 0;
    if (typef.ibound == 8 && naccrete > static_cast<int64_t>(binary.nstop) - binary.nfastdump) tming.nstep = 1;
  }
}

int32_t save_decide() {
  tming.icountstep += 1;
  double tused = 0.0;
  getused(tused);
  // The accreted count of the dead-particle boundary is the run's: the sum of
  // what every process accreted, alike on all of them.
  const int64_t nacc = naccrete_run();
  if (stop_tests(tming.tinterval, tused, tming.tmax, gtime.gt, tming.tstop, typef.ibound, nacc, binary.nstop))
    stop.istop = 1;
  // Each process tested its own wall clock: the run ends on all processes in
  // the interval in which any of them asks for it.
  stop.istop = mpiu::max_all(stop.istop);

  trace_left = tming.nstep - tming.icountstep;
  trace_tused = tused;
  dump_counter(nacc);
  return stop.istop;
}

void save() {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine save");
  save_decide();
  chanref(1);
  inform(save_word);
  chanref(2);
  if (debug.debugname == "save") {
    fio::write(logun.iuprint, "(1X,3(I4,1X))", {tming.nstep, tming.icountstep, trace_left});
    fio::write(logun.iuprint, "(1X,5(1PE12.5,1X))",
               {tming.tmax, 60.0 * tming.tmax - trace_tused, tming.tinterval, tming.tinterval + 1.0});
  }
  if (stop.istop == 1) endrun();
}

}  // namespace evolsteps

// "evolution": the run from its start dump, interval after interval, until a
// stop test ends it through endrun or the intervals run out.
void evol() {
  timei.imaxstep = int32_t{1} << 30;
  timei.imax = int32_t{1} << 29;
  options();
  check_decomposition();
  int32_t mode = 0;
  preset(mode);
  keep_print_files();
  // The start dump's particles in the memory order of every later interval,
  // so that a restarted run continues in the order of the run that wrote it.
  memory_order();
  evolsteps::start_bookkeeping();
  header(FText<7>("evol   "));
  evolsteps::reset_counters();
  for (int32_t j = 1; j <= 1000000; ++j) {
    integs();
    evolsteps::save();
  }
}
