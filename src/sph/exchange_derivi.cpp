// Exchanges of the derivative evaluation after the density iteration: the
// return of the divergence sums, the import of the remaining quantities of
// the copies, the second import after the equation of state, the return of
// the forces and the point-mass ring of the pair forces.  Every process
// posts all its sends at once (an owner to the peers that need its
// particles, a copy holder its sums to their owners) and then takes its
// messages from the senders in rank order, so that the sums are added in the
// same order in every run and no process waits for the turns of the others.
#include <cmath>
#include <vector>

#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/divve.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/farray.h"
#include "commons/gradhterms.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/mpiall.h"
#include "commons/phase.h"
#include "commons/planetesimal_l.h"
#include "commons/planetesimalr4.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/table.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/exchange.h"
#include "sph/exchange_transport.h"
#include "sph/sphphys.h"

namespace exch {
namespace {

constexpr int32_t tag_divv = 50, tag_curlv = 51, tag_gradhs = 52;
constexpr int32_t tag_xdivv = 23, tag_xpr = 24, tag_xvsound = 25, tag_xgradhs = 26, tag_xcurlv = 27,
                  tag_xalpha = 29, tag_xid = 200, tag_xekcle = 230;
constexpr int32_t tag_svel = 210, tag_sekcle = 211, tag_spr = 212, tag_svsound = 213;
constexpr int32_t tag_rhead = 98, tag_rdv = 30, tag_rpot = 31, tag_rtsnum = 32, tag_rtsden = 33;
constexpr int32_t tag_ptn = 110, tag_ptx = 111;

// Displacements of the identities of a send list (identities are stored by
// dump position), reserved once.
FArray1<int32_t>& idlist() {
  static FArray1<int32_t>* p = new FArray1<int32_t>(idim2);
  return *p;
}

// First import block that came from process p, 0 when there is none.
int32_t block_from(int32_t p) {
  for (int32_t k = 1; k <= mpiint.inumofreturns; ++k)
    if (mpiarri.iprocblock(k) == p) return k;
  return 0;
}

// Posts the sums of the copies to their owners: post(owner, s, n) for the
// import block of every other process that sent copies, in rank order (its
// slots s .. s+n-1).  Returns the number of blocks.
template <class Post>
int32_t post_to_owners(Post post) {
  const int32_t me = net::me(), np = net::np();
  int32_t nblocks = 0;
  for (int32_t iturn = 0; iturn < np; ++iturn) {
    if (iturn == me) continue;
    const int32_t k = block_from(iturn);
    if (k == 0) continue;
    ++nblocks;
    post(iturn, mpiarri.istartblock(k), mpiarri.inumblock(k));
  }
  return nblocks;
}

// Curl vectors of the particles whose curl is summed over several processes
// (own particles on a send list and the copies), and a mark of the former.
struct CurlWork {
  FArray2<double> vec{3, idim3};
  FArray1<int8_t> border{idim};
};
CurlWork& curlwork() {
  static CurlWork* w = new CurlWork;
  return *w;
}

// The curl sum (without the factor wnorm) of particle i over the nn
// neighbours listed at nb, the same sum as of the divergence pass.
void curl_sum(int32_t i, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
              const FArray2<double>& vxyzu, int32_t nn, const int32_t* nb, double c[3]) {
  c[0] = c[1] = c[2] = 0.0;
  if (phase.iphase(i) != 0) return;
  const int32_t p = i <= npart ? i : i + ntot + 2;
  const sph::DivCurlSums s = sph::divcurl_sums<false>(i, p, phase.iphase, xyzmh, vxyzu, nn, nb);
  for (int k = 0; k < 3; ++k) c[k] = s.curl[k];
}

}  // namespace

void return_divv_sums(int32_t ntot, int32_t npart, const FArray2<double>& xyzmh,
                      const FArray2<double>& vxyzu) {
  const int32_t me = net::me(), np = net::np();
  const int32_t istartrec = ntot + mpiint.inumbertotal + 1;
  if (static_cast<int64_t>(istartrec) + mpiint.maxnneighsentback > idim2)
    stop_line({"ERROR - istartrec + maxnneighsentback.GT.2*idim"});
  // The curl of a particle with neighbours on several processes is the
  // magnitude of the sum of the partial curl vectors: the vectors of the
  // copies and of the own border particles are formed here.
  CurlWork& cw = curlwork();
  for (int32_t p = 0; p < np; ++p) {
    if (p == me) continue;
    for (int32_t m = 1; m <= mpiarri.nneighsentback(p); ++m) cw.border(mpiarri.ineighsend(m, p) + 1) = 1;
  }
  const int32_t e1 = compact.ncompactlocal + mpiint.inumbertotal;
#pragma omp parallel for schedule(runtime)
  for (int32_t e = 1; e <= e1; ++e) {
    const int32_t i = compact.compentry(3, e);
    if (e <= compact.ncompactlocal && (i > npart || !cw.border(i))) continue;
    double c[3];
    curl_sum(i, npart, ntot, xyzmh, vxyzu, compact.compentry(1, e),
             compact.compneigh.ptr(compact.compentry(2, e) + 1), c);
    for (int k = 0; k < 3; ++k) cw.vec(k + 1, i) = c[k];
  }
  // The sums of the copies go to their owners first (posted at once), then
  // the own particles' sums are taken from the copy holders in rank order.
  const int32_t inumberreturned = post_to_owners([&](int32_t owner, int32_t s, int32_t n) {
    net::post_contig(divve.divv.ptr(s), 4 * static_cast<int64_t>(n), owner, tag_divv);
    net::post_contig(cw.vec.ptr(1, s), 24 * static_cast<int64_t>(n), owner, tag_curlv);
    net::post_contig(gradhterms.gradhs.ptr(1, s), 8 * static_cast<int64_t>(n), owner, tag_gradhs);
  });
  int source = -1;
  for (int32_t r = 1; r <= mpiint.nsendpeers; ++r) {
    source = net::next_copy_holder(source);
    const int64_t ireturned = net::probe_count(source, tag_divv, 4, source);
    if (istartrec + ireturned > idim2)
      stop_line({"ERROR - istartrec+ireturned.GT.idim2 ", istartrec, ireturned});
    const int32_t n = mpiarri.nneighsentback(source);
    if (ireturned != n) stop_line({"ERROR - ireturned.NE.nnsentback divv ", ireturned, n});
    const int32_t* d = mpiarri.ineighsend.ptr(1, source);
    net::recv(divve.divv.ptr(istartrec), n, 4, source, tag_divv);
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= n; ++i) divve.divv(d[i - 1] + 1) += divve.divv(istartrec + i - 1);
    net::recv_exact(cw.vec.ptr(1, istartrec), n, 24, source, tag_curlv,
                    {"ERROR - ireturned.NE.nnsendback curlv"});
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) cw.vec(k, d[i - 1] + 1) += cw.vec(k, istartrec + i - 1);
    if (net::probe_count(source, tag_gradhs, 4, source) != 2 * static_cast<int64_t>(n))
      stop_line({"ERROR - ireturned.NE.nnsendback gradhs"});
    net::recv(gradhterms.gradhs.ptr(1, istartrec), 2 * static_cast<int64_t>(n), 4, source,
              tag_gradhs);
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= n; ++i)
      gradhterms.gradhs(2, d[i - 1] + 1) += gradhterms.gradhs(2, istartrec + i - 1);
  }
  net::wait_posted();
  if (inumberreturned != mpiint.inumofreturns)
    stop_line({"ERROR2 - inumberreturned.NE.inumofreturns ", me, inumberreturned,
               mpiint.inumofreturns});
  const double wn = kerne.wnorm;
  for (int32_t e = 1; e <= compact.ncompactlocal; ++e) {
    const int32_t i = compact.compentry(3, e);
    if (i > npart || !cw.border(i)) continue;
    cw.border(i) = 0;
    if (phase.iphase(i) != 0) continue;
    const double cx = cw.vec(1, i), cy = cw.vec(2, i), cz = cw.vec(3, i);
    divve.curlv(i) = static_cast<float>(wn * std::sqrt(cx * cx + cy * cy + cz * cz));
  }
  for (int32_t p = 0; p < np; ++p) {
    if (p == me) continue;
    for (int32_t m = 1; m <= mpiarri.nneighsentback(p); ++m) cw.border(mpiarri.ineighsend(m, p) + 1) = 0;
  }
}

void import_remaining(int32_t npart, int32_t ntot, FArray2<double>& vxyzu,
                      FArray1<float>& dumalpha, FArray2<double>* ekcle) {
  (void)npart;
  (void)vxyzu;
  const int32_t me = net::me();
  const bool withalpha = typef.iartvisc >= 6;
  // The switch of viscosity form 2 reads the curl of both particles of a
  // pair: the copies need the owner's complete curl too (the partial sum of
  // this process is all they hold otherwise).
  const bool withcurl = typef.iartvisc == 2;
  const bool withrad = cgas.encal.c[0] == 'r' && ekcle != nullptr;
  mpiint.inumbertotal = 0;
  mpiint.nsendpeers = 0;
  // The identities go by dump position: the displacements of all peers'
  // lists side by side, so that every send can be posted at once (in turn
  // order, one list at a time, when they do not fit).
  int64_t nids = 0;
  for (int32_t p = 0; p < net::np(); ++p)
    if (p != me && mpilog.lexchange(p)) nids += mpiarri.nneighsentback(p);
  const bool atonce = nids <= idlist().size();
  int64_t idoff = 0;
  auto send = [&](int32_t p, int32_t ns, const int32_t* d) {
    auto put = [&](const void* base, int elembytes, const int32_t* displs, int tag) {
      if (atonce)
        net::post_list(base, elembytes, displs, ns, p, tag);
      else
        net::send_list(base, elembytes, displs, ns, p, tag);
    };
    mpiint.nsendpeers += 1;
    put(divve.divv.ptr(1), 4, d, tag_xdivv);
    if (ns == 0) return;
    int32_t* ids = idlist().ptr(1) + (atonce ? idoff : 0);
    if (atonce) idoff += ns;
    for (int32_t i = 1; i <= ns; ++i) ids[i - 1] = sort.idumpslot(d[i - 1] + 1) - 1;
    put(unique.iunique.ptr(1), 8, ids, tag_xid);
    put(eosq.pr.ptr(1), 4, d, tag_xpr);
    put(eosq.vsound.ptr(1), 4, d, tag_xvsound);
    put(gradhterms.gradhs.ptr(1, 1), 8, d, tag_xgradhs);
    if (withcurl) put(divve.curlv.ptr(1), 4, d, tag_xcurlv);
    if (withalpha) put(dumalpha.ptr(1), 4, d, tag_xalpha);
    if (withrad) put(ekcle->ptr(1, 1), 40, d, tag_xekcle);
  };
  auto recv = [&](int32_t iturn, int32_t nblk) {
        const int32_t istart = ntot + mpiint.inumbertotal + 1;
        int src = 0;
        const int64_t inumber64 = net::probe_count(iturn, tag_xdivv, 4, src);
        if (istart + inumber64 >= idim2)
          stop_line({me, " ERROR - istart+inumber.GE.idim ", istart, inumber64, idim, ntot,
                     mpiint.inumbertotal});
        const int32_t inumber = static_cast<int32_t>(inumber64);
        net::recv(divve.divv.ptr(istart), inumber, 4, iturn, tag_xdivv);
        if (inumber > 0) {
          net::recv_exact(unique.iunique.ptr(istart), inumber, 8, iturn, tag_xid,
                          {"ERROR - icheck.NE.inumber 200 ", me});
          net::recv_exact(eosq.pr.ptr(istart), inumber, 4, iturn, tag_xpr,
                          {"ERROR - icheck.NE.inumber 4 ", me});
          net::recv_exact(eosq.vsound.ptr(istart), inumber, 4, iturn, tag_xvsound,
                          {"ERROR - icheck.NE.inumber 5 ", me});
          net::recv_exact(gradhterms.gradhs.ptr(1, istart), inumber, 8, iturn, tag_xgradhs,
                          {"ERROR - icheck.NE.inumber 8 ", me});
          if (withcurl)
            net::recv_exact(divve.curlv.ptr(istart), inumber, 4, iturn, tag_xcurlv,
                            {"ERROR - icheck.NE.inumber 7 ", me});
          if (withalpha)
            net::recv_exact(dumalpha.ptr(istart), inumber, 4, iturn, tag_xalpha,
                            {"ERROR - icheck.NE.inumber 8 ", me});
          if (withrad)
            net::recv_exact(ekcle->ptr(1, istart), inumber, 40, iturn, tag_xekcle,
                            {"ERROR - icheck.NE.inumber 9 ", me});
        }
        mpiint.inumbertotal += inumber;
        mpiarri.inumblock(nblk) = inumber;
        mpiarri.istartblock(nblk) = istart;
        mpiarri.iprocblock(nblk) = iturn;
  };
  const int32_t nblk = atonce ? net::to_copies_at_once(send, recv) : net::to_copies_in_turn(send, recv);
  if (mpiint.inumbertotal > idim) stop_line({"ERROR - inumbertotal.GT.idim ", me});
  if (nblk != mpiint.inumofreturns) stop_line({"ERROR - inumberreturned.NE.inumofreturns ", me});
  // The drag time-step sums of the copies start from zero: what the pair
  // forces add there goes back to the owners with the forces.
  if (planetesimal_l.lgasdrag != 0)
    for (int32_t j = ntot + 1; j <= ntot + mpiint.inumbertotal; ++j)
      planetesimalr4.dragtsnum(j) = planetesimalr4.dragtsden(j) = 0.0f;
}

void import_second(int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle) {
  const int32_t me = net::me();
  const bool withrad = ekcle != nullptr;
  int32_t ncum = 0;
  net::to_copies_at_once(
      [&](int32_t p, int32_t ns, const int32_t* d) {
        net::post_list(vxyzu.ptr(1, 1), 32, d, ns, p, tag_svel);
        if (withrad) net::post_list(ekcle->ptr(1, 1), 40, d, ns, p, tag_sekcle);
        net::post_list(eosq.pr.ptr(1), 4, d, ns, p, tag_spr);
        net::post_list(eosq.vsound.ptr(1), 4, d, ns, p, tag_svsound);
      },
      [&](int32_t iturn, int32_t nblk2) {
        const int32_t istart = ntot + ncum + 1;
        int src = 0;
        const int64_t inumber64 = net::probe_count(iturn, tag_svel, 32, src);
        if (istart + inumber64 >= idim2)
          stop_line({me, ": ERROR - istart+icheck.GE.idim2 ", istart, inumber64, idim2, ntot, ncum,
                     nblk2, mpiint.inumofreturns, mpiarri.irecvfrom(iturn)});
        const int32_t inumber = static_cast<int32_t>(inumber64);
        net::recv(vxyzu.ptr(1, istart), inumber, 32, iturn, tag_svel);
        if (withrad)
          net::recv_exact(ekcle->ptr(1, istart), inumber, 40, iturn, tag_sekcle,
                          {me, ": ERROR - icheck.NE.inumber/5"});
        net::recv_exact(eosq.pr.ptr(istart), inumber, 4, iturn, tag_spr,
                        {me, ": ERROR - icheck.NE.inumber A"});
        net::recv_exact(eosq.vsound.ptr(istart), inumber, 4, iturn, tag_svsound,
                        {me, ": ERROR - icheck.NE.inumber B"});
        ncum += inumber;
        if (inumber != mpiarri.inumblock(nblk2))
          stop_line({me, ": ERR - inumberindiv RT ", inumber, mpiarri.inumblock(nblk2), nblk2});
        if (istart != mpiarri.istartblock(nblk2))
          stop_line({me, ": ERR - inumbercumm RT ", istart, mpiarri.istartblock(nblk2), nblk2});
        if (iturn != mpiarri.iprocblock(nblk2))
          stop_line({me, ": ERR - inumberproc RT ", iturn, mpiarri.iprocblock(nblk2), nblk2});
      });
  if (ncum != mpiint.inumbertotal)
    stop_line({me, ": inumbertotallocal.NE.inumbertotal ", ncum, mpiint.inumbertotal});
}

void return_forces(int32_t ntot, FArray2<double>& dvxyzu) {
  const int32_t me = net::me();
  const int32_t istartrec = ntot + mpiint.inumbertotal + 1;
  const bool withdrag = planetesimal_l.lgasdrag != 0;
  if (static_cast<int64_t>(istartrec) + mpiint.maxnneighsentback > idim3)
    stop_line({"ERROR - istartrec + maxnneighsentback.GT.idim3"});
  // The forces on the copies go to their owners first (posted at once),
  // then the own particles' sums are taken from the copy holders in rank
  // order.
  static const int32_t one = 1;
  const int32_t inumberreturned = post_to_owners([&](int32_t owner, int32_t s, int32_t n) {
    net::post_contig(&one, 4, owner, tag_rhead);
    net::post_contig(dvxyzu.ptr(1, s), 32 * static_cast<int64_t>(n), owner, tag_rdv);
    net::post_contig(ener1.poten.ptr(s), 4 * static_cast<int64_t>(n), owner, tag_rpot);
    if (withdrag) {
      net::post_contig(planetesimalr4.dragtsnum.ptr(s), 4 * static_cast<int64_t>(n), owner, tag_rtsnum);
      net::post_contig(planetesimalr4.dragtsden.ptr(s), 4 * static_cast<int64_t>(n), owner, tag_rtsden);
    }
  });
  int source = -1;
  for (int32_t r = 1; r <= mpiint.nsendpeers; ++r) {
    source = net::next_copy_holder(source);
    if (net::probe_count(source, tag_rhead, 4, source) != 1)
      stop_line({"ERROR - return header not one integer"});
    int32_t head = 0;
    net::recv(&head, 1, 4, source, tag_rhead);
    int src = 0;
    const int64_t ireturned = net::probe_count(source, tag_rdv, 8, src);
    const int32_t n = mpiarri.nneighsentback(source);
    if (istartrec + ireturned / 4 > idim3)
      stop_line({"ERROR - istartrec+ireturned.GT.idim3 ", istartrec, ireturned, idim3});
    if (ireturned != 4 * static_cast<int64_t>(n))
      stop_line({"ERROR - ireturned.NE.4*nnsentback dvxyzu"});
    net::recv(dvxyzu.ptr(1, istartrec), ireturned, 8, source, tag_rdv);
    const int32_t* d = mpiarri.ineighsend.ptr(1, source);
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= n; ++i)
      for (int c = 1; c <= 4; ++c) dvxyzu(c, d[i - 1] + 1) += dvxyzu(c, istartrec + i - 1);
    if (static_cast<int64_t>(istartrec) + n > idim2)
      stop_line({"ERROR - istartrec+nneighsentback", "(iprocrec+1).GT.idim2 ", istartrec, n,
                 idim2});
    net::recv_exact(ener1.poten.ptr(istartrec), n, 4, source, tag_rpot,
                    {"ERROR - ireturned.NE.nnsendback poten"});
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= n; ++i) ener1.poten(d[i - 1] + 1) += ener1.poten(istartrec + i - 1);
    if (withdrag) {
      // The drag time-step sums of gas and solids near the border.
      FArray1<float>* sums[2] = {&planetesimalr4.dragtsnum, &planetesimalr4.dragtsden};
      const int32_t tags[2] = {tag_rtsnum, tag_rtsden};
      for (int q = 0; q < 2; ++q) {
        if (net::probe_count(source, tags[q], 4, src) != n)
          stop_line({"ERROR - ireturned.NE.nnsendback dragts"});
        FArray1<float>& a = *sums[q];
        net::recv(a.ptr(istartrec), n, 4, source, tags[q]);
#pragma omp parallel for schedule(runtime)
        for (int32_t i = 1; i <= n; ++i) a(d[i - 1] + 1) += a(istartrec + i - 1);
      }
    }
  }
  net::wait_posted();
  if (inumberreturned != mpiint.inumofreturns)
    stop_line({"ERROR - inumberreturned.NE.inumofreturns ", me});
}

void ptmass_ring(int32_t ntot, FArray2<double>& xyzmh) {
  const int32_t me = net::me(), np = net::np();
  const int32_t nown = ptmass.nptmass;
  int32_t displ[iptdim];
  for (int32_t k = 1; k <= nown; ++k) displ[k - 1] = ptmass.listpm(k) - 1;
  ptmass.nptmasslocal = nown;
  for (int32_t c = 1; c < np; ++c) {
    const int32_t dest = (me + c) % np, src = (me - c + np) % np;
    int from = 0;
    mpiu::Request rq = net::isend_contig(&nown, 4, dest, tag_ptn);
    if (net::probe_count(src, tag_ptn, 4, from) != 1)
      stop_line({"ERROR - nptmassrec not received (forcei)"});
    int32_t nptmassrec = 0;
    net::recv(&nptmassrec, 1, 4, src, tag_ptn);
    net::wait(rq);
    if (ptmass.nptmasslocal + nptmassrec > iptdim)
      stop_line({"ERROR iptdim not large enough for all sinks", ptmass.nptmasslocal, nptmassrec,
                 iptdim});
    const int64_t base =
        2 * static_cast<int64_t>(ntot) + mpiint.inumbertotal - nown + ptmass.nptmasslocal;
    if (base + nptmassrec > mmax2 - 3)
      stop_line({"ERROR mmax2 not large enough for all sinks", ptmass.nptmasslocal, nptmassrec,
                 nown, ntot, mmax2});
    rq = net::isend_list(xyzmh.ptr(1, 1), 40, displ, nown, dest, tag_ptx);
    const int64_t nrec = net::probe_count(src, tag_ptx, 40, from);
    if (nrec != nptmassrec) stop_line({"ERROR - inumber.NE.nptmassrec ", nrec, nptmassrec});
    net::recv(xyzmh.ptr(1, base + 3), nrec, 40, src, tag_ptx);
    net::wait(rq);
    for (int32_t k = 1; k <= nptmassrec; ++k)
      ptmass.listpm(ptmass.nptmasslocal + k) = static_cast<int32_t>(base + 2 + k);
    ptmass.nptmasslocal += nptmassrec;
  }
  if (ptmass.nptmasslocal != ptmass.nptmasstot)
    stop_line({"ERROR - nptmasslocal.NE.nptmasstot ", ptmass.nptmasslocal, ptmass.nptmasstot});
}

}  // namespace exch
