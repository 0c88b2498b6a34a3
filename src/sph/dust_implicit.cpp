// Two-fluid dust drag of one derivative evaluation and its exchanges with the
// other processes (a solid particle's gas neighbours may belong to several
// processes): the normalisation sums of the copies back to the owners (tag
// 70), the complete values to the copies (tags 73 to 77), the drag of the
// copies back to the owners (tag 72) and the new velocities to the copies
// (tag 75).  Every exchange goes in turn order over the send lists and
// import blocks of the density iteration.
#include "sph/dust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/dumderivi.h"
#include "commons/dustimplicit.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/farray.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpiall.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/table.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/exchange_transport.h"
#include "sph/order.h"
#include "sph/sphphys.h"

namespace {

constexpr int32_t tag_rnorm = 70, tag_rdrag = 72, tag_dnorm = 73, tag_dsteps = 74,
                  tag_dfull = 75, tag_df1 = 76, tag_df2 = 77, tag_dvel = 75;

using exch::stop_line;

inline int32_t posentry(int32_t i, int32_t npart, int32_t ntot) {
  return i <= npart ? i : i + ntot + 2;
}

int32_t block_from(int32_t p) {
  for (int32_t k = 1; k <= mpiint.inumofreturns; ++k)
    if (mpiarri.iprocblock(k) == p) return k;
  return 0;
}

// Return of values of the copies (rec doubles per particle, from array base
// with stride rec) to the owners, added there into the particles of the send
// lists; `check` tests each received sum.  Returns the number of returns sent.
template <class Add>
int32_t return_to_owners(double* base, int rec, int tag, int32_t istartrec, Add add) {
  const int32_t me = exch::net::me(), np = exch::net::np();
  int32_t nsent = 0;
  for (int32_t iturn = 0; iturn < np; ++iturn) {
    if (iturn == me) {
      int source = -1;
      for (int32_t r = 1; r <= mpiint.nsendpeers; ++r) {
        source = exch::net::next_copy_holder(source);
        const int64_t ireturned = exch::net::probe_count(source, tag, 8 * rec, source);
        if (istartrec + ireturned > idim2)
          stop_line({"ERROR - istartrec+ireturned.GT.idim2 ", istartrec, ireturned});
        const int32_t n = mpiarri.nneighsentback(source);
        if (ireturned != n) stop_line({"ERROR - ireturned.NE.nnsentback dust ", ireturned, n});
        exch::net::recv(base + static_cast<int64_t>(rec) * (istartrec - 1), n, 8 * rec, source, tag);
        const int32_t* d = mpiarri.ineighsend.ptr(1, source);
#pragma omp parallel for schedule(runtime)
        for (int32_t m = 1; m <= n; ++m) add(d[m - 1] + 1, istartrec + m - 1);
      }
    } else {
      const int32_t k = block_from(iturn);
      if (k == 0) continue;
      ++nsent;
      exch::net::send_contig(base + static_cast<int64_t>(rec) * (mpiarri.istartblock(k) - 1),
                             8 * static_cast<int64_t>(rec) * mpiarri.inumblock(k), iturn, tag);
    }
  }
  return nsent;
}

// The impulse factor (m_i/m_j) S of every solid-gas pair of the current
// neighbour lists, by list position: the pair loop stores it, and the gas
// particles' shares are then added solid after solid in the order of the
// solids' identities, so that their sums depend neither on which thread
// reached a pair first nor on the order in which the entries were made.
// Reserved once (pages are committed as they are touched).
struct SolidOrder {
  int64_t key;
  int32_t e;
};
struct DragWork {
  FArray1<double> impulse{ncompactmax + 1};  // per list position
  SolidOrder* order = nullptr;                // the solid entries of one call
  DragWork() {
    order = static_cast<SolidOrder*>(std::calloc(static_cast<std::size_t>(idim2) + 1, sizeof(SolidOrder)));
    if (!order) fail("ERROR - cannot reserve the two-fluid drag sums");
  }
};
DragWork& dragwork() {
  static DragWork* w = new DragWork;
  return *w;
}

// Unit vector from gas particle j to the solid at position P (zero when
// they coincide); the same arithmetic in the pair loop and in the sums.
inline void pair_direction(const FArray2<double>& xyzmh, int32_t P, int32_t j, double dx[3], double& r2,
                           double rh[3]) {
  dx[0] = xyzmh(1, P) - xyzmh(1, j);
  dx[1] = xyzmh(2, P) - xyzmh(2, j);
  dx[2] = xyzmh(3, P) - xyzmh(3, j);
  r2 = dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2];
  const double r = std::sqrt(r2);
  rh[0] = rh[1] = rh[2] = 0.0;
  if (r > 0.0)
    for (int c = 0; c < 3; ++c) rh[c] = dx[c] / r;
}

}  // namespace

void dust_norm_rhog(int32_t kfirst, int32_t klast, int32_t npart, int32_t ntot,
                    const FArray2<double>& xyzmh) {
  const double ws2 = kerne.wsupport * kerne.wsupport, wnd = kerne.wnormdust;
#pragma omp parallel for schedule(runtime)
  for (int32_t e = kfirst; e <= klast; ++e) {
    const int32_t s = compact.compentry(3, e), nn = compact.compentry(1, e);
    const int32_t off = compact.compentry(2, e);
    if (phase.iphase(s) < 11 || nn == 0) {
      dustimplicit.dustnorm(s) = 0.0;
      continue;
    }
    const int32_t P = posentry(s, npart, ntot);
    double sum = 0.0;
    for (int32_t k = 1; k <= nn; ++k) {
      const int32_t j = compact.compneigh(off + k);
      if (phase.iphase(j) != 0) continue;
      if (dumderivi.dumrho(j) == 0.0f) stop_line({"ERROR - dumrho(j).EQ.0.0 ", j});
      const double dx = xyzmh(1, P) - xyzmh(1, j), dy = xyzmh(2, P) - xyzmh(2, j),
                   dz = xyzmh(3, P) - xyzmh(3, j);
      const double hj = xyzmh(5, j), q2 = (dx * dx + dy * dy + dz * dz) / (hj * hj);
      if (!(q2 < ws2)) continue;
      const double w = sph::kval(table.wtab, sph::klook(q2));
      sum += (xyzmh(4, j) / dumderivi.dumrho(j)) * wnd * q2 * w / (hj * hj * hj);
    }
    dustimplicit.dustnorm(s) = sum;
    if (sum > 1.5)
      stop_line({"ERROR -- dustnorm seems too big ", s, sum, static_cast<int32_t>(phase.iphase(s))});
  }
}

void dust_drag(int32_t kfirst, int32_t klast, int32_t npart, int32_t ntot,
               const FArray2<double>& xyzmh, const FArray2<double>& vxyzu, double dt) {
  const char e0 = cgas.encal.c[0];
  const double pi = physcon.pi;
  const double fv = (e0 == 'i' || e0 == 't') ? std::sqrt(8.0 / pi) : std::sqrt(8.0 / (pi * cgas.gamma));
  const double ws2 = kerne.wsupport * kerne.wsupport, wnd = kerne.wnormdust;
  DragWork& dw = dragwork();
  double* const impulse = dw.impulse.data();
#pragma omp parallel for schedule(runtime)
  for (int32_t e = kfirst; e <= klast; ++e) {
    const int32_t i = compact.compentry(3, e), nn = compact.compentry(1, e);
    const int32_t off = compact.compentry(2, e);
    const int phi = phase.iphase(i);
    if (phi < 11) continue;
    for (int32_t k = 1; k <= nn; ++k) impulse[off + k] = 0.0;
    if (dumderivi.dumrho(i) == 0.0f) stop_line({"ERROR - idumrho(ipart).EQ.0.0 ", i});
    const double dti = timei.isteps(i) * dt / timei.imax;
    const bool full = fullstep.isfullstep(i) != 0;
    const FArray2<double>& fi = full ? f2.f2vxyzu : f1.f1vxyzu;
    const double ai[3] = {fi(1, i), fi(2, i), fi(3, i)};
    const int32_t type = phi - 10;
    if (type > planetesimal_i.n_planetesimal_types) stop_line({"ERROR - iphase-10.GT.n_planetesimal_types"});
    const double srad = planetesimal.prad(type), rhos = planetesimal.prho(type);
    const int32_t P = posentry(i, npart, ntot);
    const double mi = xyzmh(4, P);
    double dv[3] = {0, 0, 0};
    for (int32_t k = 1; k <= nn; ++k) {
      const int32_t j = compact.compneigh(off + k);
      if (phase.iphase(j) != 0) continue;
      if (dumderivi.dumrho(j) == 0.0f) stop_line({"ERROR - dumrho(j).EQ.0.0 ", j});
      double dx[3], r2, rh[3];
      pair_direction(xyzmh, P, j, dx, r2, rh);
      double dvn = 0.0;
      for (int c = 0; c < 3; ++c) dvn += (vxyzu(c + 1, i) - vxyzu(c + 1, j)) * rh[c];
      const bool fullj = current.iscurrent(j) != 0 && fullstep.isfullstep(j) != 0;
      const FArray2<double>& fj = fullj ? f2.f2vxyzu : f1.f1vxyzu;
      double dan = 0.0;
      for (int c = 0; c < 3; ++c) dan += (ai[c] - fj(c + 1, j)) * rh[c];
      const double hj = xyzmh(5, j), q2 = r2 / (hj * hj);
      if (!(q2 < ws2)) continue;
      const double wd = wnd * q2 * sph::kval(table.wtab, sph::klook(q2)) / (hj * hj * hj);
      const double rhosum = static_cast<float>(dumderivi.dumrho(i) + dumderivi.dumrho(j));
      const double ts = dustphys::stopping_time(rhos, srad, eosq.vsound(j), fv, rhosum);
      if (!(ts > 0.0)) stop_line({"ERROR - ts.LE.0.0 ", ts, i});
      const double E = full ? std::exp(-dti / ts) : std::exp(-0.5 * dti / ts);
      const double norm = dustimplicit.dustnorm(i);
      if (norm == 0.0) stop_line({"ERROR - dustnorm(ipart).EQ.0.0 ", i, norm, nn, j, q2, wd});
      const double S = dustphys::pair_impulse(xyzmh(4, j), wd, norm, ts, dti, E, rhosum,
                                              dumderivi.dumrho(j), dvn, dan);
      const double mr = mi / xyzmh(4, j);
      for (int c = 0; c < 3; ++c) dv[c] -= S * rh[c];
      impulse[off + k] = mr * S;
    }
    for (int c = 0; c < 3; ++c) dustimplicit.dragxyzu(c + 1, i) += dv[c];
  }
  // The gas particles' shares, solid by solid in the order of their
  // identities: every gas particle adds the pairs it belongs to in the same
  // order on any number of threads.
  int32_t nsolid = 0;
  if (klast - kfirst + 1 > idim2) stop_line({"ERROR - too many entries for the drag sums ", klast - kfirst + 1, idim2});
  for (int32_t e = kfirst; e <= klast; ++e) {
    const int32_t i = compact.compentry(3, e);
    if (phase.iphase(i) >= 11) dw.order[nsolid++] = {sph::order_key(i, npart, ntot), e};
  }
  std::sort(dw.order, dw.order + nsolid, [](const SolidOrder& a, const SolidOrder& b) {
    return a.key < b.key || (a.key == b.key && compact.compentry(3, a.e) < compact.compentry(3, b.e));
  });
  for (int32_t q = 0; q < nsolid; ++q) {
    const int32_t e = dw.order[q].e, i = compact.compentry(3, e);
    const int32_t nn = compact.compentry(1, e), off = compact.compentry(2, e);
    const int32_t P = posentry(i, npart, ntot);
    for (int32_t k = 1; k <= nn; ++k) {
      const double ms = impulse[off + k];
      if (ms == 0.0) continue;
      const int32_t j = compact.compneigh(off + k);
      double dx[3], r2, rh[3];
      pair_direction(xyzmh, P, j, dx, r2, rh);
      for (int c = 0; c < 3; ++c) dustimplicit.dragxyzu(c + 1, j) += ms * rh[c];
    }
  }
}

namespace {

// D1: complete normalisations, steps and earlier accelerations to the copies.
void norms_to_copies(int32_t ntot, int32_t ntotal, int32_t nret1) {
  const int32_t me = exch::net::me();
  // Element sizes of the step length and full-step flag of a slot.
  constexpr int szsteps = sizeof(*timei.isteps.data()), szfull = sizeof(*fullstep.isfullstep.data());
  int32_t nrecv = 0;
  const int32_t nblk = exch::net::to_copies_in_turn(
      [&](int32_t p, int32_t ns, const int32_t* d) {
        exch::net::send_list(dustimplicit.dustnorm.ptr(1), 8, d, ns, p, tag_dnorm);
        if (ns == 0) return;
        exch::net::send_list(timei.isteps.ptr(1), szsteps, d, ns, p, tag_dsteps);
        exch::net::send_list(fullstep.isfullstep.ptr(1), szfull, d, ns, p, tag_dfull);
        exch::net::send_list(f1.f1vxyzu.ptr(1, 1), 32, d, ns, p, tag_df1);
        exch::net::send_list(f2.f2vxyzu.ptr(1, 1), 32, d, ns, p, tag_df2);
      },
      [&](int32_t iturn, int32_t nblk) {
        const int32_t is = ntot + 1 + nrecv;
        int src = 0;
        const int64_t inumber64 = exch::net::probe_count(iturn, tag_dnorm, 8, src);
        if (is + inumber64 > idim2) stop_line({"ERROR - istart+inumber.GT.idim2"});
        const int32_t inumber = static_cast<int32_t>(inumber64);
        exch::net::recv(dustimplicit.dustnorm.ptr(is), inumber, 8, iturn, tag_dnorm);
        for (int32_t s = is; s < is + inumber; ++s)
          if (dustimplicit.dustnorm(s) > 0.0 && phase.iphase(s) < 11)
            stop_line({"ERROR - xxx ", s, dustimplicit.dustnorm(s),
                       static_cast<int32_t>(phase.iphase(s))});
        if (inumber > 0) {
          exch::net::recv_exact(timei.isteps.ptr(is), inumber, szsteps, iturn, tag_dsteps,
                                {"ERROR - icheck.NE.inumber s1 ", me});
          exch::net::recv_exact(fullstep.isfullstep.ptr(is), inumber, szfull, iturn, tag_dfull,
                                {"ERROR - icheck.NE.inumber s2 ", me});
          exch::net::recv_exact(f1.f1vxyzu.ptr(1, is), inumber, 32, iturn, tag_df1,
                                {"ERROR - icheck.NE.inumber s3 ", me});
          exch::net::recv_exact(f2.f2vxyzu.ptr(1, is), inumber, 32, iturn, tag_df2,
                                {"ERROR - icheck.NE.inumber s4 ", me});
        }
        nrecv += inumber;
      });
  if (nrecv != ntotal) stop_line({"ERROR - inumbertotal_2.NE.inumbertotal "});
  if (nblk != nret1)
    stop_line({"ERROR1 - inumberreturned_2.NE.inumberreturned ", me, nblk, nret1,
               mpiint.inumofreturns});
}

// The drag of the own solids (on own gas), then that of the copies.  The
// ghosts, neighbours but never entries, start from zero too: in a periodic
// box their share goes to their real particles below.
void drag_of_entries(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                     int32_t istart, int32_t iend, int32_t e0, int32_t e1) {
  for (int32_t e = 1; e <= compact.ncompact; ++e) {
    const int32_t s = compact.compentry(3, e);
    for (int c = 1; c <= 4; ++c) dustimplicit.dragxyzu(c, s) = 0.0;
  }
  for (int32_t g = npart + 1; g <= ntot; ++g)
    for (int c = 1; c <= 4; ++c) dustimplicit.dragxyzu(c, g) = 0.0;
  dust_drag(istart, iend, npart, ntot, xyzmh, vxyzu, dt);
  for (int32_t e = e0; e <= e1; ++e) {
    const int32_t s = compact.compentry(3, e);
    for (int c = 1; c <= 4; ++c) dustimplicit.dragxyzu(c, s) = 0.0;
  }
  dust_drag(e0, e1, npart, ntot, xyzmh, vxyzu, dt);
}

// D2: the new velocities to the copies.
void velocities_to_copies(int32_t ntot, int32_t ntotal, FArray2<double>& vxyzu) {
  const int32_t me = exch::net::me();
  int32_t nrecv = 0;
  int32_t counts[nummaxproc] = {};
  const int32_t nblk = exch::net::to_copies_in_turn(
      [&](int32_t p, int32_t ns, const int32_t* d) {
        exch::net::send_list(vxyzu.ptr(1, 1), 32, d, ns, p, tag_dvel);
      },
      [&](int32_t iturn, int32_t nblk) {
        const int32_t is = ntot + 1 + nrecv;
        int src = 0;
        const int64_t n = exch::net::probe_count(iturn, tag_dvel, 32, src);
        if (is + n > idim2) stop_line({"ERROR - istart+inumber.GT.idim2 ", is, n});
        exch::net::recv(vxyzu.ptr(1, is), n, 32, iturn, tag_dvel);
        nrecv += static_cast<int32_t>(n);
        counts[nblk - 1] = static_cast<int32_t>(n);
      });
  if (nrecv != ntotal) {
    std::vector<fio::FItem> items{"ERROR - inumbertotal_2.NE.inumbertotal ", me, nrecv, ntotal, idim};
    for (int32_t b = 0; b < nblk; ++b) items.emplace_back(counts[b]);
    fio::write_free(6, items);
    abort_job(1);
  }
  if (nblk != mpiint.inumofreturns)
    stop_line({"ERROR1 - inumberreturned_2.NE.inumofreturns ", me, nblk, mpiint.inumofreturns});
}

}  // namespace

void dust_implicit(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                   FArray2<double>& vxyzu, int32_t istart, int32_t iend, int32_t itime) {
  (void)itime;
  const bool dbg = std::string_view(debug.debugmode.c, 3) == "all";
  if (dbg) fio::write_free(logun.iuprint, {"entry subroutine dust_implicit"});
  const int32_t me = exch::net::me();
  const int32_t ntotal = mpiint.inumbertotal;
  const int32_t e0 = compact.ncompactlocal + 1, e1 = compact.ncompactlocal + ntotal;

  // Normalisation: own entries, then this process's partial sums of the copies.
  dust_norm_rhog(istart, iend, npart, ntot, xyzmh);
  dust_norm_rhog(e0, e1, npart, ntot, xyzmh);

  // R1: the partial normalisations of the copies back to their owners.
  const int32_t istartrec = ntot + ntotal + 1;
  if (static_cast<int64_t>(istartrec) + mpiint.maxnneighsentback > idim2)
    stop_line({"ERROR - istartrec + maxnneighsentback.GT.2*idim"});
  const int32_t nret1 = return_to_owners(
      dustimplicit.dustnorm.ptr(1), 1, tag_rnorm, istartrec, [](int32_t s, int32_t r) {
        const double old = dustimplicit.dustnorm(s), add = dustimplicit.dustnorm(r);
        dustimplicit.dustnorm(s) = old + add;
        if (dustimplicit.dustnorm(s) > 0.0 && phase.iphase(s) < 11)
          stop_line({"ERROR - non-dust has non-zero", " dustnorm ", s, r, old, add});
      });
  if (nret1 != mpiint.inumofreturns)
    stop_line({"ERROR2 - inumberreturned.NE.inumofreturns ", me, nret1, mpiint.inumofreturns});

  norms_to_copies(ntot, ntotal, nret1);

  drag_of_entries(dt, npart, ntot, xyzmh, vxyzu, istart, iend, e0, e1);

  // R2: the drag of the copies back to their owners.
  const int32_t nret2 = return_to_owners(dustimplicit.dragxyzu.ptr(1, 1), 4, tag_rdrag, istartrec,
                                         [](int32_t s, int32_t r) {
                                           for (int c = 1; c <= 4; ++c)
                                             dustimplicit.dragxyzu(c, s) += dustimplicit.dragxyzu(c, r);
                                         });
  if (nret2 != mpiint.inumofreturns)
    stop_line({"ERROR2 - inumberreturned.NE.inumofreturns ", me, nret2, mpiint.inumofreturns});

  // A periodic image is the particle itself across the box: the drag that a
  // solid gave a gas ghost belongs to the ghost's real particle, so that the
  // pair exchanges momentum across the seams as it does inside the box (the
  // images of the solids are no entries, so each pair counts once).  Mirror
  // and edge ghosts stand for the boundary, which takes their share.
  if (typef.ibound == 11) {
    const int32_t gend = std::min(ntot, idim);
    for (int32_t g = npart + 1; g <= gend; ++g) {
      if (phase.iphase(g) != 0) continue;
      const int32_t r = ghost.ireal(g);
      for (int c = 1; c <= 3; ++c) dustimplicit.dragxyzu(c, r) += dustimplicit.dragxyzu(c, g);
    }
  }

  // Apply to the own listed particles.
#pragma omp parallel for schedule(runtime)
  for (int32_t e = istart; e <= iend; ++e) {
    const int32_t s = compact.compentry(3, e);
    for (int c = 1; c <= 4; ++c) vxyzu(c, s) += dustimplicit.dragxyzu(c, s);
  }

  // The periodic images move with their particles: the pair forces that
  // follow in this evaluation see across the seams the velocities they see
  // inside the box.
  if (typef.ibound == 11) {
    const int32_t gend = std::min(ntot, idim);
#pragma omp parallel for schedule(runtime)
    for (int32_t g = npart + 1; g <= gend; ++g) {
      const int32_t r = ghost.ireal(g);
      if (current.iscurrent(r) == 0) continue;
      for (int c = 1; c <= 3; ++c) vxyzu(c, g) += dustimplicit.dragxyzu(c, r);
    }
  }

  velocities_to_copies(ntot, ntotal, vxyzu);
  if (dbg) fio::write_free(logun.iuprint, {"exit subroutine dust implicit"});
}
