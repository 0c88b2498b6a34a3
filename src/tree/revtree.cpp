// Tree revision: the topology of the last build stays; node centres, masses,
// radii, smoothing lengths and second moments are recomputed from their
// children after particles moved or were removed.
#include <omp.h>

#include <cmath>
#include <cstdlib>

#include "commons/acclist.h"
#include "commons/curlist.h"
#include "commons/locks.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/treecom_P.h"
#include "tree/nodemerge.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/walklayout.h"

namespace {

// The two node lists of the generation climb, allocated on first use.
struct ClimbLists {
  int32_t* cur;
  int32_t* next;
  ClimbLists() {
    cur = static_cast<int32_t*>(std::calloc(idim + 1, sizeof(int32_t)));
    next = static_cast<int32_t*>(std::calloc(idim + 1, sizeof(int32_t)));
    if (!cur || !next) std::abort();
  }
};

ClimbLists& climb_lists() {
  static ClimbLists l;
  return l;
}

// Recomputes node n from its two children (the heavier child is the origin
// of the centre formula; 1e-20 keeps the radius of coincident children
// positive).
inline void recompute_node(int32_t n, double* p) {
  const int32_t ntreepart = parms.ntreepart;
  const int32_t d = datums.nodelink(2, n);
  const int32_t s = datums.nodelink(1, d);
  const double* rd = p + 5 * static_cast<int64_t>(d - 1);
  const double* rs = p + 5 * static_cast<int64_t>(s - 1);
  double* rn = p + 5 * static_cast<int64_t>(n - 1);
  const PairWeights w = pair_weights(tree_mass(d, rd, ntreepart), tree_mass(s, rs, ntreepart));
  const double M = w.M, fd = w.fa, fs = w.fb;
  const double dx = rs[0] - rd[0], dy = rs[1] - rd[1], dz = rs[2] - rd[2];
  rn[3] = M;
  if (fd <= fs) {
    rn[0] = rs[0] - fd * dx;
    rn[1] = rs[1] - fd * dy;
    rn[2] = rs[2] - fd * dz;
  } else {
    rn[0] = rd[0] + fs * dx;
    rn[1] = rd[1] + fs * dy;
    rn[2] = rd[2] + fs * dz;
  }
  const double dd = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-20;
  const double radd = static_cast<double>(datums.nodedata(1, d)) + fs * dd;
  const double rads = static_cast<double>(datums.nodedata(1, s)) + fd * dd;
  const float radius = static_cast<float>(radd > rads ? radd : rads);
  datums.nodedata(1, n) = radius;
  rn[4] = rd[4] > rs[4] ? rd[4] : rs[4];
  merge_moments(datums.nodedata.ptr(1, n), M * fd * fs, dx, dy, dz, d, datums.nodedata.ptr(1, d), s,
                datums.nodedata.ptr(1, s), ntreepart);
  walk_layout_node(walk_layout(), n, p, radius);
}

inline int8_t mass_counts(int32_t i, int32_t npart) {
  const int8_t ph = phase.iphase(i);
  return (i > npart || ph == -1 || (ph >= 1 && ph <= 9)) ? 0 : 1;
}

// Lists node p for the next recomputation once (under the tree lock).
inline void list_once(int32_t p, int32_t* list, int32_t& n) {
  omp_set_lock(&locks.locktree);
  if (!datums.nodemoved(p)) {
    datums.nodemoved(p) = 1;
    list[++n] = p;
  }
  omp_unset_lock(&locks.locktree);
}

}  // namespace

void revtree(int32_t ntot, int32_t npart, FArray2<double>& positions) {
  double* const p = positions.data();
  parms.ntreepart = ntot;
  // The walk-order copy follows the position array it was made from.
  if (walk_layout().src != p) walk_layout().valid = false;
  const int32_t nlst = curlist.nlst;

  if (nlst > parms.ntreepart / 10000) {
    // Full path: every level in order, each node after its children.
    const double t0 = tree_clock();
    const int32_t nlisttree = parms.nlisttree;
#pragma omp parallel for schedule(static)
    for (int32_t k = 1; k <= nlisttree; ++k) {
      const int32_t i = datums.listtree(k);
      datums.imassintree(i) = mass_counts(i, npart);
    }
    for (int32_t L = 1; L <= parms.ntreelevel; ++L) {
      const int32_t n0 = datums.levelstart(L), n1 = datums.levelstart(L + 1) - 1;
#pragma omp parallel for schedule(static) if (n1 - n0 + 1 >= 17)
      for (int32_t n = n0; n <= n1; ++n) recompute_node(n, p);
    }
    perform.tperf(55) += tree_clock() - t0;
    return;
  }

  // Partial path: the ancestors of current and removed particles, generation
  // by generation.
  ClimbLists& cl = climb_lists();
  int32_t* cur = cl.cur;
  int32_t* next = cl.next;
  int32_t ncur = 0;
  const double t0 = tree_clock();
  const int32_t nlstacc = acclist.nlstacc;
  if (nlstacc > 0) {
#pragma omp parallel for schedule(static)
    for (int32_t k = 1; k <= nlstacc; ++k) {
      const int32_t i = acclist.listacc(k);
      if (i < 1 || i > npart) tree_stop(6, {"ERROR - revtree listacc", i, nlstacc, k});
      const int32_t par = datums.nodelink(3, i);
      if (par != 0) list_once(par, cur, ncur);
      if (phase.iphase(i) == -1) datums.imassintree(i) = 0;
    }
    perform.tperf(58) += tree_clock() - t0;
  }
  if (!(nlstacc > 0 || nlst > ptmass.nptmass)) return;
#pragma omp parallel for schedule(static)
  for (int32_t k = 1; k <= nlst; ++k) {
    const int32_t i = curlist.listcur(k);
    const int32_t par = datums.nodelink(3, i);
    if (par != 0) list_once(par, cur, ncur);
    datums.imassintree(i) = mass_counts(i, npart);
  }
  perform.tperf(59) += tree_clock() - t0;

  while (ncur > 0) {
    int32_t nnext = 0;
#pragma omp parallel for schedule(static)
    for (int32_t k = 1; k <= ncur; ++k) {
      const int32_t n = cur[k];
      omp_set_lock(&locks.locktree);
      datums.nodemoved(n) = 0;
      omp_unset_lock(&locks.locktree);
      recompute_node(n, p);
      const int32_t par = datums.nodelink(3, n);
      if (par != 0) list_once(par, next, nnext);
    }
#pragma omp parallel for schedule(static)
    for (int32_t k = 1; k <= nnext; ++k) cur[k] = next[k];
    ncur = nnext;
  }
  perform.tperf(56) += tree_clock() - t0;
}
