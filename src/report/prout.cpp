// The printed reports: the per-interval summary (totals over processes,
// printed by the root), the set-up report of a new run and the report of a
// dump-copy step (each process with its own values).
#include <cmath>
#include <string>

#include "commons/active.h"
#include "commons/angm.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/ener2.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/fracg.h"
#include "commons/gtime.h"
#include "commons/initpt.h"
#include "commons/latti.h"
#include "commons/linm.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpireal.h"
#include "commons/new.h"
#include "commons/out12.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/polyk2.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/task.h"
#include "commons/tming.h"
#include "commons/trans.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "report/report.h"
#include "report/report_detail.h"
#include "sinks/hillmass.h"

using report_detail::A;
using report_detail::E;
using report_detail::F;
using report_detail::I;

namespace report_detail {

// Applies the test by which inform decides to write the dump, so the printed mark agrees with what
// is on disk. inform takes the maximum of iptdumpflag over processes before it calls prout and
// clears it only afterwards; clearing it earlier would lose the mark for a dump forced by a new
// point mass. An nstep below 1 counts as 1, which avoids a modulo by zero and marks each step.
bool dump_mark(int32_t icountstep, int32_t nstep, int32_t iptdumpflag) {
  const int32_t n = nstep < 1 ? 1 : nstep;
  return icountstep % n == 0 || iptdumpflag == 1;
}

// The number after the slash is the position within the dump cycle, counted from 1. With nstep 10,
// icountstep 23 gives r = 3 and prints 4 without the mark; icountstep 20 gives r = 0 and prints 1
// with the mark.
std::string cycle_line(int32_t nimage, int32_t icountstep, int32_t nstep, int32_t iptdumpflag) {
  const int32_t n = nstep < 1 ? 1 : nstep;
  const int32_t r = icountstep % n;
  return " ------> C Y C L E   N O  : " + I(nimage, 4) + "/" + I(r + 1, 2) +
         (dump_mark(icountstep, nstep, iptdumpflag) ? "  W R I T T E N   O N   D I S K <------" : " <------");
}

}  // namespace report_detail

namespace {

void out(const std::string& line) { fio::write_line(logun.iuprint, line); }

// The statistics of one object combined over processes.
struct Combined {
  // Serves only as the divisor of the means; the heading of an object prints the set-up's n1 or n2
  // instead.
  int32_t n = 0;     // particles counted
  double mass = 0;   // its mass
  double cm[6] = {}; // centre of mass and its velocity
  double hsmin = 0, hsmax = 0, distmax = 0, zdistmax = 0;
  double rhoav = 0, rhocen = 0, tempav = 0, tempmx = 0, tempcen = 0, tradav = 0, tradmx = 0, tradcen = 0;
  float rhomx = 0, viscmin = 0, viscmax = 0;
};

// Mass-weighted centres, count-weighted means; the central values are the
// average of the processes' own central values.  Sums and counts travel in
// one reduction each; the extrema one by one.
void combine(const out_t& o, double bmass, Combined& c) {
  // Multiplying by bmass and nobj undoes the divisions of finish in inform.cpp, so that unequal
  // processes get their proper weight. With masses 1 and 3 and cmx 4 and 0, the sum is 4 and the
  // centre 4 / 4 = 1, where a plain average of the two centres would give 2. Point masses enter
  // bmass of object 1 but not nobj, hence the two different weights.
  double s[13] = {bmass,
                  o.cmx * bmass,
                  o.cmy * bmass,
                  o.cmz * bmass,
                  o.cmvx * bmass,
                  o.cmvy * bmass,
                  o.cmvz * bmass,
                  o.nobj * o.rhoav,
                  o.rhocen,
                  o.nobj * o.tempav,
                  o.tempcen,
                  o.nobj * o.tradav,
                  o.tradcen};
  // The order of the array is fixed by the indices used further down: 0 is the mass, 1 to 6 the
  // centre and its velocity, then density, temperature and radiation temperature as pairs of
  // weighted mean and central value.
  mpiu::sum_root(s, 13);
  c.n = mpiu::sum_root(o.nobj);
  // A process without particles of the object sends the start values of reset, such as 1e30 for
  // hsmin and -1 for viscmax, which lose against real values. These calls involve all processes,
  // so each must make them in the same order.
  c.hsmin = mpiu::min_all(o.hsmin);
  c.hsmax = mpiu::max_all(o.hsmax);
  c.distmax = mpiu::max_all(o.distmax);
  c.zdistmax = mpiu::max_all(o.zdistmax);
  c.rhomx = mpiu::max_all(o.rhomx);
  c.viscmin = mpiu::min_all(o.viscmin);
  c.viscmax = mpiu::max_all(o.viscmax);
  c.tempmx = mpiu::max_all(o.tempmx);
  c.tradmx = mpiu::max_all(o.tradmx);

  // A ratio or mean whose base is zero is 0.
  c.mass = s[0];
  for (int k = 0; k < 6; ++k) c.cm[k] = c.mass != 0.0 ? s[1 + k] / c.mass : 0.0;
  c.rhoav = c.n != 0 ? s[7] / c.n : 0.0;
  c.tempav = c.n != 0 ? s[9] / c.n : 0.0;
  c.tradav = c.n != 0 ? s[11] / c.n : 0.0;
  // The divisor is the number of all processes, including those whose central value is 0 because
  // they hold no gas of the object. The fallback to 1 keeps the division defined when numproc is
  // not positive.
  const double np = mpi.numproc > 0 ? mpi.numproc : 1;
  c.rhocen = s[8] / np;
  c.tempcen = s[10] / np;
  c.tradcen = s[12] / np;
}

// Prints values already combined by combine. For object 1 under the constant-number boundaries the
// centre is the one found before statistics shifts the particles to the origin, while the largest
// distances are taken after the shift and from the decomposition centre.
void object_lines(int which, int32_t nset, const Combined& c) {
  auto e = [](double v) { return E(v, 14, 5); };
  out("");
  out(" Object number " + std::to_string(which) + " (" + I(nset, 8) + " particles ) : ");
  out(" center of mass  x :" + e(c.cm[0]) + "  y :" + e(c.cm[1]) + "  z :" + e(c.cm[2]));
  out(" velocity cm    vx :" + e(c.cm[3]) + " vy :" + e(c.cm[4]) + " vz :" + e(c.cm[5]));
  out(" smoothing l.  min :" + e(c.hsmin) + " max:" + e(c.hsmax));
  out(" max. dist. cm   r :" + e(c.distmax) + "  z :" + e(c.zdistmax));
  out(" density      mean :" + e(c.rhoav) + " max:" + e(c.rhomx) + " cen:" + e(c.rhocen));
  out(" visc. switch  min :" + e(c.viscmin) + " max:" + e(c.viscmax));
  // The central temperature of object 1 is computed only for encal 'm' or 'r', and that of object
  // 2 not at all; otherwise the column shows 0.
  out(" temperature  mean :" + e(c.tempav) + " max:" + e(c.tempmx) + " cen:" + e(c.tempcen));
}

void radiation_line(const Combined& c) {
  if (cgas.encal == "r" || cgas.encal == "m")
    out(" temper. rad. mean :" + E(c.tradav, 14, 5) + " max:" + E(c.tradmx, 14, 5) + " cen:" + E(c.tradcen, 14, 5));
}

// While the root prints the summary, a failed write or flush of the print
// unit is reported as the summary's error and ends the run.  The report
// itself goes to standard output, since the print unit cannot take it.
struct SummaryWriteFailure {
  // The handler captures this, so the object must stay where it was built; that is why copying is
  // deleted. The handler it replaces is kept in previous for the destructor to put back.
  SummaryWriteFailure()
      : previous(fio::set_fatal_handler([this](const std::string&) {
          // The former handler goes back first, so that a further failure while the error is being
          // reported does not enter this one again. The unit is switched before error is called,
          // because the report would otherwise go to the unit that has just failed.
          fio::set_fatal_handler(previous);
          logun.iuprint = 6;
          error("prout  ", 1);
          abort_job(1);
        })) {}
  ~SummaryWriteFailure() { fio::set_fatal_handler(std::move(previous)); }
  fio::FatalHandler previous;
  SummaryWriteFailure(const SummaryWriteFailure&) = delete;
  SummaryWriteFailure& operator=(const SummaryWriteFailure&) = delete;
};

// Runs in two parts: reductions that all processes join, then printing by the root alone. The
// energies and momenta it sums are each process's own shares, so inform calls toten and angmom
// first.
void summary() {
  // Totals over processes (every process takes part, in this order).
  mpiint.nactivetot = active.nactive;
  ptmass.nptmasstot = ptmass.nptmass;
  int32_t ni[5] = {part.npart, active.nactive, binary.nreassign, binary.naccrete, binary.nkill};
  mpiu::sum_root(ni, 5);
  mpiint.nparttot = ni[0];
  // Only the root takes the summed count; the other processes keep their own number of active
  // particles in nactivetot. The number of point masses, by contrast, is replaced by the total on
  // every process.
  if (mpi.iproc == 0) mpiint.nactivetot = ni[1];
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  double s[14] = {ener2.tkin, ener2.tgrav, ener2.tterm, ener2.tmag, ener2.trad, ener2.trotz, ener2.trotx,
                  angm.angmx, angm.angmy, angm.angmz, linm.linmx,  linm.linmy,  linm.linmz,  fracg.escap};
  mpiu::sum_root(s, 14);
  Combined o1, o2;
  combine(out1, bodys.bmass1, o1);
  // Done even when there is no second object, since all processes must go through the same
  // sequence of reductions; the empty sums then give zero means.
  combine(out2, bodys.bmass2, o2);
  // From here on only the root runs. A reduction added below this return would wait for processes
  // that never join it.
  if (mpi.iproc != 0) return;
  mpireal.totmass1 = o1.mass;
  mpireal.totmass2 = o2.mass;

  const double tkin = s[0], tgrav = s[1], tterm = s[2], tmag = s[3], trad = s[4], trotz = s[5], trotx = s[6];
  // The rotational energies trotz and trotx are left out of the total; they serve their own
  // printed lines and the two beta ratios.
  const double etot = tkin + tgrav + tterm + tmag + trad;
  // Components are summed over processes before the length is taken, so opposite contributions
  // cancel: angmz of 3 and -3 gives 0, where adding the lengths would give 6.
  const double angtot = std::sqrt(s[7] * s[7] + s[8] * s[8] + s[9] * s[9]);
  const double lintot = std::sqrt(s[10] * s[10] + s[11] * s[11] + s[12] * s[12]);
  double alpha = 0, betapar = 0, betaperp = 0, jeans = 0;
  const double g = std::fabs(tgrav);
  // Without noticeable gravity the ratios keep their 0 instead of dividing by almost nothing. For
  // tgrav = -4 and tterm = 2, alpha is 0.5 and the Jeans number 1 / 0.5 = 2.
  if (g > 1e-20) {
    alpha = tterm / g;
    betapar = trotz / g;
    betaperp = trotx / g;
    jeans = alpha > 1e-20 ? 1.0 / alpha : 0.0;
  }
  // Free-fall time with G = 1; a zero reference density makes it infinite
  // and the time in free-fall units 0.
  const double tff = std::sqrt(3.0 * physcon.pi / (32.0 * polyk2.rhozero));

  // Has to be declared before the first printed line and live past the flush at the end, because
  // buffered output may fail only there. It is destroyed on return, so the flush in prout runs
  // under the former handler again.
  SummaryWriteFailure guard;
  auto e = [](double v) { return E(v, 14, 5); };
  out("");
  out("");
  out(report_detail::cycle_line(recor.nimage, tming.icountstep, tming.nstep, ptdump.iptdumpflag));
  out("");
  out(" TIME  : " + E(gtime.gt, 16, 10));
  out(" Free Fall Time  : " + E(gtime.gt / tff, 16, 10));
  out(" General properties of system : ");
  out(" total energy                       : " + e(etot));
  out(" kinetic energy                     : " + e(tkin));
  out(" rotational energy around z         : " + e(trotz));
  out(" rotational energy around x         : " + e(trotx));
  out(" potential energy                   : " + e(tgrav));
  out(" internal energy                    : " + e(tterm));
  out(" magnetic energy                    : " + e(tmag));
  out(" radiation energy                   : " + e(trad));
  out(" total angular momentum             : " + e(angtot));
  out(" total linear momentum              : " + e(lintot));
  out(" evolutionary energy parmeters : ");
  out("                        alpha  : " + e(alpha));
  out("       (z)       beta parallel : " + e(betapar));
  out("       (x)       beta perpend  : " + e(betaperp));
  out("                 Jeans number  : " + e(jeans));
  out(" escapors (total mass)         : " + e(s[13]));
  // Two numbers follow the label: the active particles and then the point masses, both over all
  // processes.
  out(" number of active particles    : " + I(mpiint.nactivetot, 8) + I(ptmass.nptmasstot, 8));

  const int32_t ib = typef.ibound;
  // The integer division selects the values 90 to 99. The counts printed here are the totals
  // reduced at the start of the summary.
  if (ib == 8 || ib / 10 == 9 || ib == 100) {
    out(" number of reassigned part.    : " + I(ni[2], 8));
    out(" number of accreted part.      : " + I(ni[3], 8));
    out(" number of killed particles    : " + I(ni[4], 8));
  }
  if (typef.iexf == 7) {
    out(" mass for zeus table           : " + e(rbnd.hmass));
    out(" radius of planet surface      : " + e(planet2.planetradius * planet2.rplanet(1)));
    out(" injection adjustment factor   : " + e(planet2.gapfac));
  }
  if (ib == 102 || ib == 103) {
    if (initpt.initialptm == 5) {
      // Loops over nptmass and not nptmasstot, since listpm holds slots of this process only and
      // cannot reach point masses elsewhere.
      for (int32_t i = 1; i <= ptmass.nptmass; ++i)
        out(" radius of planet (" + I(i, 2) + ") surface : " +
            e(part.xyzmh(5, ptmass.listpm(i)) * planet2.rplanet(i)));
      // Each planet with the gas of the root's particles inside its Hill sphere.
      for (int32_t i = 1; i <= ptmass.nptmass; ++i)
        out(" mass within planet(" + I(i, 2) + ") hill radius : " +
            e(hillmass(part.xyzmh(4, ptmass.listpm(i)), 1, xforce.xmass, i)));
    } else if (typef.irotpot == 1) {
      out(" radius of planet " + e(planet2.planetradius * planet2.rplanet(1)));
    }
  } else if (ib == 100 && typef.iexf == 7) {
    out(" mass within planet(" + I(1, 2) + ") hill radius : " + e(hillmass(xforce.planetmass, 0, xforce.xmass, 0)));
  }
  // The present distance is taken in the x-y plane from the origin: px = 3 and py = 4 print 5. The
  // two cases are independent, so a run with irotpot 1 and a point mass on the root prints both
  // lines.
  if (pxpy.imigrate == 1) {
    if (typef.irotpot == 1)
      out(" migrated to " + e(std::sqrt(pxpy.px * pxpy.px + pxpy.py * pxpy.py)) + " from " + e(pxpy.rorbit_orig));
    if (ptmass.nptmass >= 1) {
      const int32_t k = ptmass.listpm(1);
      const double x = part.xyzmh(1, k), y = part.xyzmh(2, k);
      out(" migrated to " + e(std::sqrt(x * x + y * y)) + " from " + e(pxpy.rorbit_orig));
    }
  }

  object_lines(1, bodys.n1, o1);
  radiation_line(o1);
  if (bodys.n2 != 0) {
    object_lines(2, bodys.n2, o2);
    out("");
    radiation_line(o2);
  }
  // Forces the buffered lines out while the guard is still in place, so that a failure here is
  // reported as the summary's error.
  fio::flush(logun.iuprint);
}

// Makes no reduction and does not test iproc, so each process that calls it writes the report to
// its own print unit. An inittype other than the four spellings tested prints nothing.
void setup_report() {
  const bool entropy = varet.varet == "entropy";
  // Any variable other than the entropy is reported as the internal energy.
  const std::string label = entropy ? "specific entropy        " : "specific internal energy";
  const FText<7>& it = task.inittype;
  if (it == "scratch" || it == "s") {
    out(" New initial conditions defined from scratch");
    out(" Particles distributed according to distribution no :" + I(newset.idist, 2));
    out(" Value of " + A(label, 24) + " : " + E(newset.uinit, 12, 5));
    // A letter without a case, 'm' among them, leaves out the equation-of-state line and the
    // report goes on.
    switch (cgas.encal[0]) {
      case 'i': out(" Isothermal equation of state"); break;
      case 't': out(" Thermal instability equation of state"); break;
      case 'a': out(" Adiabatic equation of state"); break;
      case 'c': out(" Adiabatic equation of state with cooling"); break;
      case 'p': out(" Polytropic equation of state gamma is " + E(cgas.gamma, 12, 5)); break;
      case 'v': out(" Gamma variable equation of state"); break;
      case 'x': out(" Physical equation of state"); break;
      case 'r': out(" Implicit Radiation/Adiabatic equation of state"); break;
      default: break;
    }
    if (newset.idist > 0) {
      out("");
      out(" Particles are in volume given by :");
      out(" xmax : " + E(latti.xmaxl, 12, 5) + " xmin : " + E(latti.xminl, 12, 5));
      out(" ymax : " + E(latti.ymaxl, 12, 5) + " ymin : " + E(latti.yminl, 12, 5));
      out(" zmax : " + E(latti.zmaxl, 12, 5) + " zmin : " + E(latti.zminl, 12, 5));
    }
  }
  if (it == "exist" || it == "e") {
    auto e = [](double v) { return E(v, 12, 5); };
    out("");
    out("");
    out(" new initial conditions made from file " + A(files.dumpfile1.view(), 7) + " and " +
        A(files.dumpfile2.view(), 7));
    // The six values are indexed from 1: 1 to 3 are the position of the centre, 4 to 6 its
    // velocity.
    auto body = [&](const char* which, int32_t n, const FSmall<double, 6>& cm) {
      out("");
      out(std::string(which) + I(n, 4) + " particles : ");
      out("  x : " + e(cm(1)) + "   y : " + e(cm(2)) + "   z :" + e(cm(3)));
      out(" vx : " + e(cm(4)) + "  vy : " + e(cm(5)) + "  vz :" + e(cm(6)));
    };
    body(" first   object is made of ", bodys.n1, newset.body1cm);
    body(" second  object is made of ", bodys.n2, newset.body2cm);
    out("");
    out(" total angular momentum of the system : " + e(angm.angmtot));
  }
}

void copy_report() {
  out("");
  out("");
  out(" dumps no " + I(trans.ifirstdump, 4) + " to " + I(trans.ilastdump, 4) + " copied from file " +
      A(files.dumpfile1.view(), 7) + " to file " + A(files.dumpfile2.view(), 7));
  out("");
  // Values of ichange other than 0, 1 and 2 print only the heading. Option 2 includes the change
  // of option 1 and adds the expansion line.
  if (trans.ichange == 0) {
    out(" no change done. ");
  } else if (trans.ichange == 1 || trans.ichange == 2) {
    out(" the inner " + F(trans.fracinner, 5, 3) + " of the total number of particles" +
        " have had their internal energy multiplied by: " + E(trans.ufactor, 12, 5));
    // Code units are turned into cm and cm/s: with udist = 10 and utime = 5, a vexpan of 3 prints
    // as 3 * 10 / 5 = 6 cm/s.
    if (trans.ichange == 2)
      out(" a homologous expansion of " + E(expan.vexpan * units.udist / units.utime, 12, 5) + " cm/s" + " at " +
          E(trans.rexpand * units.udist, 12, 5) + " cm has been added");
  }
}

}  // namespace

// Chooses the report by the caller's name. inform overwrites its argument with "inform " before
// calling, so even a new run gets the summary from there. All processes must call with the same
// name, because the summary's reductions need every one of them. An unknown name prints no report
// but still flushes the unit.
void prout(const FText<7>& where) {
  if (debug.debugmode == "all") out(" entry subroutine prout");
  if (where.matches("inform", 6)) {
    summary();
  } else if (where.matches("trans", 5)) {
    copy_report();
  } else if (where.matches("newrun", 6)) {
    setup_report();
  }
  fio::flush(logun.iuprint);
}
