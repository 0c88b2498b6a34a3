// Particle injection at a full-step event: the disc section's inflow and the
// refill of a dead-particle sphere's shell.
//
// The injection file holds one 64-byte record per new particle: its dump
// position (4-byte integer), the simulation time of the event, x, y, z, vx,
// vy, vz (8-byte reals) and the gravitational potential of its first
// evaluation (4-byte real).  Every process hands its records to the root
// process, which appends them in rank order: one writer keeps the one file
// of the run consistent, and its unit, opened at the end of the file, never
// loses the records of earlier runs.
#include "integrate/inject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/bodys.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/crpart.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/f1.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/savernd.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/bins.h"
#include "integrate/ghost.h"
#include "integrate/records.h"
#include "integrate/services.h"
#include "io/fio.h"
#include "planets/phoenix.h"

namespace {

constexpr int32_t recbytes = 64;  // body of one injection record
constexpr int tag_injected = 95;  // records sent to the root
constexpr int tag_stream = 94;    // random-generator state handed to the next rank

// Record buffer of this process, allocated once.
FArray1<char>& record_buffer() {
  static FArray1<char> b{static_cast<int64_t>(idim) * recbytes};
  return b;
}

// The new particles of a shell refill, while listcur serves the walks of
// their smoothing lengths.
FArray1<int32_t>& fresh_list() {
  static FArray1<int32_t> f{idim};
  return f;
}

// A new particle starts its step at the
// event with the common step of the particles that start theirs there, so
// that it joins their bin.  With no particle anywhere (no common step), it
// keeps the step its placement gave it.
void take_common_step(int32_t p, int64_t itime) {
  const int64_t s = init.istepmin;
  if (s < 2 || s >= timei.imaxstep) return;
  timei.isteps(p) = static_cast<int32_t>(s);
  timei.it0(p) = static_cast<int32_t>(itime);
  timei.it1(p) = static_cast<int32_t>(itime + s / 2);
  timeextra.it2(p) = static_cast<int32_t>(itime + s);
}

// A particle's state copied unchanged into the predicted state.
void copy_to_dum(int32_t p) {
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, p) = part.xyzmh(c, p);
  for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, p) = part.vxyzu(c, p);
  if (typef.iartvisc >= 6) dum.dumalpha(p) = numpa.alphaMM(p);
}

// The new particles listcur(1..m) into the predicted state, then every
// ghost, predicted from its own slot with the rates of its real particle
// (position moved with its own velocity, velocity kept).
void predict_new_and_ghosts(int32_t m, int64_t itime, double dtmax, int32_t ntot) {
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t p = curlist.listcur(k);
    if (phase.iphase(p) >= 0) copy_to_dum(p);
  }
  const bool held = cgas.encal == "r" || cgas.encal == "m";
  for (int32_t j = part.npart + 1; j <= ntot; ++j) {
    if (phase.iphase(j) < 0) continue;
    const int32_t q = ghost.ireal(j);
    const double dt = static_cast<double>(itime - timei.it0(q)) * dtmax / timei.imax;
    for (int c = 1; c <= 3; ++c) dum.dumxyzmh(c, j) = part.xyzmh(c, j) + dt * part.vxyzu(c, j);
    dum.dumxyzmh(4, j) = part.xyzmh(4, j);
    dum.dumxyzmh(5, j) = part.xyzmh(5, j) + dt * static_cast<double>(f1.f1ha(1, q));
    for (int c = 1; c <= 3; ++c) dum.dumvxyzu(c, j) = part.vxyzu(c, j);
    double u = part.vxyzu(4, j);
    if (!held) u += dt * f1.f1vxyzu(4, q);
    if (typef.ipdvwork == 2 && u < 0.0) u = 0.15;
    dum.dumvxyzu(4, j) = u;
    if (typef.iartvisc >= 6) {
      double a = static_cast<double>(numpa.alphaMM(q)) + dt * static_cast<double>(f1.f1ha(2, q));
      a = std::min(numpa.alphamax, a);
      a = std::max(a, numpa.alphamin);
      dum.dumalpha(j) = static_cast<float>(a);
    }
  }
}

void tree_build(int64_t itime, int32_t ntot) {
  integrator_services().insulate(1, static_cast<int32_t>(itime), ntot, part.npart, dum.dumxyzmh, f1.f1vxyzu);
}

// The new particles listcur(1..m), already counted in npart, marked current
// and at a full step, the ghosts rebuilt for the new particle set, all of
// them predicted and the tree built over them.
void prepare_new(int32_t m, int64_t itime, double dtmax, int32_t& ntot) {
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t p = curlist.listcur(k);
    current.iscurrent(p) = 1;
    fullstep.isfullstep(p) = 1;
  }
  ghostp(ntot, part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  predict_new_and_ghosts(m, itime, dtmax, ntot);
  tree_build(itime, ntot);
}

// Derivative call 4 into the first derivative set for the new particles
// listcur(1..nlst) and this process's sinks: the density iteration serves
// every evaluation with all of the process's sinks on its list (they started
// their step at the event, so their first derivatives are those of the new
// particle set).  The list holds the new particles alone afterwards.
void evaluate_new(double dtmax, int64_t itime, int32_t ntot) {
  const int32_t m = curlist.nlst;
  int32_t n = m;
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    const int32_t p = ptmass.listpm(k);
    curlist.listcur(++n) = p;
    current.iscurrent(p) = 1;
    fullstep.isfullstep(p) = 1;
  }
  curlist.nlst = n;
  call.icall = 4;
  integrator_services().derivi(dtmax, static_cast<int32_t>(itime), dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu,
                               f1.f1ha, part.npart, ntot, dum.dumalpha, &dum.dumekcle);
  for (int32_t k = m + 1; k <= n; ++k) current.iscurrent(curlist.listcur(k)) = 0;
  curlist.nlst = m;
}

// The check of the gas left in the run, over all processes.
void check_gas_count() {
  const int32_t gas = mpiu::sum_all(active.nactive) - mpiu::sum_all(ptmass.nptmass);
  if (gas < 50 && gas != 0) error("step   ", 1, gas);
}

void put_record(char* b, int32_t p, double tnow) {
  auto put = [&b](const auto& v) {
    std::memcpy(b, &v, sizeof v);
    b += sizeof v;
  };
  put(sort.idumpslot(p));
  put(tnow);
  for (int c = 1; c <= 3; ++c) put(part.xyzmh(c, p));
  for (int c = 1; c <= 3; ++c) put(part.vxyzu(c, p));
  put(ener1.poten(p));
}

}  // namespace

// ---------------------------------------------------------------- records

void write_injected_records(int32_t n, double tnow) {
  FArray1<char>& buf = record_buffer();
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t p = curlist.listcur(k);
    put_record(buf.ptr(static_cast<int64_t>(k - 1) * recbytes + 1), p, tnow);
    current.iscurrent(p) = 0;
  }
  write_records_on_root(buf, recbytes, n, nullptr, tag_injected, binfile.iurfile, binfile.rfile.str(),
                        "ERROR - injection records of process");
}

// ---------------------------------------------------------------- binning

void bin_injected(int32_t m, int64_t itime) {
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t p = curlist.listcur(k);
    bin_particle(p, BinPlace::injection, itime);
    const int32_t own = bin_of_step(timei.isteps(p));
    for (int32_t b = 1; b <= nbinmax; ++b) {
      if (b == own) continue;
      const int32_t nb = timeextra.nlstbins(b);
      for (int32_t j = 1; j <= nb; ++j) {
        if (timeextra.listbins(j, b) != p) continue;
        fio::write_free(6, {"Particle ", p, " in two bins!"});
        fio::write_free(6, {"Bins ", own, b, nb});
        fio::flush_all();
        abort_job(1);
      }
    }
  }
}

// ---------------------------------------------------------------- disc section

void disc_injection(double dtmax, int64_t itime, int64_t r, int32_t& ninjected, int32_t& ntot) {
  const bool root = mpi.iproc == 0;
  const bool pairs = typef.iplanetesimals == 2;
  // The due count of the interval so far, on the root; every process takes it.
  int32_t m = 0;
  if (root) {
    const double due = static_cast<double>(itime) * dtmax / timei.imax * planet2.flowrate;
    int64_t n = static_cast<int64_t>(checked_index(due, 0, idim, "ERROR - injection count"));
    if (pairs) n *= 2;
    m = static_cast<int32_t>(n - ninjected);
  }
  mpiu::bcast(m);
  if (m < (pairs ? 200 : 100)) return;
  curlist.nlstfull = m;

  const double tnow = gtime.gt + static_cast<double>(itime) * dtmax / timei.imax;
  const int64_t nneightot = nlim.nneightot;
  if (!root) {
    curlist.nlstfull = 0;
    curlist.nlst = 0;
  } else {
    curlist.nlst = m;
    const std::vector<fio::FItem> line = {"Add ", m, " recyc ", inactive.nlistinactive, " npart ", part.npart,
                                          " nkill ", binary.nkill, itime};
    fio::write_free(logun.iuprint, line);
    if (logun.iuprint != 6) fio::write_free(6, line);
    nextmpt.iptnew = 0;
    acclist.nlstacc = 0;

    const int32_t nrecyc = inactive.nlistinactive;
    int32_t nadded = 0;
    for (int32_t k = 1; k <= m; ++k) {
      int32_t p;
      if (k <= nrecyc) {
        p = inactive.listinactive(nrecyc - k + 1);  // from the end of the list
        // The slot keeps the identity of the particle removed from it; a
        // slot whose particle moved to another process has none left.
        if (unique.iunique(sort.idumpslot(p)) == 0) {
          unique.iuniquemax += 1;
          unique.iunique(sort.idumpslot(p)) = unique.iuniquemax;
          bodys.n1 += 1;  // the identities of object 1 run up to n1
        }
      } else {
        p = part.npart + ++nadded;
        if (p > idim) error("step   ", 3);
        unique.iuniquemax += 1;
        unique.iunique(p) = unique.iuniquemax;
        sort.idumpslot(p) = p;
        sort.idumporder(p) = p;
      }
      curlist.listcur(k) = p;
      const int32_t type = pairs && k > m / 2 ? 11 : 0;
      integrator_services().phoenix2(p, static_cast<int32_t>(r), static_cast<int32_t>(itime), type);
      take_common_step(p, itime);
      active.nactive += 1;
    }
    if (nadded > 0 && nadded != m - nrecyc) {
      fio::write_free(6, {"ERROR: icountaddnpart"});
      fio::flush_all();
      abort_job(1);
    }
    const int32_t grow = std::max(m - nrecyc, 0);
    part.npart += grow;
    bodys.n1 += grow;
    inactive.nlistinactive = std::max(nrecyc - m, 0);
    fio::write_free(6, {"New nlistinactive = ", inactive.nlistinactive});

    prepare_new(m, itime, dtmax, ntot);
  }
  // The largest identity and the count of object 1 are the root's on every
  // process.
  mpiu::bcast(unique.iuniquemax);
  mpiu::bcast(bodys.n1);

  fio::write_free(6, {"icall 4 triggered"});
  evaluate_new(dtmax, itime, ntot);
  write_injected_records(curlist.nlst, tnow);
  nlim.nneightot = nneightot;
  check_gas_count();
  if (root) bin_injected(m, itime);
  ninjected += m;
}

// ---------------------------------------------------------------- shell refill

void refill_smoothing_lengths(int32_t m, int64_t itime, int32_t ntot) {
  if (m <= 0) return;
  FArray1<int32_t>& fresh = fresh_list();
  static FArray1<int32_t> left{idim};  // entries of fresh still iterating
  static FArray1<double> weight{idim};
  static FArray1<int32_t> passes{idim};
  for (int32_t k = 1; k <= m; ++k) {
    fresh(k) = curlist.listcur(k);
    left(k) = k;
    weight(k) = 0.0;
    passes(k) = 0;
  }
  const double nmid = static_cast<double>((nlim.nlmin + nlim.nlmax) / 2);
  const int32_t lo = nlim.nlmin + nlim.nlmargin, hi = nlim.nlmax - nlim.nlmargin;
  // The count is of the particles within the new particle's own kernel: the
  // walk counts so for particles marked current, so every slot is marked for
  // the iteration.  (Counting also the particles whose own kernel reaches it
  // would give a floor that no smaller h lowers, above the wanted range
  // near a dense edge.)  A particle's count then depends on its own
  // smoothing length only, so all of them iterate together: each pass walks
  // those still outside the range.
  static FArray1<int32_t> marks{idim2};
  for (int32_t j = 1; j <= ntot; ++j) {
    marks(j) = current.iscurrent(j);
    current.iscurrent(j) = 1;
  }
  int32_t nleft = m;
  while (nleft > 0) {
    for (int32_t j = 1; j <= nleft; ++j) curlist.listcur(j) = fresh(left(j));
    curlist.nlst = nleft;
    integrator_services().insulate(3, static_cast<int32_t>(itime), ntot, part.npart, dum.dumxyzmh, f1.f1vxyzu);
    int32_t kept = 0;
    for (int32_t j = 1; j <= nleft; ++j) {
      const int32_t k = left(j);
      const int32_t p = fresh(k);
      const int32_t c = ++passes(k);
      const int32_t nn = nlim.nneigh(p);
      double h = part.xyzmh(5, p);
      const double w = weight(k);
      if (nn <= 1)
        h = 2.0 * h;
      else
        h = (w * h + h / std::cbrt(static_cast<double>(nn) / nmid)) / (w + 1.0);
      part.xyzmh(5, p) = h;
      dum.dumxyzmh(5, p) = h;
      if (c >= 11 && c <= 20) weight(k) = 2.0;
      else if (c >= 21 && c <= 30) weight(k) = 4.0;
      else if (c >= 31 && c <= 500) weight(k) = 8.0;
      if (c > 500) error("step   ", 2);
      if (nn < lo || nn > hi) left(++kept) = k;
    }
    nleft = kept;
  }
  for (int32_t j = 1; j <= ntot; ++j) current.iscurrent(j) = marks(j);
  for (int32_t k = 1; k <= m; ++k) curlist.listcur(k) = fresh(k);
  curlist.nlst = m;
}

// The random-generator state as 34 integers.
void pack_stream(std::array<int32_t, 34>& v) {
  v[0] = savernd.iyr;
  for (int k = 1; k <= 32; ++k) v[k] = savernd.iv(k);
  v[33] = savernd.idum;
}
void unpack_stream(const std::array<int32_t, 34>& v) {
  savernd.iyr = v[0];
  for (int k = 1; k <= 32; ++k) savernd.iv(k) = v[k];
  savernd.idum = v[33];
}

// The placements of a shell refill draw from one random stream in rank
// order: every process is seeded alike at the start of a run, so processes
// drawing from their own streams at the same event would place their new
// particles on the same points.  Each process takes the generator state from
// the rank below, places, and hands it on; the last rank's state then goes
// to every process.  On one process nothing changes.  No other collective
// may come between the two halves.
void take_stream(int np, int me) {
  if (np <= 1 || me == 0) return;
  std::array<int32_t, 34> v{};
  if (mpiu::recv_bytes(v.data(), sizeof v, me - 1, tag_stream) != static_cast<int64_t>(sizeof v))
    fail("ERROR - shell refill: short random-generator state from rank", {me - 1});
  unpack_stream(v);
}
void pass_stream(int np, int me) {
  if (np <= 1) return;
  std::array<int32_t, 34> v{};
  pack_stream(v);
  if (me < np - 1) mpiu::send_bytes(v.data(), sizeof v, me + 1, tag_stream);
  mpiu::bcast(v.data(), 34, np - 1);
  unpack_stream(v);
}

void shell_refill(double dtmax, int64_t itime, int64_t r, int32_t& ntot) {
  const int32_t m = crpart.Nshell > crpart.ninshell ? crpart.Nshell - crpart.ninshell : 0;
  if (mpiu::max_all(m) == 0) return;

  // The mass, internal energy and smoothing-length guess of the new
  // particles, alike on every process whatever each holds (a process may
  // hold fewer than three particles, or none).
  const InfallReference reference = agree_infall_reference();

  // Identities: this process's range follows those of the lower ranks, above
  // the largest identity issued anywhere.
  const int np = mpi.numproc > 1 ? mpi.numproc : 1;
  const int me = np > 1 ? mpi.iproc : 0;
  static std::array<int32_t, nummaxproc> counts;
  counts_of_every_process(m, counts);
  const int64_t idmax = mpiu::max_all(unique.iuniquemax);
  int64_t below = 0, total = 0;
  for (int p = 0; p < np; ++p) {
    if (p < me) below += counts[p];
    total += counts[p];
  }

  const double tnow = gtime.gt + static_cast<double>(itime) * dtmax / timei.imax;
  const int64_t nneightot = nlim.nneightot;
  nextmpt.iptnew = 0;
  curlist.nlstfull = m;
  curlist.nlst = m;
  if (m > 0) {
    fio::write_free(logun.iuprint, {"Add ", m});
    acclist.nlstacc = 0;
    if (part.npart + m > idim) error("step   ", 3);
  }
  take_stream(np, me);
  if (m > 0) {
    set_infall_reference(&reference);
    for (int32_t k = 1; k <= m; ++k) {
      const int32_t p = part.npart + k;
      curlist.listcur(k) = p;
      sort.idumporder(p) = p;
      sort.idumpslot(p) = p;
      unique.iunique(p) = idmax + below + k;
      integrator_services().phoenix(p, static_cast<int32_t>(r), static_cast<int32_t>(itime));
      take_common_step(p, itime);
      active.nactive += 1;
    }
    set_infall_reference(nullptr);
  }
  pass_stream(np, me);
  if (m > 0) {
    part.npart += m;
    prepare_new(m, itime, dtmax, ntot);
    refill_smoothing_lengths(m, itime, ntot);
  }
  unique.iuniquemax = idmax + total;
  bodys.n1 += static_cast<int32_t>(total);

  evaluate_new(dtmax, itime, ntot);
  write_injected_records(m, tnow);
  nlim.nneightot = nneightot;
  bin_injected(m, itime);
}
