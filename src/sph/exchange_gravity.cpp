// The gravity exchange after agreement through locally essential trees (see
// exchange_gravity.h and tree/essential.h).
#include "sph/exchange_gravity.h"

#include <omp.h>

#include <algorithm>

#include "commons/btree.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/phase.h"
#include "commons/typef.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sph/exchange_transport.h"
#include "tree/essential.h"
#include "tree/tree.h"

namespace exch {

namespace {

constexpr int tag_etree = 17;
// Particles of a group walking a remote tree together.
constexpr int32_t kRemoteGroupMax = kTreeWalkGroupMax;

// Work storage, made on first use: the trees sent and received, the
// room of about two records of every slot of a process.
constexpr int64_t kTreeBytes = 128 * static_cast<int64_t>(idim2);

struct EssentialWork {
  char* sendbuf = reinterpret_cast<char*>(new double[kTreeBytes / 8]);
  char* recvbuf = reinterpret_cast<char*>(new double[kTreeBytes / 8]);
  double all[8 * nummaxproc] = {};
  int64_t soff[nummaxproc + 1] = {}, roff[nummaxproc + 1] = {};
  int32_t scount[nummaxproc] = {}, rcount[nummaxproc] = {};
  mpiu::Request rin[nummaxproc], rout[nummaxproc];
  int32_t* owngroups = new int32_t[static_cast<std::size_t>(idim) + 2];  // groups of the own walks
  bool said = false;
};
EssentialWork& ework() {
  static EssentialWork* w = new EssentialWork;
  return *w;
}

thread_local int32_t* tneigh = nullptr;
int32_t* thread_neigh() {
  if (!tneigh) tneigh = farray_detail::zalloc<int32_t>(static_cast<std::size_t>(idim) + 1);
  return tneigh;
}

int fall_back(EssentialWork& w, const char* why) {
  if (!w.said && mpi.iproc == 0) fio::write_free(logun.iuprint, {"gravity exchange:", why});
  w.said = true;
  return -1;
}

}  // namespace

int exchange_essential_gravity(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                               const int32_t* displs, int32_t n, GroupGravity own) {
  EssentialWork& w = ework();
  const int32_t me = net::me(), np = net::np();
  // This process's box and largest h, and whether its walks are the ones the
  // trees repeat.
  double mine[8] = {0, 0, 0, 0, 0, 0, -1.0, 0};
  for (int32_t j = 0; j < n; ++j) {
    const double* r = xyzmh.ptr(1, displs[j] + 1);
    if (j == 0) {
      mine[0] = mine[1] = r[0];
      mine[2] = mine[3] = r[1];
      mine[4] = mine[5] = r[2];
      mine[6] = r[4];
    }
    mine[0] = std::min(mine[0], r[0]);
    mine[1] = std::max(mine[1], r[0]);
    mine[2] = std::min(mine[2], r[1]);
    mine[3] = std::max(mine[3], r[1]);
    mine[4] = std::min(mine[4], r[2]);
    mine[5] = std::max(mine[5], r[2]);
    mine[6] = std::max(mine[6], r[4]);
  }
  mine[7] = essential_walk_ready(xyzmh.data()) ? 1.0 : 0.0;
  net::allgather(mine, 8, w.all);
  for (int32_t p = 0; p < np; ++p)
    if (w.all[8 * p + 7] == 0.0) return fall_back(w, " the walks do not sum as they go; particles sent");

  const int64_t room = gravity_essential_room >= 0 ? std::min(gravity_essential_room, kTreeBytes) : kTreeBytes;
  // The trees for the peers iproc + k, one after another in the send buffer.
  bool fits = static_cast<int64_t>(ntot) + n < idim3;
  for (int32_t p = 0; p < np; ++p) w.scount[p] = 0;
  w.soff[0] = 0;
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np;
    int64_t b = -1;
    if (fits)
      b = essential_pack(w.all + 8 * dest, btree.treeacc, xyzmh.data(), w.sendbuf + w.soff[k - 1],
                         room - w.soff[k - 1]);
    if (b < 0) fits = false;
    w.soff[k] = w.soff[k - 1] + std::max<int64_t>(b, 0);
    w.scount[dest] = b < 0 ? -1 : static_cast<int32_t>(b / 8);
  }
  net::alltoall(w.scount, w.rcount);
  w.roff[0] = 0;
  for (int32_t k = 1; k < np; ++k) {
    const int32_t source = (me - k + np) % np;
    if (w.rcount[source] < 0) fits = false;
    w.roff[k] = w.roff[k - 1] + 8 * static_cast<int64_t>(std::max(w.rcount[source], 0));
  }
  if (w.roff[np - 1] > room) fits = false;
  if (mpiu::min_all(fits ? 1 : 0) == 0)
    return fall_back(w, " the locally essential trees do not fit their work storage (or would carry a planet);"
                        " particles sent");

  for (int32_t k = 1; k < np; ++k) {
    gravity_essential_entries += essential_entries(w.sendbuf + w.soff[k - 1]);
    gravity_essential_bytes += w.soff[k] - w.soff[k - 1];
  }
  for (int32_t k = 1; k < np; ++k) {
    const int32_t dest = (me + k) % np, source = (me - k + np) % np;
    w.rin[k - 1] = net::irecv(w.recvbuf + w.roff[k - 1], w.rcount[source], 8, source, tag_etree);
    w.rout[k - 1] = net::isend_contig(w.sendbuf + w.soff[k - 1], w.soff[k] - w.soff[k - 1], dest, tag_etree);
  }
  // The own particles while the trees travel, in the groups of the own
  // walk (particles that share a small subtree of the own tree).
  if (own) {
    const int32_t ng = tree_walk_groups(displs, n, w.owngroups);
#pragma omp parallel for schedule(runtime)
    for (int32_t k = 0; k < ng; ++k)
      own(displs + w.owngroups[k], w.owngroups[k + 1] - w.owngroups[k], npart, ntot, xyzmh, dvxyzu);
  }
  // Each peer's tree in the order in which the exchange of particles adds
  // the peers' answers, peer iproc + 1 first: the tree of source iproc - k is
  // that of peer iproc + (np - k), so the trees are taken from ring step
  // np - 1 down to 1.  Each adds its partial sums to a running sum of every
  // own particle j, in column ntot + j, as the answers were added: one
  // column whatever the number of processes.
  // A remote tree is walked from its root by every particle, so its groups
  // need not share a subtree of the own tree: runs of consecutive own
  // particles (the own walk order, so neighbours in space) fill every lane.
  const int32_t nremote = (n + kRemoteGroupMax - 1) / kRemoteGroupMax;
  const bool selfgrav = typef.iselfgrav != 0;
  const double treeacc = btree.treeacc;
#pragma omp parallel for schedule(static)
  for (int32_t j = 1; j <= n; ++j)
    for (int c = 1; c <= 4; ++c) dvxyzu(c, ntot + j) = 0.0;
  for (int32_t k = np - 1; k >= 1; --k) {
    net::wait(w.rin[k - 1]);
    RemoteEssential re;
    const char* buf = w.recvbuf + w.roff[k - 1];
    if (!essential_unpack(buf, w.roff[k] - w.roff[k - 1], re))
      stop_line({me, ": ERROR - essential tree exceeds its storage"});
#pragma omp parallel for schedule(runtime)
    for (int32_t gi = 0; gi < nremote; ++gi) {
      const int32_t j0 = gi * kRemoteGroupMax, m = std::min(kRemoteGroupMax, n - j0);
      double xyzh[4 * kRemoteGroupMax], sums[4 * kRemoteGroupMax];
      int8_t ph[kRemoteGroupMax];
      bool grouped = false;
      if (selfgrav && m <= kRemoteGroupMax) {
        for (int32_t u = 0; u < m; ++u) {
          const int32_t i = displs[j0 + u] + 1;
          const double* ri = xyzmh.ptr(1, i);
          xyzh[4 * u] = ri[0];
          xyzh[4 * u + 1] = ri[1];
          xyzh[4 * u + 2] = ri[2];
          xyzh[4 * u + 3] = ri[4];
          ph[u] = phase.iphase(i);
        }
        grouped = treef_remote_group(re.tree, m, xyzh, ph, treeacc, sums);
      }
      for (int32_t u = 0; u < m; ++u) {
        const int32_t j = j0 + u + 1;
        const int32_t i = displs[j - 1] + 1;
        const double* ri = xyzmh.ptr(1, i);
        double g[4] = {0.0, 0.0, 0.0, 0.0};
        if (selfgrav) {
          double ax, ay, az, pot;
          if (grouped) {
            ax = sums[4 * u];
            ay = sums[4 * u + 1];
            az = sums[4 * u + 2];
            pot = sums[4 * u + 3];
          } else {
            treef_remote(re.tree, ri[0], ri[1], ri[2], ri[4], phase.iphase(i), treeacc, thread_neigh(), ax, ay,
                         az, pot);
          }
          g[0] += ax;
          g[1] += ay;
          g[2] += az;
          g[3] += pot;
        }
        essential_point_masses(re, ri, g);
        for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ntot + j) += g[c];
      }
    }
  }
  // The running sums added to the own particles' gravity as the exchange of
  // particles adds its answers.
#pragma omp parallel for schedule(runtime)
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t i = displs[j - 1] + 1;
    if (own)
      for (int c = 1; c <= 4; ++c) dvxyzu(c, i) = dvxyzu(c, ntot + j) + dvxyzu(c, i);
    else
      for (int c = 1; c <= 4; ++c) dvxyzu(c, i) += dvxyzu(c, ntot + j);
  }
  for (int32_t k = 1; k < np; ++k) net::wait(w.rout[k - 1]);
  ++gravity_essential_used;
  return own ? 1 : 0;
}

}  // namespace exch
