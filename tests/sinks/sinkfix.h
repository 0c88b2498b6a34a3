// Fixtures of the sink tests: a reset of the blocks the accretion pass uses,
// particles and sinks placed by hand, the totals that the pass conserves and
// a reader of the sink record files.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commons/acclist.h"
#include "commons/accnum.h"
#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/cgas.h"
#include "commons/current.h"
#include "commons/curlist.h"
#include "commons/delay.h"
#include "commons/densi.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/inactive.h"
#include "commons/init.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/nearmpt.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/polyk2.h"
#include "commons/ptbin.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "base/mpiutil.h"
#include "prepare/kernel.h"
#include "sinks/pass.h"
#include "sinks/sinks.h"
#include "support/testutil.h"

namespace sinktest {

// reset() clears the particle arrays up to this slot and no further, so a test that places more
// particles would find values of an earlier test in the higher slots.
constexpr int32_t nslots = 4000;  // slots a test may use (particles and scratch)

// One process's start-up state, empty particle arrays, no sinks, the
// accretion marks closed, record files named "Ptest" and "Atest".
inline void reset() {
  testutil::start_process();
  // The rank has to be set before the first particle is placed, because gas() builds identities
  // from mpi.iproc.
  if (mpiu::running()) {
    mpi.iproc = mpiu::rank();
    mpi.numproc = mpiu::size();
  }
  // The kernel tables are built by the first reset of the process and kept for the later ones.
  static bool tables = false;
  if (!tables) {
    ktable();
    tables = true;
  }
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  init.istepmin = 1 << 20;
  part.npart = 0;
  ghost.nghost = 0;
  for (int32_t i = 1; i <= nslots; ++i) {
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = 0.0;
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = 0.0, f1.f1vxyzu(c, i) = 0.0;
    phase.iphase(i) = 0;
    current.iscurrent(i) = 0;
    timei.it0(i) = 0;
    timei.isteps(i) = 1 << 20;
    delay.notacc(i) = 0;
    densi.rho(i) = 1.0f;
    sort.idumpslot(i) = i;
    unique.iunique(i) = 0;
    ptmass.iptpart(i) = 0;
  }
  // The marks are cleared over all idim slots, not just nslots. A value of -1 is a closed mark; a
  // pass that meets a 0 here stops with an error, as OpenMarkStops shows.
  for (int32_t i = 1; i <= idim; ++i) accrem.iremove(i) = -1;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.nptmasslocal = 0;
  ptmass.raccout = 1.0;
  ptmass.raccin = 0.1;
  ptmass.iptcreate = 0;
  for (int32_t k = 1; k <= iptdim; ++k) {
    ptmass.spinx(k) = ptmass.spiny(k) = ptmass.spinz(k) = 0;
    ptmass.angaddx(k) = ptmass.angaddy(k) = ptmass.angaddz(k) = 0;
    ptmass.spinadx(k) = ptmass.spinady(k) = ptmass.spinadz(k) = 0;
    accurpt.xmassacc(k) = accurpt.dmassacc(k) = 0;
    accurpt.xmomaccx(k) = accurpt.xmomaccy(k) = accurpt.xmomaccz(k) = 0;
    accurpt.dmomaccx(k) = accurpt.dmomaccy(k) = accurpt.dmomaccz(k) = 0;
    accnum.accsum(k) = 0;
    accnum.naccpt(k) = 0;
    nearmpt.iptneigh(k) = 0;
  }
  acclist.nlstacc = 0;
  inactive.nlistinactive = 0;
  active.nactive = 0;
  binary.naccrete = 0;
  binary.nkill = 0;
  // The whole block is replaced first; dmpiece has to be set after it or the assignment would wipe
  // it.
  nextmpt = nextmpt_t{};
  nextmpt.dmpiece = 1e-8;
  initpt.initialptm = 0;
  typef.ibound = 0;
  polyk2.rhozero = 1.0;
  cgas.gamma = 1.0;
  cgas.encal = "i";
  varet.varet = "intener";
  ptdump.iuptmass = 14;
  ptdump.ptfile = "Ptest";
  ptdump.iptdumpflag = 0;
  binfile.iuaccfile = 15;
  binfile.accfile = "Atest";
  curlist.nlst = curlist.nlstfull = 0;
  mpilog.lexchangeany = 0;
  for (int p = 0; p < nummaxproc; ++p) mpilog.lexchange(p) = 0, mpiarri.irecvfrom(p) = 0;
  // Every reset turns the checks on again, so a test that needs them off must switch them off
  // after its reset.
  sink_checks_on(true);
}

// A gas particle that ends its step now; returns its slot.  Identities are
// 1000 * (rank + 1) + slot, unique in the run.
inline int32_t gas(double x, double y, double z, double m, double vx = 0, double vy = 0, double vz = 0,
                   double h = 0.1, double u = 0.0) {
  const int32_t i = ++part.npart;
  part.xyzmh(1, i) = x, part.xyzmh(2, i) = y, part.xyzmh(3, i) = z, part.xyzmh(4, i) = m, part.xyzmh(5, i) = h;
  part.vxyzu(1, i) = vx, part.vxyzu(2, i) = vy, part.vxyzu(3, i) = vz, part.vxyzu(4, i) = u;
  phase.iphase(i) = 0;
  // Slot 3 gets 1003 on rank 0 and 2003 on rank 1; the ranges stay apart as long as a process
  // places at most 1000 particles.
  unique.iunique(i) = 1000 * (mpi.iproc + 1) + i;
  active.nactive += 1;
  curlist.listcur(++curlist.nlstfull) = i;
  curlist.nlst = curlist.nlstfull;
  return i;
}

// A sink of the given type with search radius h; returns its entry.
inline int32_t sink(int type, double x, double y, double z, double m, double h, double vx = 0, double vy = 0,
                    double vz = 0) {
  // A sink starts as an ordinary particle, so it also takes a slot, counts in nactive and enters
  // the current list; its phase is then overwritten with the sink type, and h serves as the search
  // radius.
  const int32_t i = gas(x, y, z, m, vx, vy, vz, h);
  phase.iphase(i) = static_cast<int8_t>(type);
  const int32_t k = ++ptmass.nptmass;
  // The two links must agree: listpm leads from the entry to the slot, iptpart from the slot back
  // to the entry.
  ptmass.listpm(k) = i;
  ptmass.iptpart(i) = static_cast<int16_t>(k);
  // totals() takes a sink's mass and momentum from these sums and not from part, so they have to
  // start at m and m times the velocity.
  accurpt.xmassacc(k) = m;
  accurpt.xmomaccx(k) = m * vx, accurpt.xmomaccy(k) = m * vy, accurpt.xmomaccz(k) = m * vz;
  return k;
}

// Agrees the total sink count (collective).
inline void agree_count() { ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass); }

// A pass over the particles placed so far, at time tnow, which is the time the records carry.
// Tests that read Ptest back pass iptrecord 1. Call agree_count() first, since placing a sink
// raises the local count alone.
inline void run(double tnow = 0.5, int32_t iptrecord = 0) {
  accrete(1.0, tnow, iptrecord, part.npart + ghost.nghost, 0);
}

// Mass, linear and angular momentum of the gas and the sinks (spin
// included), summed over all processes.
struct Totals {
  double m = 0, p[3] = {0, 0, 0}, l[3] = {0, 0, 0};
};
// Collective: each process has to call it, as the last step sums over all of them.
inline Totals totals() {
  Totals t;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const int kind = phase.iphase(i);
    // Removed particles have a negative phase; what they brought is already in the sink's sums, so
    // counting them would count it twice.
    if (kind < 0) continue;
    double m = part.xyzmh(4, i);
    double v[3] = {part.vxyzu(1, i), part.vxyzu(2, i), part.vxyzu(3, i)};
    if (kind >= 1 && kind <= 9) {
      const int k = ptmass.iptpart(i);
      // The accumulated value plus the part still held in the d-terms gives the sink's full mass,
      // and the same holds for its momentum below.
      m = accurpt.xmassacc(k) + accurpt.dmassacc(k);
      v[0] = (accurpt.xmomaccx(k) + accurpt.dmomaccx(k)) / m;
      v[1] = (accurpt.xmomaccy(k) + accurpt.dmomaccy(k)) / m;
      v[2] = (accurpt.xmomaccz(k) + accurpt.dmomaccz(k)) / m;
      // Angular momentum taken up as spin is missing from the orbital term below, so it is added
      // here.
      t.l[0] += ptmass.spinx(k), t.l[1] += ptmass.spiny(k), t.l[2] += ptmass.spinz(k);
    }
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    t.m += m;
    for (int c = 0; c < 3; ++c) t.p[c] += m * v[c];
    t.l[0] += m * (y * v[2] - z * v[1]);
    t.l[1] += m * (z * v[0] - x * v[2]);
    t.l[2] += m * (x * v[1] - y * v[0]);
  }
  double a[7] = {t.m, t.p[0], t.p[1], t.p[2], t.l[0], t.l[1], t.l[2]};
  mpiu::sum_all(a, 7);
  t.m = a[0];
  for (int c = 0; c < 3; ++c) t.p[c] = a[1 + c], t.l[c] = a[4 + c];
  return t;
}

// The mass tolerance is purely relative. Momenta may sum to about zero, so theirs has a floor: a
// total of 0 still allows a difference of 1e-13 at the default tol.
inline void expect_conserved(const Totals& a, const Totals& b, double tol = 1e-13) {
  EXPECT_NEAR(a.m, b.m, tol * std::fabs(a.m));
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(a.p[c], b.p[c], tol * (1.0 + std::fabs(a.p[c]))) << "momentum " << c;
    EXPECT_NEAR(a.l[c], b.l[c], tol * (1.0 + std::fabs(a.l[c]))) << "angular momentum " << c;
  }
}

// A record file read back: the bodies of its framed records.
inline std::vector<std::string> records(const std::string& name) {
  const std::string s = testutil::read_file(name);
  std::vector<std::string> r;
  std::size_t at = 0;
  // Each record is a 4-byte length, the body and the length again, so a body of 72 bytes advances
  // the position by 80. A damaged or cut record ends the loop early, and the check after it then
  // reports the leftover bytes.
  while (at + 4 <= s.size()) {
    int32_t len = 0, len2 = -1;
    std::memcpy(&len, s.data() + at, 4);
    // The sign is tested first, because a negative length would turn into a huge unsigned number
    // in the sum.
    if (len < 0 || at + 8 + len > s.size()) break;
    std::memcpy(&len2, s.data() + at + 4 + len, 4);
    if (len2 != len) break;
    r.push_back(s.substr(at + 4, len));
    at += 8 + len;
  }
  EXPECT_EQ(at, s.size()) << "trailing bytes in " << name;
  return r;
}
// Copies the value out byte by byte, so the offset needs no alignment. Nothing checks the bounds:
// the caller makes sure that off plus the size of T lies within the body.
template <class T>
T field(const std::string& body, std::size_t off) {
  T v{};
  std::memcpy(&v, body.data() + off, sizeof v);
  return v;
}

}  // namespace sinktest
