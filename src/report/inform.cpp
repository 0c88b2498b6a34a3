// The output cycle of one synchronisation interval or of a new particle set:
// statistics of the two objects of a set-up, the centre-of-mass shift of the
// constant-number boundaries, energies and momenta, the dump when it is due,
// the summary and the rewrite of the run-parameter file for a restart.
#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/astrcon.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpireal.h"
#include "commons/numpa.h"
#include "commons/out12.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"
#include "report/report.h"
#include "report/report_detail.h"

namespace report_detail {

double temperature(char encal, double u, float rho) {
  if (encal == 'm' || encal == 'r') return u / getcv(rho, u);
  const double c = astrcon.molweight * units.uenerg / physcon.rgasconst;
  return cgas.gamma == 1.0 ? c * (2.0 / 3.0) * u : c * (cgas.gamma - 1.0) * u;
}

}  // namespace report_detail

namespace {

int64_t identity(int32_t i) { return unique.iunique(sort.idumpslot(i)); }
bool gas_like(int8_t kind) { return kind == 0 || kind >= 10; }

void reset(out_t& o) {
  o = out_t{};
  o.hsmin = 1e30;
  o.viscmax = -1.0f;
  o.viscmin = 10.0f;
}

// Sums of one object's statistics before they become means.
struct Sums {
  double m = 0;
  double c[6] = {};  // m x, m y, m z, m vx, m vy, m vz
  double rho = 0, temp = 0, trad = 0;
};

void add_mass(Sums& s, int32_t i) {
  const double m = part.xyzmh(4, i);
  s.m += m;
  for (int k = 0; k < 3; ++k) {
    s.c[k] += m * part.xyzmh(k + 1, i);
    s.c[k + 3] += m * part.vxyzu(k + 1, i);
  }
}

void add_statistics(out_t& o, Sums& s, int32_t i) {
  const char encal = cgas.encal[0];
  ++o.nobj;
  add_mass(s, i);
  const double h = part.xyzmh(5, i);
  o.hsmin = std::min(o.hsmin, h);
  o.hsmax = std::max(o.hsmax, h);
  const float rho = densi.rho(i);
  s.rho += rho;
  o.rhomx = std::max(o.rhomx, rho);
  o.viscmax = std::max(o.viscmax, numpa.alphaMM(i));
  o.viscmin = std::min(o.viscmin, numpa.alphaMM(i));
  const double t = report_detail::temperature(encal, part.vxyzu(4, i), rho);
  s.temp += t;
  o.tempmx = std::max(o.tempmx, t);
  // The radiation energy of a particle is not kept in this build (radiation
  // transport is off), so the radiation temperatures stay 0.
}

// Centre and means; an empty object keeps 0 for them, so that the summary's
// sums over processes stay sums of numbers.
void finish(out_t& o, const Sums& s, double& bmass) {
  bmass = s.m;
  double* cm[6] = {&o.cmx, &o.cmy, &o.cmz, &o.cmvx, &o.cmvy, &o.cmvz};
  for (int k = 0; k < 6; ++k) *cm[k] = s.m != 0.0 ? s.c[k] / s.m : 0.0;
  o.rhoav = o.nobj != 0 ? s.rho / o.nobj : 0.0;
  o.tempav = o.nobj != 0 ? s.temp / o.nobj : 0.0;
  o.tradav = o.nobj != 0 ? s.trad / o.nobj : 0.0;
}

// Largest distance, largest height and the central particle of the slots
// selected, measured from the decomposition centre.  Returns the central
// slot or 0.
template <class Select>
int32_t extent(out_t& o, Select selected) {
  double r2max = -1.0, r2best = 1e30;
  int32_t best = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const int8_t kind = phase.iphase(i);
    if (kind < 0 || !selected(i)) continue;
    const double dx = part.xyzmh(1, i) - mpireal.xcentre;
    const double dy = part.xyzmh(2, i) - mpireal.ycentre;
    const double dz = part.xyzmh(3, i) - mpireal.zcentre;
    o.zdistmax = std::max(o.zdistmax, std::fabs(dz));
    const double r2 = dx * dx + dy * dy + dz * dz;
    r2max = std::max(r2max, r2);
    if (gas_like(kind) && r2 < r2best) {
      r2best = r2;
      best = i;
    }
  }
  o.distmax = r2max >= 0.0 ? std::sqrt(r2max) : 0.0;
  o.rhocen = best != 0 ? densi.rho(best) : 0.0;
  return best;
}

// The whole object's centre of mass and its velocity over all processes
// (0 when the object has no mass anywhere).  Each process sums its slots in
// the order of their identities, so that the shift does not depend on the
// order of the slots (a restart re-sorts them) and a continued run moves its
// particles exactly as the uninterrupted run does.
void global_centre(int64_t n1, double c[6]) {
  struct Entry {
    int64_t id;
    int32_t slot;
  };
  static Entry* entries = farray_detail::zalloc<Entry>(static_cast<std::size_t>(idim) + iptdim);
  int32_t n = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const int64_t id = identity(i);
    if (id <= n1 && gas_like(phase.iphase(i))) entries[n++] = {id, i};
  }
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) entries[n++] = {identity(ptmass.listpm(k)), ptmass.listpm(k)};
  // Identities are unique, so the order is fully determined.
  std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.id < b.id; });
  Sums s;
  for (int32_t j = 0; j < n; ++j) add_mass(s, entries[j].slot);
  double v[7] = {s.m, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5]};
  mpiu::sum_all(v, 7);
  for (int k = 0; k < 6; ++k) c[k] = v[0] != 0.0 ? v[k + 1] / v[0] : 0.0;
}

void statistics() {
  reset(out1);
  reset(out2);
  bodys.bmass1 = 0.0;
  bodys.bmass2 = 0.0;
  const int64_t n1 = bodys.n1, n2 = bodys.n2;

  Sums s1;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (identity(i) <= n1 && gas_like(phase.iphase(i))) add_statistics(out1, s1, i);
  // Point masses join object 1's mass and centre whatever their identity.
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) add_mass(s1, ptmass.listpm(k));
  finish(out1, s1, bodys.bmass1);

  // The constant-number boundaries keep object 1's centre of mass at the
  // origin: every live slot moves by the centre of the whole object.
  if (typef.ibound == 8 || typef.ibound / 10 == 9) {
    fio::write_free(logun.iuprint, {"ZERO CENTRE OF MASS"});
    double c[6];
    global_centre(n1, c);
    for (int32_t i = 1; i <= part.npart; ++i) {
      if (phase.iphase(i) < 0) continue;
      for (int k = 0; k < 3; ++k) {
        part.xyzmh(k + 1, i) -= c[k];
        part.vxyzu(k + 1, i) -= c[k + 3];
      }
    }
  }

  if (n2 != 0) {
    Sums s2;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const int64_t id = identity(i);
      if (id > n1 && id <= n1 + n2 && phase.iphase(i) >= 0) add_statistics(out2, s2, i);
    }
    finish(out2, s2, bodys.bmass2);
  }

  const int32_t c1 = extent(out1, [n1](int32_t i) { return identity(i) <= n1; });
  if (c1 != 0) {
    const char encal = cgas.encal[0];
    if (encal == 'm' || encal == 'r') out1.tempcen = report_detail::temperature(encal, part.vxyzu(4, c1), densi.rho(c1));
  }
  extent(out2, [n1](int32_t i) { return identity(i) > n1; });
}

void debug_report() {
  const std::vector<double> v = {out1.cmx, out1.cmy, out1.cmz, out1.cmvx, out1.cmvy, out1.cmvz, out1.rhoav, out1.zdistmax};
  fio::write_line(logun.iuprint, report_detail::debug_values({v.begin(), v.begin() + 5}));
  fio::write_line(logun.iuprint, report_detail::debug_values({v.begin() + 5, v.end()}));
}

}  // namespace

void inform(FText<7>& where) {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine inform");
  const bool newrun = where.starts("newrun");

  statistics();
  toten();
  angmom();

  if (newrun) {
    where = "inform ";
    prout(where);
    if (debug.debugname == "inform") debug_report();
    return;
  }

  if (tming.nstep <= 1) tming.nstep = 1;
  // A point mass formed on any process forces the dump on all of them.
  ptdump.iptdumpflag = mpiu::max_all(ptdump.iptdumpflag);
  if (tming.icountstep % tming.nstep == 0 || ptdump.iptdumpflag == 1) {
    if (mpi.iproc == 0) file();
    wdump_wrapper(logun.iudump1);
  }
  where = "inform ";
  prout(where);
  ptdump.iptdumpflag = 0;
  // While the latest dump is a full one the run-parameter file describes a
  // restart from it; every process has finished its part of the dump here.
  if (recor.nsincefull == 0) wrinsph();
  if (debug.debugname == "inform") debug_report();
}
