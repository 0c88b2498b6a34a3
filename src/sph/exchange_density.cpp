// Exchanges of the density iteration: the ring of every pass with the
// bookkeeping of the per-peer send lists, their pruning, the import of the
// neighbour particles after agreement and the sink-candidate agreement.
#include <omp.h>

#include <algorithm>
#include <vector>

#include "commons/compact.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dumderivi.h"
#include "commons/farray.h"
#include "commons/ghost.h"
#include "commons/gravi.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpiall.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/timei.h"
#include "commons/tlist.h"
#include "commons/treecom_P.h"
#include "commons/updated.h"
#include "base/mpiutil.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/exchange.h"
#include "sph/exchange_transport.h"
#include "sph/updatelist.h"
#include "sph/walk.h"
#include "tree/tree.h"

namespace exch {
namespace {

constexpr int32_t tag_pos = 0, tag_kind = 1, tag_ptid = 9, tag_neigh = 10, tag_rho = 11,
                  tag_drho = 12, tag_nneigh = 13, tag_gpos = 14, tag_grav = 15, tag_gkind = 16;
constexpr int32_t tag_ipos = 40, tag_ivel = 41, tag_irho = 42, tag_ikind = 43;
constexpr int32_t tag_cand = 60, tag_answer = 61;

// Work arrays of the ring, reserved once: the three density sums that one
// peer returns, the send-list lengths at the start of the pass, a marker of
// the particles sent again (for the pruning), the list sent to one peer, and
// the reach of every process (see Reach).
struct RingWork {
  FArray1<float> rhobuf{ineighproc};
  FArray1<float> drhobuf{ineighproc};
  FArray1<int32_t> nnbuf{ineighproc};
  FArray1<int8_t> resent{idim2};
  FArray1<int32_t> sendpeer{idim2};
  FArray1<int32_t> retk{idim2};  // received particles with neighbours here, by index in their block
  FArray1<int32_t> retd{idim2};  // the same as slot - 1
  FArray1<int32_t> ansk{idim};   // answers of one peer: indices in the list sent to it
  FArray1<int32_t> owngroups{idim + 1};  // groups of the own gravity walks
  FArray1<int32_t> received{idim2};      // slots - 1 of received particles
  int32_t nsentbefore[nummaxproc] = {};
  double reach[8 * nummaxproc] = {};
  mpiu::Request rin[2 * nummaxproc], rans[nummaxproc], rout[3 * nummaxproc];
};
RingWork& work() {
  static RingWork* w = new RingWork;
  return *w;
}

int32_t* thread_neighlist() {
  static thread_local int32_t* p = nullptr;
  if (!p) p = farray_detail::zalloc<int32_t>(static_cast<std::size_t>(idim) + 1);
  return p;
}

// This process's gravity on the received particles in slots first..last,
// walked in groups of consecutive arrivals (their sender's walk order, so
// neighbours in space).
constexpr int32_t received_group = 16;
void sum_received(GroupGravity grav, int32_t first, int32_t last, int32_t npart, int32_t ntot,
                  FArray2<double>& xyzmh, FArray2<double>& dvxyzu) {
  int32_t* const list = work().received.ptr(1);
  const int32_t n = last - first + 1;
#pragma omp parallel for schedule(static)
  for (int32_t k = 0; k < n; ++k) list[k] = first + k - 1;
  const int32_t ng = (n + received_group - 1) / received_group;
#pragma omp parallel for schedule(runtime)
  for (int32_t g = 0; g < ng; ++g) {
    const int32_t b = g * received_group;
    grav(list + b, std::min(received_group, n - b), npart, ntot, xyzmh, dvxyzu);
  }
}

// Sends the positions of the listed particles to dest and receives those of
// source into the scratch columns after 2*ntot + 2, after checking that they
// fit; returns their count.  The send completes before the return.
int32_t trade_positions(FArray2<double>& xyzmh, const int32_t* list, int32_t n, int32_t dest,
                        int32_t source, int tag, int32_t ntot, int32_t me) {
  int src = 0;
  mpiu::Request rq = net::isend_list(xyzmh.ptr(1, 1), 40, list, n, dest, tag);
  const int64_t inumber64 = net::probe_count(source, tag, 40, src);
  if (2 * static_cast<int64_t>(ntot) + 3 + inumber64 >= mmax2)
    stop_line({me, ": ERROR - 2*ntot+3+inumber", ".GE.mmax2"});
  const int32_t inumber = static_cast<int32_t>(inumber64);
  net::recv(xyzmh.ptr(1, 2 * ntot + 3), inumber, 40, source, tag);
  net::wait(rq);
  return inumber;
}

// Where the neighbours of a received gas or solid particle can be on a
// process: the box around the gas and solid particles of its tree and their
// largest smoothing length at this pass (positions stand still during the
// iteration, the smoothing lengths change from pass to pass).  The walk of a
// received particle i lists tree particle j as a neighbour only when
// d2 < (wsupport * max(h_i, h_j))^2 (h_i alone when j is current), with d2
// summed from the coordinate differences; every such difference is at least
// the distance of i to the box along that axis, so when the squared distance
// to the box reaches (wsupport * max(h_i, hmax))^2 the walk finds nothing
// and the particle need not travel there.  Slot layout: xmin, xmax, ymin,
// ymax, zmin, zmax, hmax, and 1 when the tree holds such particles.
constexpr int nreach = 8;

void own_reach(const FArray2<double>& xyzmh, double* r) {
  const int32_t ntree = parms.itreeroot == 0 ? 0 : parms.ntreepart;
  const double big = 1.0e300;
  double x0 = big, x1 = -big, y0 = big, y1 = -big, z0 = big, z1 = -big, hm = 0.0;
  int32_t nfound = 0;
  const double* const p = xyzmh.data();
  const int8_t* const iph = phase.iphase.data() - 1;
#pragma omp parallel for schedule(static) reduction(min : x0, y0, z0) reduction(max : x1, y1, z1, hm) \
    reduction(+ : nfound)
  for (int32_t k = 1; k <= ntree; ++k) {
    const int ph = iph[k];
    if (!(ph == 0 || ph >= 10)) continue;
    const double* q = p + 5 * static_cast<int64_t>(k - 1);
    x0 = std::min(x0, q[0]);
    x1 = std::max(x1, q[0]);
    y0 = std::min(y0, q[1]);
    y1 = std::max(y1, q[1]);
    z0 = std::min(z0, q[2]);
    z1 = std::max(z1, q[2]);
    hm = std::max(hm, q[4]);
    ++nfound;
  }
  r[0] = x0;
  r[1] = x1;
  r[2] = y0;
  r[3] = y1;
  r[4] = z0;
  r[5] = z1;
  r[6] = hm;
  r[7] = nfound > 0 ? 1.0 : 0.0;
}

// Whether the walk of a gas or solid particle at q (coordinates and h in
// q[0..4]) on the process of reach r can find a neighbour (see own_reach).
// The test errs on the side of sending: a slack of 1e-9 covers contracted
// floating-point operations of the walk.
inline bool may_reach(const double* q, const double* r, double wsup) {
  if (r[7] == 0.0) return false;
  const double x = q[0], y = q[1], z = q[2], h = q[4];
  const double gx = x < r[0] ? r[0] - x : (x > r[1] ? x - r[1] : 0.0);
  const double gy = y < r[2] ? r[2] - y : (y > r[3] ? y - r[3] : 0.0);
  const double gz = z < r[4] ? r[4] - z : (z > r[5] ? z - r[5] : 0.0);
  const double g2 = gx * gx + gy * gy + gz * gz;
  const double rr = wsup * (h > r[6] ? h : r[6]);
  return g2 < rr * rr * (1.0 + 1.0e-9);
}

// The entries of list(0..n-1) (slot - 1) that travel to the process of
// reach r, in their order, into out: the point masses and the gas and solid
// particles that may have neighbours there.  Returns their count.
int32_t reachable(const FArray2<double>& xyzmh, const int32_t* list, int32_t n, const double* r,
                  int32_t* out) {
  const double wsup = kerne.wsupport;
  const double* const p = xyzmh.data();
  int32_t m = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t d = list[j];
    const int ph = phase.iphase(d + 1);
    if ((ph >= 1 && ph <= 9) || may_reach(p + 5 * static_cast<int64_t>(d), r, wsup)) out[m++] = d;
  }
  return m;
}

// The gravity of the inumber particles received from source (slots ntot+1 ..)
// back to it, and that of dest on the own particles list(0..n-1) (slot - 1)
// received and added to their dvxyzu(1..4).
void trade_gravity(int32_t npart, int32_t ntot, FArray2<double>& dvxyzu, int32_t inumber,
                   const int32_t* list, int32_t n, int32_t dest, int32_t source) {
  const int32_t me = net::me();
  if (static_cast<int64_t>(ntot) + inumber + n >= idim3)
    stop_line({me, ": ERROR - ntotplusinumber+nlstsend.GE.idim3 ", ntot + inumber, n, idim3, npart,
               ntot});
  int src = 0;
  mpiu::Request rq = net::isend_contig(dvxyzu.ptr(1, ntot + 1), 32 * static_cast<int64_t>(inumber),
                                       source, tag_grav);
  const int64_t ng = net::probe_count(dest, tag_grav, 8, src);
  if (ng != 4 * static_cast<int64_t>(n)) stop_line({"ERROR - ireturned.NE.4*nlstsend dvxyz"});
  net::recv(dvxyzu.ptr(1, ntot + inumber + 1), ng, 8, dest, tag_grav);
  net::wait(rq);
#pragma omp parallel for schedule(runtime)
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t i = list[j - 1] + 1;
    for (int c = 1; c <= 4; ++c) dvxyzu(c, i) += dvxyzu(c, ntot + inumber + j);
  }
}

// The density sums (rho, drho/dh, neighbour counts) that dest returns for
// the inumreturn own particles it found neighbours for, into the receive
// buffers of w.
void receive_density_answers(RingWork& w, int32_t dest, int32_t inumreturn) {
  const int32_t me = net::me();
  int src = 0;
  const int64_t nr = net::probe_count(dest, tag_rho, 4, src);
  if (nr > ineighproc) stop_line({"ERROR - icheck.GT.ineighproc 1 ", nr});
  if (nr != inumreturn) stop_line({"ERROR - icheck.NE.inumberneigh 1 ", me});
  net::recv(w.rhobuf.ptr(1), nr, 4, dest, tag_rho);
  net::recv_exact(w.drhobuf.ptr(1), inumreturn, 4, dest, tag_drho,
                  {"ERROR - icheck.NE.inumberneigh 1 ", me});
  net::recv_exact(w.nnbuf.ptr(1), inumreturn, 4, dest, tag_nneigh,
                  {"ERROR - icheck.NE.inumberneigh 1 ", me});
}

// The density answers of dest to the own particles l[j - 1], j = js[m - 1]
// for m = 1 .. inumreturn (in the receive buffers of w): added to their sums,
// and those particles listed as sent to dest (they have neighbours there).
void add_density_answers(RingWork& w, int32_t dest, int32_t inumreturn, const int32_t* js,
                         const int32_t* l) {
  // This process sends particles to dest after agreement.
  if (inumreturn > 0 && !mpilog.lexchange(dest)) {
    mpilog.lexchange(dest) = 1;
    mpiint.nsendpeers += 1;
  }
  const int32_t nbefore = w.nsentbefore[dest];
  if (static_cast<int64_t>(nbefore) + inumreturn > ineighproc)
    stop_line({"ERROR - nneighsentback.GT.ineighproc ", dest,
               static_cast<int64_t>(nbefore) + inumreturn, ineighproc});
#pragma omp parallel for schedule(runtime)
  for (int32_t m = 1; m <= inumreturn; ++m) {
    const int32_t j = js[m - 1];
    const int32_t i = l[j - 1] + 1;
    nlim.nneigh(i) += w.nnbuf(m);
    densi.rho(i) += w.rhobuf(m);
    dumderivi.dumrho(i) += w.drhobuf(m);
    mpiarri.ineighsend(nbefore + m, dest) = l[j - 1];
  }
  mpiarri.nneighsentback(dest) = nbefore + inumreturn;
  mpiint.maxnneighsentback = std::max(mpiint.maxnneighsentback, mpiarri.nneighsentback(dest));
}

// The exchange of one density pass with every message posted at once: each
// process sends its particles to the processes within their reach, sums
// what its particles contribute to those it receives as they arrive and
// answers at once; then it takes the answers to its own particles from the
// processes iproc + 1, iproc + 2, ... in this order, so that the sums,
// the send lists and every flag come out as in the ring.  Only without
// point masses anywhere (they join the point-mass lists in ring order) and
// when the lists and the received particles fit their arrays; returns false
// (nothing done) otherwise.
bool pass_at_once(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                  int32_t nlstsend, int32_t ntotlist, PartialSums sums, PartialSums density_only,
                  ListedSums listed) {
  RingWork& w = work();
  const int32_t me = net::me(), np = net::np();
  const int32_t* const listall = mpiarri.listsend.ptr(1);
  // The lists to every dest iproc + k, side by side.
  int64_t soff[nummaxproc + 1] = {};
  int32_t cnt[nummaxproc] = {}, rcnt[nummaxproc] = {};
  {
    int64_t used = 0;
    bool fits = true;
    for (int32_t k = 1; k < np; ++k) {
      const int32_t dest = (me + k) % np;
      const double* r = w.reach + nreach * dest;
      soff[k - 1] = used;
      if (fits && used + nlstsend > w.sendpeer.size()) fits = false;
      if (fits) {
        const int32_t m = reachable(xyzmh, listall, nlstsend, r, w.sendpeer.ptr(1) + used);
        cnt[dest] = m;
        used += m;
      }
    }
    soff[np - 1] = used;
    // Every process takes part in the count exchange, then all agree on the
    // way of this pass.
    if (!fits) cnt[me] = -1;
    net::alltoall(cnt, rcnt);
    int64_t m = 0;
    int32_t ok = fits ? 1 : 0;
    for (int32_t q = 0; q < np; ++q)
      if (q != me) {
        if (rcnt[q] < 0) ok = 0;
        m += std::max(rcnt[q], 0);
      }
    if (ntot + 1 + m >= idim2 || 2 * static_cast<int64_t>(ntot) + 3 + m >= mmax2) ok = 0;
    if (mpiu::min_all(ok) == 0) return false;
  }
  // Slots of the particles of source iproc - k: after those of the sources
  // before it.
  int64_t roff[nummaxproc + 1] = {};
  for (int32_t k = 1; k < np; ++k) roff[k] = roff[k - 1] + rcnt[(me - k + np) % np];
  mpiu::Request* const rin = w.rin;
  for (int32_t k = 1; k < np; ++k) {
    const int32_t source = (me - k + np) % np;
    const int64_t c = roff[k] - roff[k - 1];
    rin[2 * (k - 1)] = net::irecv(xyzmh.ptr(1, 2 * ntot + 3 + roff[k - 1]), c, 40, source, tag_pos);
    rin[2 * (k - 1) + 1] = net::irecv(phase.iphase.ptr(ntot + 1 + roff[k - 1]), c, 1, source, tag_kind);
  }
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np;
    const int32_t* l = w.sendpeer.ptr(1) + soff[k - 1];
    net::post_list(xyzmh.ptr(1, 1), 40, l, cnt[dest], dest, tag_pos);
    net::post_list(phase.iphase.ptr(1), 1, l, cnt[dest], dest, tag_kind);
  }
  // Each source's particles as they arrive: the sums, and at once the
  // answers for those with neighbours here.
  int32_t arrived[nummaxproc] = {};
  for (;;) {
    const int r = net::wait_any(rin, 2 * (np - 1));
    if (r < 0) break;
    const int32_t k = r / 2 + 1;
    if (++arrived[k] < 2) continue;
    const int32_t source = (me - k + np) % np;
    const int32_t base = ntot + static_cast<int32_t>(roff[k - 1]);
    const int32_t inumber = static_cast<int32_t>(roff[k] - roff[k - 1]);
    int32_t* const rk = w.retk.ptr(1) + roff[k - 1];
    int32_t* const rd = w.retd.ptr(1) + roff[k - 1];
    int32_t nneigh = 0;
    auto answered = [&](int32_t kk, int32_t n) {
      if (n > 0) {
#pragma omp critical(addtollistrec)
        rk[nneigh++] = kk;
      }
    };
    // Blocks of consecutive arrivals (the sender's walk order): those of gas
    // and solid particles walk for their neighbours together.
    const int32_t nblock = (inumber + kTreeWalkGroupMax - 1) / kTreeWalkGroupMax;
#pragma omp parallel for schedule(runtime)
    for (int32_t b = 0; b < nblock; ++b) {
      const int32_t k0 = 1 + b * kTreeWalkGroupMax, k1 = std::min(inumber, k0 + kTreeWalkGroupMax - 1);
      int32_t* const nl = thread_neighlist();
      bool together = listed != nullptr;
      for (int32_t kk = k0; together && kk <= k1; ++kk) {
        const int ph = phase.iphase(base + kk);
        together = ph == 0 || ph >= 10;
      }
      if (together) {
        imported_neighbours(base + k0, k1 - k0 + 1, npart, ntot, xyzmh, nl, [&](int32_t s, int32_t c) {
          answered(s - base, listed(s, npart, ntot, ntotlist, xyzmh, dvxyzu, nl, c));
        });
        continue;
      }
      for (int32_t kk = k0; kk <= k1; ++kk) {
        const int32_t s = base + kk;
        const int ph = phase.iphase(s);
        const PartialSums f = ph == 0 || ph >= 10 ? density_only : sums;
        answered(kk, f(s, npart, ntot, ntotlist, xyzmh, dvxyzu, nl));
      }
    }
    if (nneigh > ineighproc) stop_line({"ERROR - inumreturn+inumberneigh.GT.ineighp"});
    if (nneigh > 0 && mpiarri.irecvfrom(source) == 0) {
      mpiarri.irecvfrom(source) = 1;
      mpiint.inumofreturns += 1;
    }
    for (int32_t m = 0; m < nneigh; ++m) rd[m] = base + rk[m] - 1;
    net::post_contig(rk, 4 * static_cast<int64_t>(nneigh), source, tag_neigh);
    net::post_list(densi.rho.ptr(1), 4, rd, nneigh, source, tag_rho);
    net::post_list(dumderivi.dumrho.ptr(1), 4, rd, nneigh, source, tag_drho);
    net::post_list(nlim.nneigh.ptr(1), 4, rd, nneigh, source, tag_nneigh);
  }
  // The answers to the own particles, peer by peer in ring order.
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np;
    const int32_t* l = w.sendpeer.ptr(1) + soff[k - 1];
    const int32_t nsend = cnt[dest];
    int src = 0;
    const int64_t inumreturn64 = net::probe_count(dest, tag_neigh, 4, src);
    if (inumreturn64 > ineighproc) stop_line({"ERROR - inumreturn+inumberneigh.GT.ineighp"});
    if (inumreturn64 > nsend) stop_line({"ERROR - inumreturn.GT.nlstsend ", inumreturn64, nsend});
    const int32_t inumreturn = static_cast<int32_t>(inumreturn64);
    net::recv(w.ansk.ptr(1), inumreturn, 4, dest, tag_neigh);
    receive_density_answers(w, dest, inumreturn);
    add_density_answers(w, dest, inumreturn, w.ansk.ptr(1), l);
  }
  net::wait_posted();
  return true;
}

}  // namespace

void exchange_density_begin() {
  mpiint.inumofreturns = 0;
  mpiint.nsendpeers = 0;
  mpiint.maxnneighsentback = 0;
  mpilog.lexchangeany = 0;
  for (int32_t p = 0; p < net::np(); ++p) {
    mpilog.lexchange(p) = 0;
    mpiarri.nneighsentback(p) = 0;
    mpiarri.irecvfrom(p) = 0;
  }
}

void exchange_density_pass(int32_t iteration, int32_t npart, int32_t ntot,
                           FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t nlstsend,
                           int32_t ntotlist, PartialSums sums, PartialSums density_only,
                           bool gravity_answer, ListedSums listed) {
  RingWork& w = work();
  const int32_t me = net::me(), np = net::np();
  for (int32_t p = 0; p < np; ++p) w.nsentbefore[p] = mpiarri.nneighsentback(p);
  int32_t npt = ptmass.nptmass;
  int32_t* const listall = mpiarri.listsend.ptr(1);
  int32_t* listreturn = mpiarri.listreturn.ptr(1);

  // Without gravity in the passes a gas or solid particle travels only to
  // the processes where it can have neighbours; point masses travel to all
  // (they join every process's point-mass list, and their answer holds
  // gravity).
  const bool by_reach = density_only != nullptr;
  if (by_reach) {
    double mine[nreach];
    own_reach(xyzmh, mine);
    net::allgather(mine, nreach, w.reach);
    if (!gravity_answer && ptmass.nptmasstot == 0 &&
        pass_at_once(npart, ntot, xyzmh, dvxyzu, nlstsend, ntotlist, sums, density_only, listed))
      return;
  }

  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np, source = (me - k + np) % np;
    int src = 0;

    // The particles still iterating that go to dest, in the order of the
    // pass list.
    int32_t* listsend = listall;
    int32_t nsend = nlstsend;
    if (by_reach) {
      listsend = w.sendpeer.ptr(1);
      nsend = reachable(xyzmh, listall, nlstsend, w.reach + nreach * dest, listsend);
    }

    // Their positions.
    const int32_t inumber = trade_positions(xyzmh, listsend, nsend, dest, source, tag_pos, ntot, me);

    // Their kinds.
    mpiu::Request rq = net::isend_list(phase.iphase.ptr(1), 1, listsend, nsend, dest, tag_kind);
    const int64_t nkind = net::probe_count(source, tag_kind, 1, src);
    if (ntot + 1 + inumber >= idim2) stop_line({me, ": ERROR - ntot+1+inumber.GE.idim"});
    if (nkind != inumber) stop_line({"ERROR - igotnumber.NE.inumber:", "iphase"}, logun.iuprint);
    net::recv(phase.iphase.ptr(ntot + 1), inumber, 1, source, tag_kind);
    net::wait(rq);

    // In pass 1 the identities of the point masses.
    if (iteration == 1) {
      rq = net::isend_contig(gravi.iuniqpt.data(), 8 * static_cast<int64_t>(ptmass.nptmass), dest,
                             tag_ptid);
      const int64_t nid = net::probe_count(source, tag_ptid, 8, src);
      if (npt + nid > iptdim) stop_line({"ERROR - nptmasslocal2.GT.iptdim ", npt + nid, nid});
      net::recv(gravi.iuniqpt.data() + npt, nid, 8, source, tag_ptid);
      net::wait(rq);
      npt += static_cast<int32_t>(nid);
    }

    // Received point masses join the point-mass list of this evaluation.
    for (int32_t kk = 1; kk <= inumber; ++kk) {
      const int32_t s = ntot + kk;
      if (s > idim2) stop_line({"ipart.GT.idim2"});
      const int ph = phase.iphase(s);
      if (ph < 1 || ph > 9) continue;
      if (iteration != 1) stop_line({"ERROR - iteration.NE.1"});
      if (ptmass.nptmasslocal + 1 > npt)
        stop_line({"ERROR - nptmasslocal2.NE.nptmasslocal ", npt, ptmass.nptmasslocal + 1});
      if (s > idim) stop_line({"ERROR - ipart.GT.idim iptpart ", s});
      const int32_t n = ++ptmass.nptmasslocal;
      ptmass.listpm(n) = s;
      ptmass.iptpart(s) = static_cast<int16_t>(n);
      if (gravi.iuniqpt(n) != gravi.iuniqptlast(n)) ptmass.nptmasslast = -1;
      gravi.iuniqptlast(n) = gravi.iuniqpt(n);
    }
    if (iteration == 1 && ptmass.nptmasslocal != npt)
      stop_line({"ERROR - nptmasslocal2.NE.nptmasslocal ", npt, ptmass.nptmasslocal});

    // This process's contributions to the received particles.
    int32_t inumberneigh = 0;
#pragma omp parallel for schedule(runtime)
    for (int32_t kk = 1; kk <= inumber; ++kk) {
      const int32_t s = ntot + kk;
      const int ph = phase.iphase(s);
      const PartialSums f = density_only && (ph == 0 || ph >= 10) ? density_only : sums;
      const int32_t n = f(s, npart, ntot, ntotlist, xyzmh, dvxyzu, thread_neighlist());
      if (n > 0) {
#pragma omp critical(addtollistrec)
        listreturn[inumberneigh++] = kk;
      }
    }
    // The source's particles have neighbours here: it sends them again after
    // agreement.
    if (inumberneigh > 0 && mpiarri.irecvfrom(source) == 0) {
      mpiarri.irecvfrom(source) = 1;
      mpiint.inumofreturns += 1;
    }

    // Which received particles have neighbours here (to the source), and
    // which sent ones have neighbours on dest (from dest).
    rq = net::isend_contig(listreturn, 4 * static_cast<int64_t>(inumberneigh), source, tag_neigh);
    const int64_t inumreturn64 = net::probe_count(dest, tag_neigh, 4, src);
    if (inumberneigh + inumreturn64 > ineighproc)
      stop_line({"ERROR - inumreturn+inumberneigh.GT.ineighp"});
    if (inumreturn64 > nsend) stop_line({"ERROR - inumreturn.GT.nlstsend ", inumreturn64, nsend});
    const int32_t inumreturn = static_cast<int32_t>(inumreturn64);
    net::recv(listreturn + inumberneigh, inumreturn, 4, dest, tag_neigh);
    net::wait(rq);
    for (int32_t m = 0; m < inumberneigh; ++m) listreturn[m] = ntot + listreturn[m] - 1;

    // Their density sums back to the source; ours from dest.
    mpiu::Request r1 = net::isend_list(densi.rho.ptr(1), 4, listreturn, inumberneigh, source, tag_rho);
    mpiu::Request r2 =
        net::isend_list(dumderivi.dumrho.ptr(1), 4, listreturn, inumberneigh, source, tag_drho);
    mpiu::Request r3 =
        net::isend_list(nlim.nneigh.ptr(1), 4, listreturn, inumberneigh, source, tag_nneigh);
    receive_density_answers(w, dest, inumreturn);
    net::wait(r1);
    net::wait(r2);
    net::wait(r3);

    add_density_answers(w, dest, inumreturn, listreturn + inumberneigh, listsend);

    // Gravity of every received particle back to the source; ours from dest.
    if (density_only && !gravity_answer) continue;
    trade_gravity(npart, ntot, dvxyzu, inumber, listsend, nsend, dest, source);
  }
  if (iteration == 1 && npt != ptmass.nptmasstot)
    stop_line({"ERROR - nptmasslocal2.NE.nptmasstot ", npt, ptmass.nptmasstot});
}

namespace {

// The gravity exchange as a ring, one peer at a time: for k = 1 .. numproc-1
// the particles go to iproc + k, those of iproc - k are summed and returned.
// Used when the particles of all peers do not fit the slots at once.
void gravity_ring(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                  const int32_t* displs, int32_t n, GroupGravity grav) {
  const int32_t me = net::me(), np = net::np();
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np, source = (me - k + np) % np;
    const int32_t inumber = trade_positions(xyzmh, displs, n, dest, source, tag_gpos, ntot, me);
    mpiu::Request rq = net::isend_list(phase.iphase.ptr(1), 1, displs, n, dest, tag_gkind);
    if (ntot + 1 + inumber >= idim2) stop_line({me, ": ERROR - ntot+1+inumber.GE.idim"});
    net::recv_exact(phase.iphase.ptr(ntot + 1), inumber, 1, source, tag_gkind,
                    {"ERROR - igotnumber.NE.inumber:", "iphase"});
    net::wait(rq);
    if (static_cast<int64_t>(ntot) + inumber + n >= idim3)
      stop_line({me, ": ERROR - ntotplusinumber+nlstsend.GE.idim3 ", ntot + inumber, n, idim3,
                 npart, ntot});
    sum_received(grav, ntot + 1, ntot + inumber, npart, ntot, xyzmh, dvxyzu);
    trade_gravity(npart, ntot, dvxyzu, inumber, displs, n, dest, source);
  }
}

// The own gravity of the listed particles displs(from..to) (slot - 1).
// Particles that lie near one another in the tree are walked together.
void sum_own(GroupGravity own, const int32_t* displs, int32_t from, int32_t to, int32_t npart,
             int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& dvxyzu) {
  int32_t* const gs = work().owngroups.ptr(1);
  const int32_t* const list = displs + (from - 1);
  const int32_t ng = tree_walk_groups(list, to - from + 1, gs);
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 0; k < ng; ++k) own(list + gs[k], gs[k + 1] - gs[k], npart, ntot, xyzmh, dvxyzu);
}

}  // namespace

bool exchange_density_gravity(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                              FArray2<double>& dvxyzu, const int32_t* displs, int32_t n,
                              GroupGravity grav, GroupGravity own) {
  RingWork& w = work();
  const int32_t me = net::me(), np = net::np();
  // Every process's count; the particles of source iproc - k take the slots
  // after those of the sources before it, the answers of dest iproc + k the
  // columns after all of them.
  const double mine = n;
  net::allgather(&mine, 1, w.reach);
  int64_t off[nummaxproc + 1] = {};
  for (int32_t k = 1; k < np; ++k)
    off[k] = off[k - 1] + static_cast<int64_t>(w.reach[(me - k + np) % np]);
  const int64_t m = off[np - 1];
  const int64_t ans = ntot + m;  // answers of dest iproc + k from column ans + (k-1) n + 1
  const bool fits = !gravity_ring_only && ntot + 1 + m < idim2 && 2 * static_cast<int64_t>(ntot) + 3 + m < mmax2 &&
                    ans + static_cast<int64_t>(np - 1) * n < idim3;
  if (mpiu::min_all(fits ? 1 : 0) == 0) {  // every process takes the ring then
    gravity_ring(npart, ntot, xyzmh, dvxyzu, displs, n, grav);
    return false;
  }
  mpiu::Request* const rin = w.rin;    // positions and kinds of source k: 2(k-1), 2(k-1)+1
  mpiu::Request* const rans = w.rans;  // answers of dest k: k-1
  mpiu::Request* const rout = w.rout;  // own sends: 3(k-1) .. 3(k-1)+2
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np, source = (me - k + np) % np;
    const int64_t cnt = off[k] - off[k - 1];
    rin[2 * (k - 1)] = net::irecv(xyzmh.ptr(1, 2 * ntot + 3 + off[k - 1]), cnt, 40, source, tag_gpos);
    rin[2 * (k - 1) + 1] = net::irecv(phase.iphase.ptr(ntot + 1 + off[k - 1]), cnt, 1, source, tag_gkind);
    rans[k - 1] = net::irecv(dvxyzu.ptr(1, ans + static_cast<int64_t>(k - 1) * n + 1), 4 * static_cast<int64_t>(n),
                             8, dest, tag_grav);
  }
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np;
    rout[3 * (k - 1)] = net::isend_list(xyzmh.ptr(1, 1), 40, displs, n, dest, tag_gpos);
    rout[3 * (k - 1) + 1] = net::isend_list(phase.iphase.ptr(1), 1, displs, n, dest, tag_gkind);
  }
  // Each source's particles as they arrive: this process's gravity on them,
  // returned at once.  While none is there, the own particles are summed in
  // chunks.
  int32_t arrived[nummaxproc] = {};
  const int32_t chunk = 256 * omp_get_max_threads();
  int32_t nown = own ? 0 : n;
  for (;;) {
    int r;
    if (nown < n) {
      r = net::test_any(rin, 2 * (np - 1));
      if (r == -1) {
        const int32_t from = nown + 1, to = std::min(n, nown + chunk);
        sum_own(own, displs, from, to, npart, ntot, xyzmh, dvxyzu);
        nown = to;
        continue;
      }
    } else {
      r = net::wait_any(rin, 2 * (np - 1));
    }
    if (r < 0) break;
    const int32_t k = r / 2 + 1;
    if (++arrived[k] < 2) continue;
    const int32_t source = (me - k + np) % np;
    const int32_t first = ntot + 1 + static_cast<int32_t>(off[k - 1]);
    const int32_t last = ntot + static_cast<int32_t>(off[k]);
    sum_received(grav, first, last, npart, ntot, xyzmh, dvxyzu);
    rout[3 * (k - 1) + 2] =
        net::isend_contig(dvxyzu.ptr(1, first), 32 * (off[k] - off[k - 1]), source, tag_grav);
  }
  if (nown < n) sum_own(own, displs, nown + 1, n, npart, ntot, xyzmh, dvxyzu);
  for (int32_t k = 1; k < np; ++k) net::wait(rans[k - 1]);
  // The answers added in the order of the peers iproc + 1, iproc + 2, ...,
  // from zero, and the own sum added to theirs last (floating-point
  // addition is commutative).
#pragma omp parallel for schedule(runtime)
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t i = displs[j - 1] + 1;
    double g[4] = {0.0, 0.0, 0.0, 0.0};
    for (int32_t k = 1; k < np; ++k) {
      const int64_t a = ans + static_cast<int64_t>(k - 1) * n + j;
      for (int c = 0; c < 4; ++c) g[c] += dvxyzu(c + 1, a);
    }
    if (own)
      for (int c = 0; c < 4; ++c) dvxyzu(c + 1, i) = g[c] + dvxyzu(c + 1, i);
    else
      for (int c = 0; c < 4; ++c) dvxyzu(c + 1, i) += g[c];
  }
  for (int32_t q = 0; q < 3 * (np - 1); ++q) net::wait(rout[q]);
  return own != nullptr;
}

void exchange_density_prune(int32_t nlstsend) {
  RingWork& w = work();
  const int32_t me = net::me(), np = net::np();
  for (int32_t j = 1; j <= nlstsend; ++j) w.resent(mpiarri.listsend(j) + 1) = 1;
  for (int32_t p = 0; p < np; ++p) {
    if (p == me) continue;
    const int32_t n0 = w.nsentbefore[p], n1 = mpiarri.nneighsentback(p);
    if (n1 <= n0) continue;
    int32_t kept = n0;
    for (int32_t m = n0 + 1; m <= n1; ++m) {
      const int32_t d = mpiarri.ineighsend(m, p);
      if (!w.resent(d + 1)) mpiarri.ineighsend(++kept, p) = d;
    }
    mpiarri.nneighsentback(p) = kept;
  }
  for (int32_t j = 1; j <= nlstsend; ++j) w.resent(mpiarri.listsend(j) + 1) = 0;
}

void import_after_agreement(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                            FArray2<double>& vxyzu, FArray1<int32_t>& listcur, int32_t iend,
                            int64_t& icompacttot, NeighbourWalk walk) {
  const int32_t me = net::me(), np = net::np();
  mpilog.lexchangeany = 0;
  for (int32_t p = 0; p < np; ++p)
    if (mpilog.lexchange(p)) mpilog.lexchangeany = 1;
  mpiint.inumbertotal = 0;
  const int32_t n = net::to_copies_at_once(
      [&](int32_t p, int32_t ns, const int32_t* d) {
        net::post_list(xyzmh.ptr(1, 1), 40, d, ns, p, tag_ipos);
        if (ns > 0) {
          net::post_list(vxyzu.ptr(1, 1), 32, d, ns, p, tag_ivel);
          net::post_list(dumderivi.dumrho.ptr(1), 4, d, ns, p, tag_irho);
          net::post_list(phase.iphase.ptr(1), 1, d, ns, p, tag_ikind);
        }
      },
      [&](int32_t iturn, int32_t n) {
        const int32_t istart = ntot + 1 + mpiint.inumbertotal;
        int src = 0;
        const int64_t inumber64 = net::probe_count(iturn, tag_ipos, 40, src);
        if (istart + static_cast<int64_t>(ntot) + 2 + inumber64 > mmax2)
          stop_line({"ERROR - istart+ntot+2+inumber.GT.mmax2"});
        if (istart + inumber64 > idim2)
          stop_line({"ERROR - istart+inumber.GT.idim2 ", istart, inumber64});
        const int32_t inumber = static_cast<int32_t>(inumber64);
        net::recv(xyzmh.ptr(1, istart + ntot + 2), inumber, 40, iturn, tag_ipos);
        if (inumber > 0) {
          net::recv_exact(vxyzu.ptr(1, istart), inumber, 32, iturn, tag_ivel,
                          {"ERROR - icheck.NE.inumber 1 ", me});
          net::recv_exact(dumderivi.dumrho.ptr(istart), inumber, 4, iturn, tag_irho,
                          {"ERROR - icheck.NE.inumber 2 ", me});
          net::recv_exact(phase.iphase.ptr(istart), inumber, 1, iturn, tag_ikind,
                          {"ERROR - icheck.NE.inumber 3 ", me});
        }
        mpiint.inumbertotal += inumber;
        mpiarri.inumblock(n) = inumber;
        mpiarri.istartblock(n) = istart;
        mpiarri.iprocblock(n) = iturn;
      });
  if (mpiint.inumbertotal > idim) {
    std::vector<fio::FItem> items{"ERROR - inumbertotal.GT.idim ", me, mpiint.inumbertotal, idim};
    for (int32_t b = 1; b <= n; ++b) items.emplace_back(mpiarri.inumblock(b));
    fio::write_free(6, items);
    abort_job(1);
  }
  if (n != mpiint.inumofreturns)
    stop_line({"ERROR1 - inumberreturned.NE.inumofreturns ", me, n, mpiint.inumofreturns});

  // Neighbour lists of the imported particles (own neighbours only), in
  // blocks of consecutive arrivals: those of gas and solid particles walk
  // together when the walk is sph_walk.
  const int32_t ntotal = mpiint.inumbertotal;
  auto store = [&](int32_t s, int32_t nn, const int32_t* nl) {
    nlim.nneigh(s) = nn;
    int32_t e;
    int64_t offset;
#pragma omp critical(listcompact2)
    {
      compact.ncompact += 1;
      e = compact.ncompact;
      offset = icompacttot;
      icompacttot += nn;
    }
    if (offset + nn > ncompactmax)
      stop_line({"ERROR - compact not large enough DI ", offset, nn, ncompactmax});
    compact.compentry(1, e) = nn;
    compact.compentry(2, e) = static_cast<int32_t>(offset);
    compact.compentry(3, e) = s;
    int32_t* dst = compact.compneigh.ptr(offset + 1);
    for (int32_t i = 0; i < nn; ++i) {
      const int32_t j = nl[i];
      dst[i] = j;
      if (j <= npart && !current.iscurrent(j) && !updated.iupdated(j)) sph::add_to_update_list(j);
    }
  };
  const int32_t nblock = (ntotal + kTreeWalkGroupMax - 1) / kTreeWalkGroupMax;
#pragma omp parallel for schedule(runtime)
  for (int32_t b = 0; b < nblock; ++b) {
    const int32_t k0 = 1 + b * kTreeWalkGroupMax, k1 = std::min(ntotal, k0 + kTreeWalkGroupMax - 1);
    int32_t* const nl = thread_neighlist();
    bool together = walk == &sph_walk;
    for (int32_t k = k0; k <= k1; ++k) {
      const int32_t s = ntot + k;
      listcur(iend + k) = s;
      ghost.hasghost(s) = 0;
      const int ph = phase.iphase(s);
      together = together && (ph == 0 || ph >= 10);
    }
    if (together) {
      imported_neighbours(ntot + k0, k1 - k0 + 1, npart, ntot, xyzmh, nl,
                          [&](int32_t s, int32_t c) { store(s, c, nl); });
      continue;
    }
    for (int32_t k = k0; k <= k1; ++k) {
      double g[4] = {0, 0, 0, 0};
      const int32_t s = ntot + k;
      store(s, walk(s, npart, ntot, xyzmh, 0, nl, g), nl);
    }
  }
}

void sink_agreement(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, int32_t itime) {
  const int32_t me = net::me(), np = net::np();
  nextmpt.icandtot = mpiu::sum_all(nextmpt.icandlocal);
  while (nextmpt.icandtot > 0) {
    int32_t owner;
    if (nextmpt.icandtot == 1) {
      owner = mpiu::max_all(nextmpt.icandlocal * me);
    } else {
      if (nextmpt.icandlocal == 0) nextmpt.rhonex = 0.0f;
      const float rhomax = mpiu::max_all(nextmpt.rhonex);
      owner = mpiu::max_all(nextmpt.rhonex == rhomax ? me : 0);
    }
    mpiint.iproccand = owner;
    if (me == owner) {
      if (mpilog.lexchangeany) {
        for (int32_t p = 0; p < np; ++p) {
          if (p == owner || !mpilog.lexchange(p)) continue;
          net::send_contig(xyzmh.ptr(1, nextmpt.irhonex), 40, p, tag_cand);
          int src = 0;
          if (net::probe_count(p, tag_answer, 4, src) != 1) stop_line({"ERROR - Particle test answer"});
          int32_t ok = 0;
          net::recv(&ok, 1, 4, p, tag_answer);
          if (ok == 0) nextmpt.icandlocal = 0;
        }
      }
    } else if (mpiarri.irecvfrom(owner) > 0) {
      const int64_t itest = mpiint.inumbertotal + 3 + 2 * static_cast<int64_t>(ntot);
      if (itest > mmax2) stop_line({"ERROR - itest.GT.mmax2 ", itest, mmax2});
      int src = 0;
      const int64_t nc = net::probe_count(mpiu::any_source, tag_cand, 8, src);
      if (nc != 5) stop_line({"ERROR - Particle test ", nc}, logun.iuprint);
      net::recv(xyzmh.ptr(1, itest), 5, 8, src, tag_cand);
      // Every own gas or solid particle within 2h of the candidate must be at
      // the start of its step now.
      tlist.nlisttemp = 0;
      getneigh(static_cast<int32_t>(itest), npart, xyzmh(5, itest), xyzmh, tlist.nlisttemp,
               nbruteneigh, tlist.listtemp.data());
      int32_t ok = 1;
      for (int32_t k = 1; k <= tlist.nlisttemp; ++k)
        if (timei.it0(tlist.listtemp(k)) != itime) ok = 0;
      net::send_contig(&ok, 4, src, tag_answer);
    }
    int32_t ownercand = nextmpt.icandlocal;
    mpiu::bcast(&ownercand, 1, owner);
    if (ownercand == 1) {
      nextmpt.icandtot = 1;
      if (me != owner) nextmpt.icandlocal = 0;
      break;
    }
    nextmpt.icandtot = mpiu::sum_all(nextmpt.icandlocal);
  }
}

}  // namespace exch
