// The accretion pass of a full-step event: every process gets a copy of every
// sink, the particles that end their step now and lie within a sink's radius
// reach that sink's owner, the owners' sinks take what they choose, the
// removal marks come back to the particles' owners, and everything removed
// is recorded.  Sink creation and mergers run inside the pass.
//
// A particle that lies within the radius of sinks of several processes is
// offered to one sink only: the one it is most bound to among the sinks whose
// radius holds it (its own process's sinks first on a tie).  So a particle is
// taken, listed and recorded at most once.  A sink of another process that
// takes only a part of a particle's mass returns the remaining mass with the
// removal marks, and the owner gives its particle that mass.
#include <algorithm>
#include <cmath>

#include "commons/acclist.h"
#include "commons/accnum.h"
#include "commons/accrem.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/current.h"
#include "commons/curlist.h"
#include "commons/delay.h"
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
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/unique.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sinks/pass.h"
#include "sinks/sinks.h"

namespace {

constexpr int tag_nsink = 80, tag_sxyzmh = 81, tag_svxyzu = 82, tag_scur = 83, tag_sid = 84;
constexpr int tag_ncand = 85, tag_cxyzmh = 86, tag_cvxyzu = 87, tag_cf1 = 88, tag_cnotacc = 89;
constexpr int tag_marks = 90, tag_taker = 91, tag_mass = 92;

// The pass's per-process lists, allocated once.
struct Lists {
  FArray1<int32_t> listtosend{idim};  // slots - 1 of copies, grouped by destination
  FArray1<int32_t> displs{idim};      // displacements of one indexed message
  FArray1<double> retmass{idim};      // masses of own particles returned by other processes
  FSmall<int32_t, nummaxproc, 0> sendoff{};         // start of each destination's group
  FSmall<int32_t, nummaxproc, 0> nneighsentback{};  // copies of own particles sent to each rank
  FSmall<int32_t, nummaxproc, 0> nneightogetback{};  // copies received from each rank
  FSmall<int32_t, nummaxproc, 0> ioffsetrecv{};      // where each rank's copies start
};
Lists& lists() {
  static Lists l;
  return l;
}

// Specific orbital energy of particle j about the sink in slot p.
inline double energy_about(int32_t j, int32_t p) {
  double d2 = 0, v2 = 0;
  for (int c = 1; c <= 3; ++c) {
    const double d = part.xyzmh(c, j) - part.xyzmh(c, p), v = part.vxyzu(c, j) - part.vxyzu(c, p);
    d2 += d * d;
    v2 += v * v;
  }
  return 0.5 * v2 - part.xyzmh(4, p) / std::sqrt(d2);
}
inline bool within(int32_t j, int32_t p) {
  double d2 = 0;
  for (int c = 1; c <= 3; ++c) {
    const double d = part.xyzmh(c, j) - part.xyzmh(c, p);
    d2 += d * d;
  }
  const double h = part.xyzmh(5, p);
  return d2 < h * h;
}

// One message of a ring stage: sends n elements of eb bytes (at base +
// displs[k] * eb, or contiguous from base when displs is null) to dest, and
// takes the message of the same tag from src into dst once its element count
// is checked against expect (bad(count) reports a mismatch and stops).
template <class Bad>
void stage(const void* base, int eb, const int32_t* displs, int32_t n, int dest, void* dst, int src, int tag,
           int64_t expect, Bad bad) {
  mpiu::Request rq = displs ? mpiu::isend_indexed(base, eb, displs, n, dest, tag)
                            : mpiu::isend_bytes(base, static_cast<int64_t>(n) * eb, dest, tag);
  int64_t nb = 0;
  mpiu::probe(src, tag, nb);
  if (nb % eb != 0 || nb / eb != expect) bad(nb / eb);
  mpiu::recv_exact(dst, nb, src, tag);
  mpiu::wait(rq);
}

[[noreturn]] void stop(std::initializer_list<fio::FItem> items) {
  fio::write_free(6, items);
  abort_job(1);
}
[[noreturn]] void stop_print(std::initializer_list<fio::FItem> items) {
  fio::write_free(logun.iuprint, items);
  if (logun.iuprint != 6) fio::write_free(6, items);
  abort_job(1);
}

// 4. Every process receives copies of every other process's sinks.
void sink_ring(int32_t ntot) {
  auto& pass = sinkpass::pass;
  const int np = mpi.numproc > 1 ? mpi.numproc : 1, me = np > 1 ? mpi.iproc : 0;
  const int32_t nown = ptmass.nptmass;
  ptmass.nptmasslocal = nown;
  int32_t d[iptdim], did[iptdim];
  for (int32_t i = 1; i <= nown; ++i) {
    d[i - 1] = ptmass.listpm(i) - 1;
    did[i - 1] = sort.idumpslot(ptmass.listpm(i)) - 1;
  }
  for (int c = 1; c < np; ++c) {
    const int ahead = (me + c) % np, behind = (me - c + np) % np;
    int32_t nrec = 0;
    stage(&nown, 4, nullptr, 1, ahead, &nrec, behind, tag_nsink, 1,
          [](int64_t) { stop({"ERROR - nptmassrec not received"}); });
    const int32_t nl = ptmass.nptmasslocal;
    if (nl + nrec > iptdim) stop({"ERROR iptdim not large enough for all sinks", nl, nrec, iptdim});
    const int32_t base = ntot + nl - nown;
    if (base + nrec > idim) stop({"ERROR idim not large enough for all sinks", nl, nrec, nown, ntot, idim});
    auto bad = [nrec](const char* what) {
      return [what, nrec](int64_t n) { stop({what, n, nrec}); };
    };
    stage(part.xyzmh.data(), 40, d, nown, ahead, part.xyzmh.ptr(1, base + 1), behind, tag_sxyzmh, nrec,
          bad("ERROR - inumber.NE.nptmassrec "));
    for (int32_t k = 1; k <= nrec; ++k) {
      ptmass.listpm(nl + k) = base + k;
      pass.iptowner(nl + k) = behind;
      sort.idumpslot(base + k) = base + k;
    }
    stage(part.vxyzu.data(), 32, d, nown, ahead, part.vxyzu.ptr(1, base + 1), behind, tag_svxyzu, nrec,
          bad("ERROR - inumber.NE.nptmassrec "));
    stage(current.iscurrent.data(), 4, d, nown, ahead, current.iscurrent.ptr(base + 1), behind, tag_scur, nrec,
          bad("ERROR - inumber.NE.nptmassrec 2 "));
    stage(unique.iunique.data(), 8, did, nown, ahead, unique.iunique.ptr(base + 1), behind, tag_sid, nrec,
          bad("ERROR - inumber.NE.nptmassrec 3 "));
    ptmass.nptmasslocal = nl + nrec;
  }
}

// 5.2 - 5.5: candidates of other processes' sinks travel to their owners.
void candidate_ring(int32_t ntot) {
  auto& pass = sinkpass::pass;
  auto& L = lists();
  const int np = mpi.numproc > 1 ? mpi.numproc : 1, me = np > 1 ? mpi.iproc : 0;
  const int32_t nown = ptmass.nptmass, nall = ptmass.nptmasstot;
  for (int32_t i = nown + 1; i <= nall; ++i) nearmpt.iptneigh(i) = 0;
  for (int p = 0; p < np; ++p) L.nneighsentback(p) = 0;
  pass.nrecvtot = 0;
  if (np == 1) return;

  if (nall > nown) {
    // Each candidate goes to the sink it is most bound to among those whose
    // radius holds it; one of this process's own sinks keeps it here.
    for (int32_t k = 1; k <= curlist.nlstfull; ++k) {
      const int32_t j = curlist.listcur(k);
      if (accrem.iremove(j) != 0) continue;
      int32_t best = 0;
      double ebest = 0;
      for (int32_t l = 1; l <= nall; ++l) {
        const int32_t p = ptmass.listpm(l);
        if (!within(j, p)) continue;
        const double e = energy_about(j, p);
        if (best == 0 || e < ebest) best = l, ebest = e;
      }
      if (best <= nown) continue;
      const int32_t n = ++nearmpt.iptneigh(best);
      if (n > nptneighmax) stop_print({"ERROR - acc, iptneigh"});
      nearmpt.listnearpt(n, best) = j;
      accrem.iremove(j) = -1;  // offered to the other process's sink only
    }
    for (int32_t i = nown + 1; i <= nall; ++i) L.nneighsentback(pass.iptowner(i)) += nearmpt.iptneigh(i);
    int32_t off = 0;
    for (int p = 0; p < np; ++p) {
      if (L.nneighsentback(p) > ineighproc)
        stop({"ERROR - copies for one process exceed the send list ", p, L.nneighsentback(p), ineighproc});
      L.sendoff(p) = off;
      off += L.nneighsentback(p);
      L.nneighsentback(p) = 0;
    }
    for (int32_t i = nown + 1; i <= nall; ++i) {
      const int32_t o = pass.iptowner(i);
      for (int32_t k = 1; k <= nearmpt.iptneigh(i); ++k)
        L.listtosend(L.sendoff(o) + ++L.nneighsentback(o)) = nearmpt.listnearpt(k, i) - 1;
    }
  }

  const int32_t at0 = ntot + nall;
  for (int c = 1; c < np; ++c) {
    const int ahead = (me + c) % np, behind = (me - c + np) % np;
    int32_t nget = 0;
    stage(&L.nneighsentback(behind), 4, nullptr, 1, behind, &nget, ahead, tag_ncand, 1,
          [](int64_t) { stop({"ERROR - number of accretable not received"}); });
    L.nneightogetback(ahead) = nget;
    if (static_cast<int64_t>(at0) + pass.nrecvtot + nget > idim)
      stop({"ERROR - nneightogetback(iahead+1).GT.idim ", ntot, nall, nget, me, ahead});
    const int32_t at = at0 + pass.nrecvtot + 1;
    const int32_t ns = L.nneighsentback(behind);
    const int32_t* d = L.listtosend.ptr(L.sendoff(behind) + 1);
    auto bad = [nget, me, ahead](const char* what) {
      return [=](int64_t n) { stop({what, n, nget, me, ahead}); };
    };
    stage(part.xyzmh.data(), 40, d, ns, behind, part.xyzmh.ptr(1, at), ahead, tag_cxyzmh, nget,
          bad("ERROR - inum.NE.nneightogetback(iahead+1) 1 "));
    stage(part.vxyzu.data(), 32, d, ns, behind, part.vxyzu.ptr(1, at), ahead, tag_cvxyzu, nget,
          bad("ERROR - inum.NE.nneightogetback(iahead+1) 2 "));
    stage(f1.f1vxyzu.data(), 32, d, ns, behind, f1.f1vxyzu.ptr(1, at), ahead, tag_cf1, nget,
          bad("ERROR - inum.NE.nneightogetback(iahead+1) 3 "));
    stage(delay.notacc.data(), 4, d, ns, behind, delay.notacc.ptr(at), ahead, tag_cnotacc, nget,
          bad("ERROR - inum.NE.nneightogetback(iahead+1) 4 "));
    L.ioffsetrecv(ahead) = pass.nrecvtot;
    pass.nrecvtot += nget;
  }
  auto& ia = sinkpass::iaccsink();
  for (int32_t k = 1; k <= pass.nrecvtot; ++k) {
    const int32_t s = at0 + k;
    curlist.listcur(curlist.nlstfull + k) = s;
    accrem.iremove(s) = 0;
    ia(s) = 0;
    // every particle has the common step of the event
    timei.isteps(s) = init.istepmin;
  }
}

// 5.7: marks, taking sinks' identities and remaining masses go back to the
// particles' owners.  Returns the number of scratch marks received.
int32_t return_ring(int32_t ntot) {
  auto& pass = sinkpass::pass;
  auto& L = lists();
  auto& ia = sinkpass::iaccsink();
  const int np = mpi.numproc > 1 ? mpi.numproc : 1, me = np > 1 ? mpi.iproc : 0;
  const int32_t nall = ptmass.nptmasstot;
  int32_t maxsent = 0, nremote = 0, idoff = 0;
  for (int c = 1; c < np; ++c) {
    const int ahead = (me + c) % np, behind = (me - c + np) % np;
    const int32_t ns = L.nneighsentback(behind), nget = L.nneightogetback(ahead);
    const int32_t at = ntot + nall + pass.nrecvtot;
    if (static_cast<int64_t>(at) + ns > idim)
      stop({"ERROR - Not enough room incoming iremoves ", ntot, nall, pass.nrecvtot, ns, me, behind});
    const int32_t first = ntot + nall + L.ioffsetrecv(ahead) + 1;
    auto bad = [me, ns, behind](const char* what) {
      return [=](int64_t n) { stop({what, me, n, ns, behind}); };
    };
    stage(accrem.iremove.ptr(first), 1, nullptr, nget, ahead, accrem.iremove.ptr(at + 1), behind, tag_marks, ns,
          bad("ERROR - inumber.NE.nneighsentback(ibehind+1) "));
    maxsent = std::max(maxsent, ns);
    for (int32_t k = 0; k < nget; ++k) {
      const int32_t t = ia(first + k);
      L.displs(k + 1) = t >= 1 && t <= ptmass.nptmass ? sort.idumpslot(ptmass.listpm(t)) - 1 : 1;
    }
    const int32_t istore = ntot + nall + 1 + idoff;
    if (static_cast<int64_t>(istore) + ns > idim)
      stop({"ERROR - istore+nneighsentback(ibehind+1).GT.idim", istore, ns, idim});
    stage(unique.iunique.data(), 8, L.displs.data(), nget, ahead, unique.iunique.ptr(istore), behind, tag_taker, ns,
          bad("ERROR - inumber.NE.nneighsentback(ibehind+1)2"));
    for (int32_t k = 0; k < nget; ++k) L.displs(k + 1) = (first + k - 1) * 5 + 3;
    stage(part.xyzmh.data(), 8, L.displs.data(), nget, ahead, L.retmass.data(), behind, tag_mass, ns,
          bad("ERROR - inumber.NE.nneighsentback(ibehind+1)3"));
    const int32_t* sent = L.listtosend.ptr(L.sendoff(behind) + 1);
    for (int32_t k = 1; k <= ns; ++k) {
      const int32_t j = sent[k - 1] + 1;
      if (accrem.iremove(at + k) == 1) {
        if (++acclist.nlstacc > nlstaccmax) stop_print({"ERROR nlstacc 3 ", acclist.nlstacc});
        phase.iphase(j) = -1;
        accrem.iremove(j) = 1;
        acclist.listacc(acclist.nlstacc) = j;
        ia(j) = istore + k - 1;
        ++nremote;
      } else if (L.retmass(k) != part.xyzmh(4, j)) {
        part.xyzmh(4, j) = L.retmass(k);  // a sink there took a part of it
      }
    }
    idoff += ns;
  }
  pass.naccthis += nremote;
  if (nremote > 0) nextmpt.iptnew = 1;
  return maxsent;
}

}  // namespace

void accrete(double dt, double tnow, int32_t iptrecord, int32_t ntot, int32_t itime) {
  auto& pass = sinkpass::pass;
  pass.ntot = ntot;
  pass.naccthis = 0;
  pass.nrecvtot = 0;
  pass.nimportcand = 0;
  const bool enabled = initpt.initialptm != 5;
  const int32_t nlstfull = curlist.nlstfull;
  // Every slot this pass removes (by accretion, creation or a merger) becomes
  // a hole on the inactive list; inactive_from is the first not yet listed.
  int32_t inactive_from = acclist.nlstacc + 1;
  auto list_inactive = [&inactive_from]() {
    const int32_t nnew = acclist.nlstacc - inactive_from + 1;
    if (nnew <= 0) return;
    if (inactive.nlistinactive + nnew > idim) stop_print({"ERROR - nlistinactive ", inactive.nlistinactive, nnew});
    for (int32_t k = inactive_from; k <= acclist.nlstacc; ++k)
      inactive.listinactive(++inactive.nlistinactive) = acclist.listacc(k);
    inactive_from = acclist.nlstacc + 1;
  };

  // 1. own sinks that end a step now are current
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
    pass.nacc_local(i) = 0;
    pass.macc_local(i) = 0.0f;
    const int32_t p = ptmass.listpm(i);
    current.iscurrent(p) = timei.it0(p) == itime ? 1 : 0;
  }

  // 2. the particles that end their step now are the candidates
  if (enabled) {
    int32_t bad = 0;
#pragma omp parallel for schedule(runtime) reduction(max : bad)
    for (int32_t k = 1; k <= nlstfull; ++k) {
      const int32_t j = curlist.listcur(k);
      if (accrem.iremove(j) != -1) bad = std::max(bad, k);
      else if (phase.iphase(j) == 0 || phase.iphase(j) == 11) accrem.iremove(j) = 0;
    }
    if (bad > 0) {
      const int32_t j = curlist.listcur(bad);
      stop({"ERROR - accrete iremove ", accrem.iremove(j), j, nlstfull});
    }
  }

  // 3. creation, and the records of the particles the new sink absorbed
  // (here and on the processes that owned absorbed copies)
  if (enabled && nextmpt.icandtot == 1) {
    const int32_t nlstacc0 = acclist.nlstacc;
    sinkpass::creation(tnow, ntot);
    sinkpass::accreted_records(tnow, nlstacc0);
  }

  // 4. copies of all sinks everywhere
  sink_ring(ntot);

  // 5. accretion
  if (enabled) {
    const int32_t nlstacc0 = acclist.nlstacc;
    candidate_ring(ntot);
    sinkpass::accrete_own_sinks(dt, ntot);
    const int32_t maxsent = return_ring(ntot);
    const int32_t last = std::min<int64_t>(idim, static_cast<int64_t>(ntot) + ptmass.nptmasstot + pass.nrecvtot + maxsent);
    for (int32_t s = ntot + 1; s <= last; ++s) accrem.iremove(s) = -1;
    list_inactive();
    sinkpass::accreted_records(tnow, nlstacc0);
  }

  // 6. mergers
  sinkpass::mergers(tnow);
  list_inactive();

  // 7. consequences of removals.  The counters of the own sinks are folded
  // in every pass: a sink may have taken copies of other processes'
  // particles in a pass that removed nothing here.
  if (nextmpt.iptnew == 1) {
    const int32_t cand = nextmpt.icandlocal == 1 ? nextmpt.irhonex : 0;
    for (int32_t s = part.npart + 1; s <= part.npart + ghost.nghost; ++s) {
      const int32_t r = ghost.ireal(s);
      if ((r >= 1 && r <= idim && accrem.iremove(r) == 1) || (cand != 0 && r == cand)) phase.iphase(s) = -1;
    }
  }
  {
    for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
      const int32_t n = accnum.naccpt(i) + pass.nacc_local(i);
      if (n > 32767) {
        fio::write_free(logun.iuprint, {"WARNING - particles taken by sink ", i,
                                        " since its last record exceed 32767: the record holds 32767"});
        accnum.naccpt(i) = 32767;
      } else {
        accnum.naccpt(i) = static_cast<int16_t>(n);
      }
      accnum.accsum(i) += pass.macc_local(i);
    }
    binary.naccrete += pass.naccthis;
    active.nactive -= pass.naccthis;
  }

  // 8. marks closed: those of the particles that end their step now, and
  // those of the particles removed in the pass, among them the neighbours of
  // a new sink on other processes, which need not end their step now (their
  // slots are holes that arriving particles fill).
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= nlstfull; ++k) accrem.iremove(curlist.listcur(k)) = -1;
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) {
    const int32_t j = acclist.listacc(k);
    if (j >= 1 && j <= idim) accrem.iremove(j) = -1;
  }

  // 9. point-mass record
  if (iptrecord == 1 || nextmpt.icandtot == 1) sinkpass::snapshot(tnow);

  // 10.
  if (nextmpt.icandlocal == 1) nextmpt.iptnew = 1;
  nextmpt.icandtot = 0;

  // 11.
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= ptmass.nptmass; ++i) current.iscurrent(ptmass.listpm(i)) = 0;

  check_sink_invariants("accrete");
}
