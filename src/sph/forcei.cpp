#include "sph/forcei.h"

#include <omp.h>
#include <parallel/algorithm>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/dissi.h"
#include "commons/divve.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/expan.h"
#include "commons/farray.h"
#include "commons/gradhterms.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/outneigh.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/planetesimalr4.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/table.h"
#include "commons/timei.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/densityiterate.h"
#include "sph/energ.h"
#include "sph/externf.h"
#include "sph/getcd.h"
#include "sph/order.h"
#include "sph/sphexchange.h"
#include "sph/sphphys.h"
#include "tree/walklayout.h"

namespace {

struct NeighStats {
  int32_t nmin = INT_MAX, nmax = 0, nminsync = INT_MAX, nmaxsync = 0;
  int32_t nsmall = 0, nbig = 0, nbelow = 0;
};

inline bool is_ptmass(int ph) { return ph >= 1 && ph <= 9; }

// A pair is screened when a point mass (or the fixed planet of option 7)
// lies inside the sphere with the pair's separation as diameter.
inline bool screened(const FArray2<double>& xyzmh, const double ri[3], int32_t j, int32_t npt,
                     bool fixedplanet) {
  const double rj[3] = {xyzmh(1, j), xyzmh(2, j), xyzmh(3, j)};
  for (int32_t s = 1; s <= npt; ++s) {
    const int32_t q = ptmass.listpm(s);
    const double rs[3] = {xyzmh(1, q), xyzmh(2, q), xyzmh(3, q)};
    if (sph::screens(rs, ri, rj)) return true;
  }
  if (fixedplanet) {
    const double rs[3] = {1.0, 0.0, 0.0};
    if (sph::screens(rs, ri, rj)) return true;
  }
  return false;
}

// The halves that a pair gives to a current neighbour j (its mirrored pair
// terms) are added to j after the pair loop, after j's own sum, in the order
// of the identities of the particles that give them (then of their list
// positions).  So every particle's sums are taken in the same order whatever
// the order of the entries and slots and whatever the thread timing, and no
// locks are needed.
//
// Before the pair loop the lists are transposed: every target gets a stretch
// of the store with one place per giver, in that order, and every pair of the
// lists the place of its mirrored half.  The transposition is deterministic
// without atomic updates: the entries, sorted by identity, are cut into one
// stretch per thread; each thread counts the targets of its stretch, the
// counts give every thread its places within every target's givers, and each
// thread numbers the pairs of its stretch in order.  The pair loop writes
// each mirrored half at its place, and each target then reads its stretch
// from one end to the other.  The targets' stretches follow one another in
// the order of the entries, so the halves of neighbouring particles are near
// one another.  Reserved once (pages are committed as they are touched).
//
// The targets are taken in stretches (the own entries in walk order, cut
// into stretches of about a sixteenth of the places or more, then the other slots), and
// the store of halves holds one stretch at a time: the halves for a stretch's
// targets are made by the pair loops of the stretch's own entries and, with
// the same arithmetic, by the entries of other stretches that have neighbours
// in it; then each target of the stretch adds them.  So only the store of the
// largest stretch is ever touched.  The store begins with the pages that the
// density iteration's candidates have touched (pair_scratch): a stretch is at
// least as large as they hold, since fewer stretches mean fewer pairs whose
// halves are made twice (once for the entry's own sums, once in the target's
// stretch).
constexpr int kStretchParts = 16;         // stretches of the own entries' places
constexpr int64_t kStretchMin = int64_t{1} << 17;  // places of a stretch at least
int64_t stretchset = 0;  // a stretch's least places set by forcei_stretch_places (0: the run's own)
constexpr int kMaxStretch = 64;
// A mirrored half at its place, with what it holds: 0 nothing handed, 1
// handed, 3 with drag sums (kept in the record, so that a pair's write
// touches one line of the store).
struct Returned {
  double a[3], dq, pot;
  int64_t flag;
};
struct ReturnedDrag {
  float tsn, tsd;
};
struct GiverOrder {
  int64_t key;
  int32_t off, k;
};
struct MirrorWork {
  Returned* val = nullptr;        // per place
  ReturnedDrag* drag = nullptr;   // likewise, with gas drag only
  int32_t* place = nullptr;       // per compact-list position: its mirrored half's place
  int64_t* start = nullptr;       // per target slot: its first place
  int32_t* ngiv = nullptr;        // per target slot: its number of places
  int32_t* laid = nullptr;        // per target slot: the call that laid out its places
  GiverOrder* order = nullptr;    // the entries in giver order
  int32_t* tord = nullptr;        // the entries in the tree's walk order
  int32_t* entryof = nullptr;     // per slot: its entry (valid where laid == -call)
  int32_t* wrank = nullptr;       // per slot: its entry's place in the walk order (where tord says so)
  int64_t* late = nullptr;        // the entries outside the tree: walk place they follow, and entry
  int8_t* tstr = nullptr;         // per target slot: its stretch
  int8_t* placeable = nullptr;    // per target slot: whether it is handed mirrored halves
  int8_t* estr = nullptr;         // per entry: the stretch of its own sums
  uint64_t* emask = nullptr;      // per entry: the other stretches it hands halves to
  int32_t rbeg[kMaxStretch + 1] = {}, rend[kMaxStretch + 1] = {};  // per stretch: its entries (walk order)
  int64_t base[kMaxStretch + 1] = {};  // per stretch: its first place
  std::vector<int32_t*> cnt;      // per thread and target slot: givers of its stretch
  int32_t call = 0;
  MirrorWork() {
    val = static_cast<Returned*>(pair_scratch());
    place = static_cast<int32_t*>(std::calloc(ncompactmax + 1, sizeof(int32_t)));
    start = static_cast<int64_t*>(std::calloc(idim3 + 2, sizeof(int64_t)));
    ngiv = static_cast<int32_t*>(std::calloc(idim3 + 2, sizeof(int32_t)));
    laid = static_cast<int32_t*>(std::calloc(idim3 + 2, sizeof(int32_t)));
    order = static_cast<GiverOrder*>(std::calloc(idim2 + 1, sizeof(GiverOrder)));
    tord = static_cast<int32_t*>(std::calloc(idim2 + 1, sizeof(int32_t)));
    entryof = static_cast<int32_t*>(std::calloc(idim3 + 2, sizeof(int32_t)));
    wrank = static_cast<int32_t*>(std::calloc(idim3 + 2, sizeof(int32_t)));
    late = static_cast<int64_t*>(std::calloc(idim2 + 1, sizeof(int64_t)));
    tstr = static_cast<int8_t*>(std::calloc(idim3 + 2, 1));
    placeable = static_cast<int8_t*>(std::calloc(idim3 + 2, 1));
    estr = static_cast<int8_t*>(std::calloc(idim2 + 1, 1));
    emask = static_cast<uint64_t*>(std::calloc(idim2 + 1, sizeof(uint64_t)));
    if (!tstr || !placeable || !estr || !emask) fail("ERROR - cannot reserve the returned pair sums");
    if (!tord || !entryof || !wrank || !late) fail("ERROR - cannot reserve the returned pair sums");
    if (!val || !place || !start || !ngiv || !laid || !order)
      fail("ERROR - cannot reserve the returned pair sums");
  }
  ReturnedDrag* drags() {
    if (!drag) drag = static_cast<ReturnedDrag*>(std::calloc(ncompactmax + 1, sizeof(ReturnedDrag)));
    if (!drag) fail("ERROR - cannot reserve the returned pair sums");
    return drag;
  }
  // Room for the count arrays of a team of nt threads: the table of them
  // grows only when a team larger than every earlier one comes, so in a run
  // it is sized at the first call and never again.
  void size_team(int nt) {
    if (static_cast<int>(cnt.size()) < nt) cnt.resize(static_cast<std::size_t>(nt), nullptr);
  }
  // The count array of thread t, reserved at its first use.
  int32_t* counts(int t) {
    if (!cnt[t]) cnt[t] = static_cast<int32_t*>(std::calloc(idim3 + 2, sizeof(int32_t)));
    if (!cnt[t]) fail("ERROR - cannot reserve the returned pair sums");
    return cnt[t];
  }
};
MirrorWork& mirrorwork() {
  static MirrorWork* w = new MirrorWork;
  return *w;
}

// Stretch [r0, r1) of n items for thread t of nt.
inline void stretch(int32_t n, int t, int nt, int32_t& r0, int32_t& r1) {
  r0 = static_cast<int32_t>(static_cast<int64_t>(n) * t / nt);
  r1 = static_cast<int32_t>(static_cast<int64_t>(n) * (t + 1) / nt);
}

// What every step of one call reads: the call's arguments and the run's
// switches.
struct ForceCall {
  int32_t nlst_in, nlst_end, nlst_tot, npart, ntot, nent;
  double t;
  FArray2<double>& xyzmh;
  FArray2<double>& vxyzu;
  FArray2<double>& dvxyzu;
  const FArray1<float>& rho;
  const FArray1<float>& pr;
  const FArray1<float>& vsound;
  const FArray1<float>& alphaMM;
  FArray2<double>* ekcle;
  const FArray2<double>* radvec;
  MirrorWork& mw;
  ReturnedDrag* rdrag;
};

// The run's switches and constants of the pair terms, taken once per entry.
struct PairSwitches {
  int32_t ipresgrad, iselfgrav, iartvisc, npt;
  bool lgasdrag, fixedplanet, viscghost;
  double pext, wsup;
  sph::PairConsts pc;
};

// The entry particle i of the pair terms: its slot, position, velocity and
// the values of its half of every pair.
struct EntryI {
  int32_t ipart, P;
  double ri[3], vi[3];
  double mi, rhoi, ci, pti, omi, zetai, fi, alphai;
  bool gasi, solidi1;
  sph::HalfScale scale;  // of i's own halves
};

// One pair (i, j) at list position q: i's half, with the mirrored half for
// a current j in stretch s (to its place in the returned halves), or j's half
// for i alone.  own: i's half and j's half for i, and the mirrored half for a
// current j in stretch s; otherwise only the mirrored half for a current j in
// stretch s, made with the same arithmetic (i's own sums are made in its own
// stretch).
template <bool own>
inline void pair_terms(const ForceCall& fc, const PairSwitches& sw, const EntryI& e, sph::PairAcc& a,
                       int64_t q, int32_t j, int s) {
  const int32_t npart = fc.npart;
  FArray2<double>& xyzmh = fc.xyzmh;
  FArray2<double>& vxyzu = fc.vxyzu;
  const FArray1<float>& rho = fc.rho;
  const FArray1<float>& pr = fc.pr;
  const FArray1<float>& vsound = fc.vsound;
  const FArray1<float>& alphaMM = fc.alphaMM;
  MirrorWork& mw = fc.mw;
  ReturnedDrag* const rdrag = fc.rdrag;
  const int32_t ipresgrad = sw.ipresgrad;
  const int32_t iselfgrav = sw.iselfgrav;
  const int32_t iartvisc = sw.iartvisc;
  const int32_t npt = sw.npt;
  const bool lgasdrag = sw.lgasdrag;
  const bool fixedplanet = sw.fixedplanet;
  const bool viscghost = sw.viscghost;
  const double pext = sw.pext;
  const double wsup = sw.wsup;
  const sph::PairConsts& pc = sw.pc;
  const int32_t ipart = e.ipart;
  const double* const ri = e.ri;
  const double* const vi = e.vi;
  const double mi = e.mi, rhoi = e.rhoi, ci = e.ci, pti = e.pti, omi = e.omi,
               zetai = e.zetai, fi = e.fi, alphai = e.alphai;
  const bool gasi = e.gasi, solidi1 = e.solidi1;
  const int phj = phase.iphase(j);
  if (phj == -1) {
    fio::write_free(logun.iuprint, {"ERROR - Accreted particle as neighbour!"});
    fio::write_free(logun.iuprint, {j, sort.idumpslot(j), xyzmh(1, j), xyzmh(2, j),
                                    xyzmh(3, j), vxyzu(1, j), vxyzu(2, j), vxyzu(3, j)});
    fio::write_free(logun.iuprint,
                    {ipart, sort.idumpslot(ipart), call.icall, ri[0], ri[1], ri[2]});
    abort_job(1);
  }
  if (is_ptmass(phj)) return;
  const bool curj = current.iscurrent(j) != 0;
  // Whether this loop hands j its mirrored half.
  const bool give = curj && mw.tstr[j] == s;
  if constexpr (!own) {
    if (!give) return;
  }
  sph::PairGeom p;
  for (int c = 0; c < 3; ++c) p.dx[c] = ri[c] - xyzmh(c + 1, j);
  p.r2 = p.dx[0] * p.dx[0] + p.dx[1] * p.dx[1] + p.dx[2] * p.dx[2] + 1.0e-20;
  p.r = std::sqrt(p.r2);
  p.rinv = 1.0 / p.r;
  for (int c = 0; c < 3; ++c) p.rh[c] = p.dx[c] * p.rinv;
  const double dv[3] = {vi[0] - vxyzu(1, j), vi[1] - vxyzu(2, j), vi[2] - vxyzu(3, j)};
  p.vr = dv[0] * p.rh[0] + dv[1] * p.rh[1] + dv[2] * p.rh[2];
  p.dvabs = lgasdrag ? std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]) : 0.0;
  const double mj = xyzmh(4, j), hj = xyzmh(5, j);
  const double rhoj = rho(j), cj = vsound(j);
  const bool gasj = phj == 0, solidj1 = phj == 11;
  const bool gaspair = gasi && gasj;
  const bool scr = (npt > 0 || fixedplanet) && screened(xyzmh, ri, j, npt, fixedplanet);
  // Ghosts carry no mass in gravity: their real particles do.
  const bool realj = j <= npart;
  const double rhobarinv = 2.0 / (rhoi + rhoj), cbar = 0.5 * (ci + cj);
  const bool viscok = iartvisc != 0 && p.vr < 0.0 && (j <= npart || viscghost);
  double fj = 0.0;
  if (iartvisc == 2 && viscok)
    fj = sph::balsara(divve.divv(j), divve.curlv(j), rhoj, cj, hj);
  const double alphaj = alphaMM(j);

  double addj[3] = {0, 0, 0}, dqj = 0.0, potj = 0.0, tsnj = 0.0, tsdj = 0.0;
  bool touchj = false, dragj = false;

  // Half of i (its smoothing length), and the mirrored half for a
  // current j, added below with its gravity half.
  const bool dragij = gasi && solidj1 && lgasdrag;
  const sph::PairHalf ki = sph::pair_half(pc, p, e.scale, omi, zetai, dragij);
  if (ki.inside) {
    if (gaspair) a.work += mj * p.vr * ki.G;
    if (!scr) {
      const sph::PairHalfTerms ti =
          sph::pair_half_sph(a, pc, ki, p, mj, gaspair, viscok, pti, rhobarinv, cbar,
                             alphai, alphaj, fi, fj, dragij, rhoi, ci, ipart);
      if constexpr (own) {
        if (solidi1 && gasj && lgasdrag && ipart <= idim && p.r < planetesimal.dminplan(ipart)) {
          planetesimal.dminplan(ipart) = p.r;
          planetesimal_i.inearplan(ipart) = j;
        }
      }
      if (give) {
        touchj = true;
        if (gaspair) {
          if (ipresgrad != 0)
            for (int c = 0; c < 3; ++c) addj[c] += mi * pti * ki.G * p.rh[c];
          if (viscok)
            for (int c = 0; c < 3; ++c) addj[c] += mi * ti.V * p.rh[c];
          dqj += mi * ti.V * p.vr;
        }
        if (dragij) {
          for (int c = 0; c < 3; ++c) addj[c] += mi * p.vr * ki.K * ti.kd * p.rh[c];
          dqj += 2.0 * mi * p.vr * p.vr * ki.K * ti.kd;
          dragj = true;
          if (ti.kd > 0.0) tsnj = 3.0 * mi * ki.K / (ti.kd * rhoi * rhoi);
          tsdj = mi * ki.K / rhoi;
        }
      }
    }
  }
  if (iselfgrav != 0) {
    if constexpr (own) sph::pair_half_gravity(a, ki, p, mj, realj);
    if (curj) {
      const double r3inv = p.rinv * p.rinv * p.rinv;
      double fjg = 0.5 * mi * ki.F * r3inv, psij = 0.5 * ki.phi;
      if (p.r > wsup * hj) {
        // j's walk took i as a distant particle: i takes the
        // Newtonian half of j, and j keeps the Newtonian half it has.
        if constexpr (own) {
          for (int c = 0; c < 3; ++c) a.g[c] -= 0.5 * mj * p.dx[c] * r3inv;
          a.phi -= 0.5 * mj * p.rinv;
        }
        fjg -= 0.5 * mi * r3inv;
        psij += 0.5 * p.rinv;
      }
      if (give) {
        touchj = true;
        for (int c = 0; c < 3; ++c) addj[c] += mi * ki.S * p.rh[c] + fjg * p.dx[c];
        potj = mi * psij;
      }
    }
  }
  // Both mirrored halves of the pair go to their place for j.
  if (curj) {
    if (give) {
      const int32_t d = mw.place[q];
      if (touchj) {
        Returned& r = mw.val[d];
        for (int c = 0; c < 3; ++c) r.a[c] = addj[c];
        r.dq = dqj;
        r.pot = potj;
        r.flag = 1;
        if (dragj) {
          rdrag[d] = {static_cast<float>(tsnj), static_cast<float>(tsdj)};
          r.flag = 3;
        }
      } else {
        mw.val[d].flag = 0;
      }
    }
    return;
  }

  // Half of j (its smoothing length), for i alone: j is not advanced
  // now.
  if constexpr (own) {
    const bool dragji = solidi1 && gasj && lgasdrag;
    const sph::PairHalf kj =
        sph::pair_half(pc, p, hj, gradhterms.gradhs(1, j), gradhterms.gradhs(2, j), dragji);
    if (kj.inside && !scr) {
      const double ptj = gaspair ? (pr(j) - pext) / (rhoj * rhoj) : 0.0;
      sph::pair_half_sph(a, pc, kj, p, mj, gaspair, viscok, ptj, rhobarinv, cbar, alphai,
                         alphaj, fi, fj, dragji, rhoj, cj, j);
    }
    if (iselfgrav != 0) sph::pair_half_gravity(a, kj, p, mj, realj);
  }
}

// Assembly of the entry's acceleration: gravity, drag, pressure, viscosity,
// damping, radiation, external forces, Coriolis, expansion; then its
// potential, drag times and heating.
inline void assemble(const ForceCall& fc, int32_t ipart, int phi, int32_t P, double mi, double hi,
                     const double* vi, bool gasi, sph::PairAcc& a) {
  const int32_t npart = fc.npart;
  const int32_t ntot = fc.ntot;
  FArray2<double>& xyzmh = fc.xyzmh;
  FArray2<double>& vxyzu = fc.vxyzu;
  const FArray1<float>& rho = fc.rho;
  const int32_t ipresgrad = typef.ipresgrad;
  const int32_t iselfgrav = typef.iselfgrav;
  const int32_t iartvisc = typef.iartvisc;
  const int32_t ibound = typef.ibound;
  const int32_t iexf = typef.iexf;
  const bool lgasdrag = planetesimal_l.lgasdrag != 0;
  FArray2<double>& dvxyzu = fc.dvxyzu;
  FArray2<double>* const ekcle = fc.ekcle;
  const FArray2<double>* const radvec = fc.radvec;
  const bool radiative = cgas.encal.c[0] == 'r';
  const double t = fc.t;
  double f[3] = {0, 0, 0};
  if (!is_ptmass(phi)) {
    if (iselfgrav != 0) {
      for (int c = 0; c < 3; ++c) f[c] = a.g[c] + a.s[c];
      if (ipart <= npart) {
        a.phi += mi * table.fptab(0) / hi;
        ener3.potenadd(ipart) = 0.0f;
      }
    }
    if (lgasdrag)
      for (int c = 0; c < 3; ++c) f[c] += a.ad[c];
    if (gasi) {
      if (ipresgrad != 0)
        for (int c = 0; c < 3; ++c) f[c] += a.ap[c];
      if (iartvisc != 0)
        for (int c = 0; c < 3; ++c) f[c] += a.av[c];
      dvxyzu(4, ipart) = a.work;
      if (ipart <= ntot) {
        if (dissi.damp != 0.0)
          for (int c = 0; c < 3; ++c) f[c] -= dissi.damp * vi[c];
        if (radiative)
          for (int c = 0; c < 3; ++c)
            f[c] -= ((*ekcle)(4, ipart) / rho(ipart)) * (*radvec)(c + 1, ipart);
      }
    }
  }
  if (iexf > 0)
    externf(ipart, ntot, t, xyzmh, vxyzu, f[0], f[1], f[2], rho, iexf, ibound, typef.irotpot,
            &a.phi);
  if (typef.icoriolis != 0) coriol(ipart, ntot, t, xyzmh, vxyzu, f[0], f[1], f[2]);
  if (typef.iexpansion > 0 && ipart <= ntot) {
    const double ae = 1.0 + t * expan.vexpan;
    for (int c = 0; c < 3; ++c) f[c] = f[c] / (ae * ae * ae) - (2.0 * expan.vexpan / ae) * vi[c];
  }
  // Only this entry writes to ipart in the pair loop.
  for (int c = 0; c < 3; ++c) dvxyzu(c + 1, ipart) += f[c];
  ener1.poten(ipart) = static_cast<float>(ener1.poten(ipart) + a.phi);
  if (lgasdrag) {
    planetesimalr4.dragtsnum(ipart) = static_cast<float>(planetesimalr4.dragtsnum(ipart) + a.tnum);
    planetesimalr4.dragtsden(ipart) = static_cast<float>(planetesimalr4.dragtsden(ipart) + a.tden);
  }
  if (gasi) ener1.dq(ipart) = static_cast<float>(ener1.dq(ipart) + a.heat);
}

// The pair loop of entry k.  own: the pair sums of the entry and its
// acceleration, work, heating and potential, and the mirrored halves for the
// current neighbours in stretch s; otherwise only the mirrored halves for the
// current neighbours in stretch s, made with the same arithmetic (the entry's
// own sums are made in its own stretch).
template <bool own>
inline void entry_forces(const ForceCall& fc, NeighStats& st, int32_t k, int s) {
  const int32_t npart = fc.npart;
  const int32_t ntot = fc.ntot;
  FArray2<double>& xyzmh = fc.xyzmh;
  FArray2<double>& vxyzu = fc.vxyzu;
  const FArray1<float>& rho = fc.rho;
  const FArray1<float>& pr = fc.pr;
  const FArray1<float>& vsound = fc.vsound;
  const FArray1<float>& alphaMM = fc.alphaMM;
  const int32_t iartvisc = typef.iartvisc;
  const double pext = presb.pext;
  FArray2<double>& dvxyzu = fc.dvxyzu;
  const int32_t nlst_in = fc.nlst_in, nlst_end = fc.nlst_end;
  const int32_t ipart = compact.compentry(3, k);
  const int32_t nn = compact.compentry(1, k);
  const int32_t off = compact.compentry(2, k);
  if (ipart == 0) fail(" ERROR : ipart= ", {ipart, "n = ", k, nlst_in});
  if constexpr (own) dvxyzu(4, ipart) = 0.0;
  sph::PairAcc a;
  const int phi = phase.iphase(ipart);
  if (phi == -1) {
    fio::write_free(logun.iuprint, {"Error: Force for non-existant particle"});
    abort_job(1);
  }
  const int32_t P = ipart <= npart ? ipart : ipart + ntot + 2;
  const double ri[3] = {xyzmh(1, P), xyzmh(2, P), xyzmh(3, P)};
  const double mi = xyzmh(4, P), hi = xyzmh(5, P);
  const double vi[3] = {vxyzu(1, ipart), vxyzu(2, ipart), vxyzu(3, ipart)};
  const bool gasi = phi == 0, solidi1 = phi == 11;
  if (!is_ptmass(phi)) {
    if constexpr (own) {
      if (gasi && call.icall == 3 && k <= nlst_end) {
        st.nmin = std::min(st.nmin, nn);
        st.nmax = std::max(st.nmax, nn);
        st.nminsync = std::min(st.nminsync, nn);
        st.nmaxsync = std::max(st.nmaxsync, nn);
        if (nn < nlim.nlmin) ++st.nsmall;
        if (nn > nlim.nlmax) ++st.nbig;
        if (hi < 0.0 && nn > nlim.nlmin) ++st.nbelow;
      }
    }
    const double rhoi = rho(ipart), ci = vsound(ipart);
    const double pti = (pr(ipart) - pext) / (rhoi * rhoi);
    const double omi = gradhterms.gradhs(1, ipart), zetai = gradhterms.gradhs(2, ipart);
    const double fi = iartvisc == 2 ? sph::balsara(divve.divv(ipart), divve.curlv(ipart), rhoi, ci, hi) : 0.0;
    const double alphai = alphaMM(ipart);
    const double wsup = kerne.wsupport;
    const PairSwitches sw{typef.ipresgrad,
                          typef.iselfgrav,
                          iartvisc,
                          ptmass.nptmasstot,
                          planetesimal_l.lgasdrag != 0,
                          typef.iexf == 7,
                          typef.ibound == 11 || typef.ibound == 12,
                          pext,
                          wsup,
                          {kerne.wnorm, kerne.wnormdust, wsup * wsup, iartvisc, typef.idragscheme,
                           numpa.alpha, numpa.beta}};
    const EntryI e{ipart, P, {ri[0], ri[1], ri[2]}, {vi[0], vi[1], vi[2]}, mi, rhoi, ci, pti, omi, zetai,
                   fi, alphai, gasi, solidi1, sph::HalfScale(sw.pc, hi, gasi && sw.lgasdrag)};
    // The mirrored halves go to places scattered over the store, on lines
    // that the threads of other givers of the same targets write too: the
    // place of the pair a few ahead is asked for, for writing, so that its
    // line is on its way when the half is made.
    constexpr int32_t kPlaceAhead = 8;
    const MirrorWork& mw = fc.mw;
    for (int32_t nb = 1; nb <= nn; ++nb) {
      const int64_t q = static_cast<int64_t>(off) + nb;
      if (nb + kPlaceAhead <= nn) {
        const int32_t ja = compact.compneigh(q + kPlaceAhead);
        if (mw.placeable[ja] && mw.tstr[ja] == s) __builtin_prefetch(&mw.val[mw.place[q + kPlaceAhead]], 1);
      }
      pair_terms<own>(fc, sw, e, a, q, compact.compneigh(q), s);
    }
  }
  if constexpr (own) assemble(fc, ipart, phi, P, mi, hi, vi, gasi, a);
}

// The entries in giver order (by identity, then list position) and in the
// tree's walk order; entryof := each entry slot's entry.
void order_entries(MirrorWork& mw, int32_t nlst_in, int32_t nlst_tot, int32_t npart, int32_t ntot,
                   int32_t nent, int32_t callno, const FArray2<double>& xyzmh) {
  // The giver order of the entries.
#pragma omp parallel for schedule(static) if (nent > 4096)
  for (int32_t k = nlst_in; k <= nlst_tot; ++k) {
    const int32_t s = compact.compentry(3, k);
    mw.order[k - nlst_in] = {sph::order_key(s, npart, ntot), compact.compentry(2, k), k};
    mw.entryof[s] = k;
  }
  auto before = [](const GiverOrder& x, const GiverOrder& y) {
    return x.key < y.key || (x.key == y.key && x.off < y.off);
  };
  if (nent >= 50000 && omp_get_max_threads() >= 4)
    __gnu_parallel::sort(mw.order, mw.order + nent, before);
  else
    std::sort(mw.order, mw.order + nent, before);
  // The entries in the tree's walk order: the pair loop visits them so, and
  // the targets' places follow one another so, for particles near in space
  // to be near in memory.  An entry not in the tree (an imported particle)
  // comes right after the entry of its first neighbour in the walk order
  // (entries outside the tree after it in the order of the list), so that
  // its halves go mostly to targets of its own stretch; one with no such
  // neighbour comes at the end.
  {
    int32_t nord = 0;
    const WalkLayout& L = walk_layout();
    if (L.valid && L.src == xyzmh.data()) {
      for (int32_t k = nlst_in; k <= nlst_tot; ++k) mw.laid[compact.compentry(3, k)] = -callno;
      const int32_t nw = L.w[0].skip, ntreepart = parms.ntreepart;
      for (int32_t q = 0; q < nw; ++q) {
        const int32_t s = L.w[q].idx;
        if (s <= ntreepart && mw.laid[s] == -callno) {
          mw.wrank[s] = nord;
          mw.tord[nord++] = mw.entryof[s];
          mw.laid[s] = 0;
        }
      }
      const int32_t ntree = nord;
      // Whether slot j is the slot of a walked entry (wrank may be stale
      // elsewhere: the walk order itself says).
      auto walked = [&](int32_t j) {
        if (j < 1 || j > ntot) return false;
        const int32_t r = mw.wrank[j];
        return r >= 0 && r < ntree && compact.compentry(3, mw.tord[r]) == j;
      };
      int32_t nlate = 0;
      for (int32_t k = nlst_in; k <= nlst_tot; ++k) {
        if (mw.laid[compact.compentry(3, k)] != -callno) continue;
        const int32_t nn = compact.compentry(1, k);
        const int64_t off = compact.compentry(2, k);
        int64_t after = ntree;
        for (int32_t m = 1; m <= nn; ++m) {
          const int32_t j = compact.compneigh(off + m);
          if (walked(j)) {
            after = mw.wrank[j];
            break;
          }
        }
        mw.late[nlate++] = (after << 32) | (k - nlst_in);
      }
      std::sort(mw.late, mw.late + nlate);
      // Merged from the end, in place: the late entries that follow walk
      // place r come after tord[r].
      int32_t out = ntree + nlate - 1, r = ntree - 1, l = nlate - 1;
      while (l >= 0) {
        if ((mw.late[l] >> 32) >= r) {
          mw.tord[out--] = static_cast<int32_t>(mw.late[l--] & 0xffffffff) + nlst_in;
        } else {
          mw.tord[out--] = mw.tord[r--];
        }
      }
      nord = ntree + nlate;
    } else {
      for (int32_t k = nlst_in; k <= nlst_tot; ++k) mw.tord[nord++] = k;
    }
    if (nord != nent) fail("ERROR - entries lost in the tree order of forcei ", {nord, nent});
  }
}

// The targets' places one after another: the own entries in walk order,
// then the other slots; the targets cut into stretches of about a sixteenth
// of the places each, or of what the candidates' pages hold where that is
// more (the own entries' stretches follow the walk order of the
// entries; the other slots come in stretches of their own), for the store to
// hold one stretch at a time.  Sets every target's first place and stretch,
// every entry's stretch (and clears its mark of the other stretches), and
// every stretch's entries and first place; returns the number of stretches.
int lay_out_stretches(MirrorWork& mw, int32_t nlst_in, int32_t nent, int32_t ntarget,
                      int32_t callno) {
  int64_t total = 0;
  for (int32_t j = 1; j <= ntarget; ++j) total += mw.ngiv[j];
  // The pages the candidates of the density iteration touched hold a
  // stretch as large at no cost.
  const int64_t room = candidate_bytes_touched() / static_cast<int64_t>(sizeof(Returned));
  const int64_t budget = stretchset > 0 ? std::max(total / kStretchParts + 1, stretchset)
                                        : std::max({total / kStretchParts + 1, kStretchMin, room});
  int s = 0;
  mw.rbeg[0] = 0;
  mw.base[0] = 0;
  int64_t at = 0;
  for (int32_t r = 0; r < nent; ++r) {
    if (at - mw.base[s] >= budget && s + 2 < kMaxStretch) {
      mw.rend[s] = r;
      ++s;
      mw.rbeg[s] = r;
      mw.base[s] = at;
    }
    const int32_t k = mw.tord[r];
    mw.estr[k - nlst_in] = static_cast<int8_t>(s);
    mw.emask[k - nlst_in] = 0;
    const int32_t j = compact.compentry(3, k);
    if (j > ntarget || mw.laid[j] == callno) continue;
    mw.laid[j] = callno;
    mw.start[j] = at;
    mw.tstr[j] = static_cast<int8_t>(s);
    at += mw.ngiv[j];
  }
  mw.rend[s] = nent;
  ++s;
  mw.rbeg[s] = mw.rend[s] = nent;
  mw.base[s] = at;
  bool open = false;  // whether stretch s holds any target
  for (int32_t j = 1; j <= ntarget; ++j) {
    if (mw.laid[j] == callno) continue;
    if (open && at - mw.base[s] >= budget && s + 1 < kMaxStretch) {
      ++s;
      mw.rbeg[s] = mw.rend[s] = nent;
      mw.base[s] = at;
    }
    open = true;
    mw.start[j] = at;
    mw.tstr[j] = static_cast<int8_t>(s);
    at += mw.ngiv[j];
  }
  const int nstr = open ? s + 1 : s;
  mw.base[nstr] = at;
  return nstr;
}

}  // namespace

void* pair_scratch() {
  static void* const p = std::calloc(ncompactmax + 1, sizeof(Returned));
  if (!p) fail("ERROR - cannot reserve the returned pair sums");
  return p;
}

int64_t forcei_stretch_places(int64_t places) {
  const int64_t was = stretchset;
  stretchset = std::max<int64_t>(places, 0);
  return was;
}

void forcei(int32_t nlst_in, int32_t nlst_end, int32_t nlst_tot, const FArray1<int32_t>& listcur,
            double dt, int32_t itime, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
            FArray2<double>& vxyzu, FArray2<double>& dvxyzu, const FArray1<float>& rho,
            const FArray1<float>& pr, const FArray1<float>& vsound, const FArray1<float>& alphaMM,
            FArray2<double>* ekcle, const FArray2<double>* radvec) {
  const bool dbg = std::string_view(debug.debugmode.c, 3) == "all";
  if (dbg) fio::write_free(logun.iuprint, {" entry subroutine forcei"});
  // The radiative equation of state needs the radiation variables and the
  // radiation vector for its force term: without them the run must stop
  // rather than go on without that force.
  if (cgas.encal.c[0] == 'r' && (ekcle == nullptr || radvec == nullptr))
    fail("ERROR - radiation term without ekcle or the radiation vector in forcei");
  const double t = gtime.gt + itime * dt / timei.imax;
  parms.numberupdated = 0;
  if (ptmass.nptmasstot > 0) sphx::forcei_ptmass_ring(ntot, xyzmh);
  externf_prepare(t, typef.iexf, typef.irotpot);

  const int32_t iselfgrav = typef.iselfgrav;
  const bool lgasdrag = planetesimal_l.lgasdrag != 0;
  NeighStats tot;
  MirrorWork& mw = mirrorwork();
  ReturnedDrag* const rdrag = lgasdrag ? mw.drags() : nullptr;
  const int32_t nent = std::max(nlst_tot - nlst_in + 1, 0);  // entries
  const ForceCall fc{nlst_in, nlst_end, nlst_tot, npart, ntot,   nent,  t,      xyzmh, vxyzu,
                     dvxyzu,  rho,      pr,       vsound, alphaMM, ekcle, radvec, mw,    rdrag};
  const int32_t ntarget = ntot;  // neighbours are local slots 1..ntot
  const int32_t callno = ++mw.call;
  // Whether the pair at list position q of entry ipart hands a mirrored half.
  auto has_place = [&](int32_t j) { return current.iscurrent(j) != 0 && !is_ptmass(phase.iphase(j)); };

  order_entries(mw, nlst_in, nlst_tot, npart, ntot, nent, callno, xyzmh);
  auto is_entry = [&](int32_t j) {
    const int32_t k = mw.entryof[j];
    return k >= nlst_in && k <= nlst_tot && compact.compentry(3, k) == j;
  };

  // A team is never larger than the largest the runtime offers now.
  mw.size_team(omp_get_max_threads());
  const int nteam = static_cast<int>(mw.cnt.size());
  int nstr = 0;  // stretches of targets
#pragma omp parallel
  {
    NeighStats st;
    // Transposition: every thread counts the targets of its stretch of the
    // giver order.
    const int nt = omp_get_num_threads(), me = omp_get_thread_num();
    if (nt > nteam) fail("ERROR - more threads than the pair forces were sized for ", {nt, nteam});
    int32_t* cnt;
#pragma omp critical(forcei_counts)
    cnt = mw.counts(me);
    std::fill(cnt + 1, cnt + ntarget + 1, 0);
    int32_t r0, r1;
    stretch(nent, me, nt, r0, r1);
    // Which targets are handed halves, in a byte per slot: the passes in
    // giver order below test it for every pair.
#pragma omp for schedule(static)
    for (int32_t j = 1; j <= ntarget; ++j) mw.placeable[j] = has_place(j);
    // The pairs of this thread's stretch of the giver order.  That order
    // jumps through the entries' lists, so the lists and the entries' slots
    // a few entries ahead are asked for early (and, when placing, their
    // pairs' places and marks, for writing).
    auto for_pairs = [&](bool placing, auto&& body) {
      constexpr int32_t kListAhead = 4, kEntryAhead = 8;
      for (int32_t r = r0; r < r1; ++r) {
        if (r + kEntryAhead < r1) __builtin_prefetch(&compact.compentry(1, mw.order[r + kEntryAhead].k));
        if (r + kListAhead < r1) {
          const GiverOrder& o = mw.order[r + kListAhead];
          __builtin_prefetch(compact.compneigh.ptr(static_cast<int64_t>(o.off) + 1));
          __builtin_prefetch(&phase.iphase(compact.compentry(3, o.k)));
          if (placing) {
            __builtin_prefetch(&mw.place[static_cast<int64_t>(o.off) + 1], 1);
            __builtin_prefetch(&mw.emask[o.k - nlst_in], 1);
          }
        }
        const int32_t k = mw.order[r].k;
        if (is_ptmass(phase.iphase(compact.compentry(3, k)))) continue;
        const int32_t nn = compact.compentry(1, k);
        const int64_t off = compact.compentry(2, k);
        const int32_t* const nb = compact.compneigh.ptr(off + 1);
        for (int32_t m = 0; m < nn; ++m)
          if (mw.placeable[nb[m]]) body(k, off + 1 + m, nb[m]);
      }
    };
    for_pairs(false, [&](int32_t, int64_t, int32_t j) { ++cnt[j]; });
#pragma omp barrier
    // Each target's places: the threads' stretches one after another.
#pragma omp for schedule(static)
    for (int32_t j = 1; j <= ntarget; ++j) {
      int32_t n = 0;
      for (int t2 = 0; t2 < nt; ++t2) {
        int32_t* const c = mw.cnt[t2];
        const int32_t v = c[j];
        c[j] = n;
        n += v;
      }
      mw.ngiv[j] = n;
    }
    // The targets' places and their stretches.
#pragma omp single
    nstr = lay_out_stretches(mw, nlst_in, nent, ntarget, callno);
    // Each pair's place, counted from the start of its target's stretch, and
    // every entry's mark of the other stretches it hands halves to.
    for_pairs(true, [&](int32_t k, int64_t q, int32_t j) {
      const int sj = mw.tstr[j];
      mw.place[q] = static_cast<int32_t>(mw.start[j] - mw.base[sj] + cnt[j]++);
      if (sj != mw.estr[k - nlst_in]) mw.emask[k - nlst_in] |= uint64_t{1} << sj;
    });
#pragma omp barrier

    // Each target adds its mirrored halves in the order of its givers, after
    // its own sum.
    auto add_returned = [&](int32_t j) {
      const int32_t n = mw.ngiv[j];
      const int64_t d0 = mw.start[j] - mw.base[mw.tstr[j]];
      for (int64_t d = d0; d < d0 + n; ++d) {
        const Returned& r = mw.val[d];
        if (!r.flag) continue;
        for (int c = 0; c < 3; ++c) dvxyzu(c + 1, j) += r.a[c];
        ener1.dq(j) = static_cast<float>(ener1.dq(j) + r.dq);
        if (iselfgrav != 0) ener1.poten(j) = static_cast<float>(ener1.poten(j) + r.pot);
        if (r.flag == 3) {
          planetesimalr4.dragtsnum(j) = static_cast<float>(planetesimalr4.dragtsnum(j) + rdrag[d].tsn);
          planetesimalr4.dragtsden(j) = static_cast<float>(planetesimalr4.dragtsden(j) + rdrag[d].tsd);
        }
      }
    };
    // The stretches one after another: the own sums of the stretch's entries
    // with their halves for it, the halves for it from the entries of other
    // stretches, then each of its targets' halves added.  A target's own sum
    // and the halves it is handed are added in the same order as by a single
    // stretch, so the sums do not depend on the cut.
    // Every thread takes one piece of the stretch's own entries, one after
    // another in the walk order: the halves that neighbouring entries hand to
    // one another are then written, and added to their targets, mostly by
    // the same thread, rather than passed from core to core (the halves of
    // the other stretches, taken as they come, even out the pieces' times).
    for (int s = 0; s < nstr; ++s) {
#pragma omp for schedule(static) nowait
      for (int32_t r = mw.rbeg[s]; r < mw.rend[s]; ++r) entry_forces<true>(fc, st, mw.tord[r], s);
#pragma omp for schedule(runtime)
      for (int32_t r = 0; r < nent; ++r) {
        const int32_t k = mw.tord[r];
        if ((mw.emask[k - nlst_in] >> s) & 1u) entry_forces<false>(fc, st, k, s);
      }
      // (implicit barrier: every mirrored half of the stretch is at its place)
      if (mw.rbeg[s] < mw.rend[s]) {
#pragma omp for schedule(static)
        for (int32_t r = mw.rbeg[s]; r < mw.rend[s]; ++r) {
          // The sums of a target a few ahead, made by other threads, asked
          // for, for writing.
          if (r + 4 < mw.rend[s]) __builtin_prefetch(&dvxyzu(1, compact.compentry(3, mw.tord[r + 4])), 1);
          const int32_t j = compact.compentry(3, mw.tord[r]);
          if (j <= ntarget) add_returned(j);
        }
      } else {
#pragma omp for schedule(runtime)
        for (int32_t j = 1; j <= ntarget; ++j)
          if (mw.tstr[j] == s && !is_entry(j)) add_returned(j);
      }
      // (implicit barrier: the store is free for the next stretch)
    }
    // (implicit barrier: every pair sum is complete before the energy equation)
#pragma omp for schedule(runtime)
    for (int32_t k = nlst_in; k <= nlst_tot; ++k) {
      const int32_t ipart = listcur(k);
      if (phase.iphase(ipart) == 0) energ(ipart, npart, ntot, t, vxyzu, dvxyzu, xyzmh, rho);
    }
#pragma omp critical(forcei_stats)
    {
      tot.nmin = std::min(tot.nmin, st.nmin);
      tot.nmax = std::max(tot.nmax, st.nmax);
      tot.nminsync = std::min(tot.nminsync, st.nminsync);
      tot.nmaxsync = std::max(tot.nmaxsync, st.nmaxsync);
      tot.nsmall += st.nsmall;
      tot.nbig += st.nbig;
      tot.nbelow += st.nbelow;
    }
  }
  if (tot.nmax > 0) {
    outneigh.nneighlow = std::min(outneigh.nneighlow == 0 ? INT_MAX : outneigh.nneighlow, tot.nmin);
    outneigh.nneighhigh = std::max(outneigh.nneighhigh, tot.nmax);
    outneigh.nneighlowsync =
        std::min(outneigh.nneighlowsync == 0 ? INT_MAX : outneigh.nneighlowsync, tot.nminsync);
    outneigh.nneighhighsync = std::max(outneigh.nneighhighsync, tot.nmaxsync);
  }
  outneigh.nhsmall += tot.nsmall;
  outneigh.nhbig += tot.nbig;
  outneigh.nhbelow += tot.nbelow;
  if (dbg) fio::write_free(logun.iuprint, {" exit subroutine forcei"});
}
