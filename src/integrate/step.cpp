// The synchronisation-interval integrator: every particle of every process
// goes from the start of the interval to its end on the integer clock, event
// by event.  At each event the particles whose half or full step falls due
// are listed, the others predicted to the event, the tree rebuilt or revised
// and one derivative evaluation made for the listed particles; a full-step
// event also updates the particles, chooses their new steps (then the common
// step of all processes) and re-bins them.  Every event time is agreed by
// minimum reductions, so every process runs the same events and the same
// collective operations, also a process that holds no particle.
#include <algorithm>
#include <cstdint>
#include <string>

#include "commons/accurpt.h"
#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/outneigh.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/sync.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/useles.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/bins.h"
#include "integrate/ghost.h"
#include "integrate/inject.h"
#include "integrate/integrate.h"
#include "integrate/removal.h"
#include "integrate/services.h"
#include "integrate/stepparts.h"
#include "io/fio.h"
#include "sinks/sinks.h"

IntegratorServices& integrator_services() {
  static IntegratorServices s;
  return s;
}

namespace {

bool first_call = true;  // the first call of the process builds the first derivative set

// ---------------------------------------------------------------- timers
// A phase timer of block perform: accumulator, start and end readings.
inline void tstart(int start) { getused(perform.tperf(start)); }
inline void tstop(int acc, int start, int end) {
  getused(perform.tperf(end));
  perform.tperf(acc) += perform.tperf(end) - perform.tperf(start);
}

bool debug_all() { return debug.debugmode == "all"; }

// One list-directed line on standard output and on the print unit.
void both(const std::vector<fio::FItem>& line) {
  fio::write_free(6, line);
  if (logun.iuprint != 6) fio::write_free(logun.iuprint, line);
}

// A listed slot outside the particle arrays.
void check_slot(int32_t p, const char* num) {
  if (p > idim) fail(std::string("ERROR - ipart.GT.idim ") + num, {}, true);
  if (p <= 0) fail(std::string("ERROR - ipart.LE.0 ") + num, {}, true);
}

// Appends p to listcur; the list holds at most idim entries.
inline void append(int32_t& n, int32_t p, const char* num) {
  if (++n > idim) fail(std::string("ERROR - jj.GT.idim ") + num, {}, true);
  curlist.listcur(n) = p;
}

// The derivative evaluation of the listed particles into the first (calls
// 1 and 4) or the second (2 and 3) derivative set.
void evaluate(double dtmax, int64_t itime, int32_t ntot) {
  const bool first_set = call.icall == 1 || call.icall == 4;
  integrator_services().derivi(dtmax, static_cast<int32_t>(itime), dum.dumxyzmh, dum.dumvxyzu,
                               first_set ? f1.f1vxyzu : f2.f2vxyzu, first_set ? f1.f1ha : f2.f2ha,
                               part.npart, ntot, dum.dumalpha, &dum.dumekcle);
}

void tree(int32_t mode, int64_t itime, int32_t ntot) {
  integrator_services().insulate(mode, static_cast<int32_t>(itime), ntot, part.npart, dum.dumxyzmh,
                                 f1.f1vxyzu);
}

// Prediction of the other particles to itime: every particle when the event
// reaches the top bins, otherwise the bins up to ibinpredict, or the sinks
// alone when the event lists no more particles than there are sinks; then
// the ghosts and the cap at hmax.
void predict(double dtmax, int64_t itime, int32_t ntot, bool fullstep) {
  if (timeextra.ibinpredict >= 29) {
    predict_all(dtmax, itime);
  } else if (curlist.nlst > ptmass.nptmass) {
    for (int32_t b = 1; b <= timeextra.ibinpredict; ++b) predict_bin(dtmax, itime, b);
  } else {
    predict_sinks(dtmax, itime, fullstep);
  }
  if (ghost.nghost > 0) predict_ghosts(dtmax, itime);
  if (useles.hmax > 0.0) cap_predicted_h(ntot);
}

// The tree after the prediction of an event, rebuilt whole when rebuild is
// set or this process holds the sink-creation candidate (then the mark is
// cleared), revised otherwise; then the derivatives of derivative
// call icall.
void tree_and_evaluate(bool rebuild, int32_t icall, double dtmax, int64_t itime, int32_t ntot) {
  if (rebuild || nextmpt.icandlocal == 1) {
    nextmpt.icandlocal = 0;
    tree(1, itime, ntot);
  } else {
    tree(2, itime, ntot);
  }
  nextmpt.iptnew = 0;
  acclist.nlstacc = 0;
  call.icall = icall;
  evaluate(dtmax, itime, ntot);
}

// A particle's state copied unchanged into the predicted state.
void copy_to_dum(int32_t j, int32_t alpha_from) {
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, j) = part.xyzmh(c, j);
  for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, j) = part.vxyzu(c, j);
  if (typef.iartvisc >= 6) dum.dumalpha(j) = numpa.alphaMM(alpha_from);
}

// ---------------------------------------------------------------- first call
void first_call_setup(double dtmax, int32_t& ntot) {
  if (mpi.iproc == 0) {
    fio::write_free(logun.iuprint, {"Integrator: Runga-Kutta-Fehlberg"});
    fio::write_line(logun.iuprint, "");
  }
  const int32_t npart = part.npart;
  if (gtime.gt == 0.0) {
    initial_steps(dtmax);
  } else {
    int32_t smin = timei.imaxstep, smax = -1, sgas = timei.imaxstep;
    for (int32_t i = 1; i <= npart; ++i) {
      if (phase.iphase(i) == -1) continue;
      smin = std::min(smin, timei.isteps(i));
      smax = std::max(smax, timei.isteps(i));
      if (phase.iphase(i) == 0) sgas = std::min(sgas, timei.isteps(i));
    }
    init.istepmin = smin;
    init.istepmax = smax;
    init.istepmingas = sgas;
  }
  // Fresh schedule; each live particle is also put into the predicted state
  // and on the list of the first evaluation.
  int32_t n = 0;
  fresh_bin_times();
  for (int32_t i = 1; i <= npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    timei.it0(i) = 0;
    timei.it1(i) = timei.isteps(i) / 2;
    timeextra.it2(i) = timei.isteps(i);
    bin_particle(i, BinPlace::first);
    copy_to_dum(i, i);
    curlist.listcur(++n) = i;
    current.iscurrent(i) = 1;
    fullstep.isfullstep(i) = 1;
  }
  curlist.nlst = n;
  curlist.nlstfull = n;
  ghostp(ntot, npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  for (int32_t j = npart + 1; j <= ntot; ++j) copy_to_dum(j, ghost.ireal(j));
  tree(1, 0, ntot);
  call.icall = 1;
  evaluate(dtmax, 0, ntot);
  float rhomax = 0.0f;
  for (int32_t j = 1; j <= ntot; ++j) {
    current.iscurrent(j) = 0;
    if (phase.iphase(j) == 0) rhomax = std::max(rhomax, densi.rho(j));
  }
  syncblk.rhosync = rhomax;
}

// ---------------------------------------------------------------- half-step event
void half_step_event(double dtmax, int64_t itime, int32_t ntot, int32_t n10) {
  if (debug_all())
    fio::write(logun.iuprint, "(' step is doing time ',F12.5,I10)",
               {gtime.gt + static_cast<double>(itime) * dtmax / timei.imax, itime});
  tstart(76);
  int32_t n = 0, highest = 0;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    if (timeextra.it1bin(b) != itime) continue;
    highest = b;
    const int32_t nb = timeextra.nlstbins(b);
    for (int32_t k = 1; k <= nb; ++k) {
      const int32_t p = timeextra.listbins(k, b);
      check_slot(p, "1");
      if (phase.iphase(p) < 0) continue;
      if (timei.it1(p) != itime) fail("ERROR - it1(ipart).NE.itime 1", {}, true);
      append(n, p, "1");
      current.iscurrent(p) = 1;
      fullstep.isfullstep(p) = 0;
    }
  }
  timeextra.ibinpredict = std::min(highest + 7, nbinmax);
  curlist.nlst = n;
  curlist.nlstfull = 0;
  tstop(75, 76, 77);

  tstart(85);
  predict(dtmax, itime, ntot, false);
  tstop(84, 85, 86);

  tree_and_evaluate(curlist.nlst >= n10, 2, dtmax, itime, ntot);

  tstart(88);
  complete_half_steps(1, curlist.nlst);
  for (int32_t b = 1; b <= nbinmax; ++b)
    if (timeextra.it1bin(b) == itime) timeextra.it1bin(b) = timei.imaxstep;
  tstop(87, 88, 89);
}

// ---------------------------------------------------------------- full-step event
// The list of the particles that end their step; returns whether one of
// them has ghosts.
bool list_full_step(int64_t itime) {
  bool ghosts = false;
  int32_t n = 0;
  timeextra.ibinpredict = 0;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    if (timeextra.it2bin(b) != itime) continue;
    timeextra.ibinpredict = b;
    const int32_t nb = timeextra.nlstbins(b);
    for (int32_t k = 1; k <= nb; ++k) {
      const int32_t p = timeextra.listbins(k, b);
      check_slot(p, "2");
      if (phase.iphase(p) < 0) continue;
      if (timeextra.it2(p) != itime) {
        report("ERROR - it2(ipart).NE.itime 2", {}, true);
        fio::write_free(6, {k, p, timeextra.it2(p), itime, timeextra.it2bin(b), nb});
        fio::write_free(6, {timei.it1(p), timei.it0(p), timei.isteps(p)});
        abort_job(1);
      }
      if (static_cast<int64_t>(timei.it0(p)) + timei.isteps(p) != itime)
        fail("ERROR - it0+it1.NE.itime 2", {}, true);
      append(n, p, "2");
      if (ghost.hasghost(p)) ghosts = true;
    }
  }
  curlist.nlstfull = n;
  return ghosts;
}

// The half steps that fall on a full-step event, appended after the
// full-step particles.
void list_half_steps_at_full(int64_t itime) {
  int32_t n = curlist.nlstfull;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    if (timeextra.it1bin(b) != itime) continue;
    timeextra.ibinpredict = std::max(timeextra.ibinpredict, b);
    const int32_t nb = timeextra.nlstbins(b);
    for (int32_t k = 1; k <= nb; ++k) {
      const int32_t p = timeextra.listbins(k, b);
      if (p > idim) fail("ERROR - ipart.GT.idim 3", {}, true);
      if (p <= 0) {
        report("ERROR - ipart.LE.0 3", {}, true);
        both({p, b, k, itime, timeextra.it1bin(b)});
        both({curlist.nlstfull, n});
        both({nb, p});
        write_bin_table();
        both({"list half-tstep bin", b, nb});
        for (int32_t j = 1; j <= nb; ++j) fio::write_free(logun.iuprint, {j, timeextra.listbins(j, b)});
        abort_job(1);
      }
      if (phase.iphase(p) < 0) continue;
      if (timei.it1(p) != itime) {
        report("ERROR - it1(ipart).NE.itime 3", {}, true);
        both({b, p, phase.iphase(p), sort.idumpslot(p)});
        both({timeextra.it1bin(b), timei.it1(p), itime, k, curlist.nlstfull});
        both({timei.it0(p), timeextra.it2(p), nb, n});
        write_bin_table();
        abort_job(1);
      }
      if (++n > idim) fail("ERROR - jj.GT.idim 3", {}, true);
      curlist.listcur(n) = p;
      current.iscurrent(p) = 1;
      fullstep.isfullstep(p) = 0;
    }
  }
  timeextra.ibinpredict = std::min(timeextra.ibinpredict + 7, nbinmax);
  curlist.nlst = n;
}

void progress_line(double dtmax, int64_t itime) {
  const double ts = static_cast<double>(itime) * dtmax / timei.imax;
  const char* layout = "('Dynamic time = ',1PE17.10,' Step time = ',1PE12.5,' Moved ',I10)";
  if (mpi.iproc == 0) {
    fio::write(logun.iuprint, layout, {gtime.gt + ts, ts, curlist.nlstfull});
    fio::flush(logun.iuprint);
    if (ptdump.iuptmass > 0 && fio::is_open(ptdump.iuptmass)) fio::flush(ptdump.iuptmass);
  } else {
    fio::write(40 + mpi.iproc, layout, {gtime.gt + ts, ts, curlist.nlstfull});
  }
  timei.inextprint = static_cast<int32_t>(itime + timei.imax / 8);
}

// Folds each own sink's accreted mass into its stored mass when it has grown
// by more than a thousandth, and at the end of the interval.
void fold_accreted_mass(int64_t itime) {
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    if (!(accurpt.dmassacc(k) / accurpt.xmassacc(k) > 0.001 || itime >= timei.imax)) continue;
    accurpt.xmassacc(k) += accurpt.dmassacc(k);
    accurpt.dmassacc(k) = 0.0;
    const int32_t p = ptmass.listpm(k);
    part.vxyzu(1, p) = (accurpt.xmomaccx(k) + accurpt.dmomaccx(k)) / accurpt.xmassacc(k);
    part.vxyzu(2, p) = (accurpt.xmomaccy(k) + accurpt.dmomaccy(k)) / accurpt.xmassacc(k);
    part.vxyzu(3, p) = (accurpt.xmomaccz(k) + accurpt.dmomaccz(k)) / accurpt.xmassacc(k);
  }
}

// Returns true when the event ended the interval.
// ninjected: the particles injected into the disc section in this interval.
// nlst_event: the length of the event's list before any injection.
bool full_step_event(double dtmax, int64_t itime, int32_t& ntot, int32_t n10, int32_t& npoll,
                     int32_t& ninjected, int32_t& nlst_event) {
  tstart(79);
  const bool ghosts = list_full_step(itime);
  tstop(78, 79, 80);

  tstart(91);
  rkf_update(dtmax, itime);
  tstop(90, 91, 92);

  int32_t moved = 0;
  const int32_t ib = typef.ibound;
  if ((ib >= 1 && ib <= 6) || ib == 11 || ib == 103)
    boundry(part.npart, curlist.listcur, curlist.nlstfull, part.xyzmh, part.vxyzu, moved);
  bool ghosts_rebuilt = false;
  if ((curlist.nlstfull > n10 && ghosts) || moved == 1) {
    ghostp(ntot, part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
    ghosts_rebuilt = true;
  }

  tstart(82);
  list_half_steps_at_full(itime);
  tstop(81, 82, 83);

  nlst_event = curlist.nlst;

  tstart(94);
  predict(dtmax, itime, ntot, true);
  tstop(93, 94, 95);

  tree_and_evaluate(curlist.nlst > n10 || moved == 1 || ghosts_rebuilt, 3, dtmax, itime, ntot);
  tstart(109);
  tstop(108, 109, 110);

  int64_t r = static_cast<int64_t>(timei.imax) - itime;
  if (r == 0) r = timei.imax;
  const int32_t istepmin_old = init.istepmin;
  init.istepmin = timei.imaxstep;
  init.istepmingas = timei.imaxstep;
  init.istepmax = 0;
  const double tnow = gtime.gt + static_cast<double>(itime) * dtmax / timei.imax;

  tstart(112);
  for (int32_t b = 1; b <= nbinmax; ++b)
    if (timeextra.it1bin(b) == itime) timeextra.it1bin(b) = timei.imaxstep;
  end_of_step_pass(curlist.nlst - curlist.nlstfull, dtmax, r, tnow, istepmin_old);
  write_killed_records();
  if (ptmass.nptmasstot != 0) drop_removed_sinks();
  tstop(111, 112, 113);

  init.istepmin = mpiu::min_all(init.istepmin);
  init.istepmingas = mpiu::min_all(init.istepmingas);
  init.istepmax = mpiu::max_all(init.istepmax);
  getused(perform.tperf(116));
  perform.tperf(114) += perform.tperf(116) - perform.tperf(113);

  common_step(itime);

  if (debug_all())
    fio::write(logun.iuprint, "(' step time ',F12.5,', particles moved ',I6,' int time ',I10)",
               {static_cast<double>(itime) * dtmax / timei.imax, curlist.nlstfull, itime});
  if (itime >= timei.inextprint) progress_line(dtmax, itime);

  if (ptmass.nptmasstot != 0 || nextmpt.icandtot == 1) {
    int32_t iptrecord = 0;
    if (itime >= ptdump.iptdumpnext) {
      iptrecord = 1;
      ptdump.iptdumpnext = static_cast<int32_t>(itime + timei.imax / std::max(ptdump.nptdumps, 1));
    }
    tstart(61);
    accrete(dtmax, tnow, iptrecord, ntot, static_cast<int32_t>(itime));
    tstop(60, 61, 62);
  }

  advance_bin_schedule(itime);
  for (int32_t k = 1; k <= curlist.nlstfull; ++k) {
    const int32_t p = curlist.listcur(k);
    if (p > idim) fail("ERROR - i.GT.idim 4", {}, true);
    if (p <= 0) {
      report("ERROR - i.LE.0 4", {}, true);
      both({curlist.nlstfull, k, itime});
      for (int32_t j = 1; j <= k; ++j) fio::write_free(logun.iuprint, {j, curlist.listcur(j)});
      abort_job(1);
    }
    if (phase.iphase(p) == -1) continue;
    bin_particle(p, BinPlace::fullstep, itime);
  }

  if (ptmass.nptmasstot != 0 || nextmpt.icandtot == 1) {
    if (ib >= 90 && ib <= 99) shell_refill(dtmax, itime, r, ntot);
    // Counted over all processes, so that every process ends together.
    const int32_t gas = mpiu::sum_all(active.nactive) - mpiu::sum_all(ptmass.nptmass);
    if (gas < 50 && gas != 0) error("step   ", 1, gas);
  }
  if (ib == 100) disc_injection(dtmax, itime, r, ninjected, ntot);
  fold_accreted_mass(itime);
  binary_accretion_radii();

  check_bins_event(itime, true);
  if (itime >= timei.imax) return true;
  if (++npoll == 50) {
    npoll = 0;
    integrator_services().secmes();
  }
  return false;
}

}  // namespace

void step(double dtmax) {
  if (debug_all()) fio::write(logun.iuprint, "(' entry subroutine step')");
  const int32_t n10 = static_cast<int32_t>(active.nactive / 10.0);
  ptdump.iptdumpnext = timei.imax / std::max(ptdump.nptdumps, 1);
  timei.inextprint = timei.imax / 8;
  timei.iskipcheck = 0;
  integ.errfac = 1.0 / 512.0;
  int32_t npoll = 0;
  int32_t ninjected = 0;  // particles injected into the disc section in this interval
  int32_t nlst_event = 0;

  int32_t ntot = part.npart + ghost.nghost;
  if (first_call) {
    first_call = false;
    first_call_setup(dtmax, ntot);
  }
  check_bins_start();

  int64_t itime = 0;
  while (true) {
    tstart(73);
    int64_t half = timei.imaxstep, full = timei.imaxstep;
    for (int32_t b = 1; b <= nbinmax; ++b) {
      if (timeextra.nlstbins(b) <= 0) continue;
      half = std::min<int64_t>(half, timeextra.it1bin(b));
      full = std::min<int64_t>(full, timeextra.it2bin(b));
    }
    outneigh.nhsmall = 0;
    outneigh.nhbig = 0;
    outneigh.nhbelow = 0;
    outneigh.nhabove = 0;
    outneigh.nneighlow = 10000;
    outneigh.nneighhigh = -1;
    full = mpiu::min_all(full);
    half = mpiu::min_all(half);
    tstop(72, 73, 74);
    if (half < full) {
      itime = half;
      half_step_event(dtmax, itime, ntot, n10);
      nlst_event = curlist.nlst;
      check_bins_event(itime, false);
    } else {
      itime = full;
      if (full_step_event(dtmax, itime, ntot, n10, npoll, ninjected, nlst_event)) break;
    }
  }

  // End of the interval: fresh bins, every live particle at clock 0.  The
  // neighbour sum runs over the last event's list as it stands (an injection
  // at that event put its new particles first).
  fresh_schedule(BinPlace::interval);
  int64_t nsum = 0;
  for (int32_t k = 1; k <= nlst_event; ++k) nsum += nlim.nneigh(curlist.listcur(k));
  nlim.nneightot = nsum;
  fio::write_free(6, {mpi.iproc, ": END OF STEP ", ptmass.nptmasstot});
  check_bins_end(itime);
}

// For the tests: the next call of step is the first call of the process.
void step_reset_first_call() { first_call = true; }
