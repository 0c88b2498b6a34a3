// Tree revision: the topology of the last build stays; node centres, masses,
// radii, smoothing lengths and second moments are recomputed from their
// children after particles moved or were removed.
#include <omp.h>

#include <algorithm>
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

// The ancestor list of the partial revision, allocated on first use.
struct ClimbLists {
  int32_t* cur;
  ClimbLists() {
    cur = static_cast<int32_t*>(std::calloc(idim + 1, sizeof(int32_t)));
    if (!cur) std::abort();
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

  // Partial path: the ancestors of current and removed particles (few), each
  // listed once and recomputed level by level upwards, so that every node is
  // recomputed after all of its children whatever the thread timing.
  ClimbLists& cl = climb_lists();
  int32_t* const anc = cl.cur;
  int32_t nanc = 0;
  auto climb = [&](int32_t i) {
    for (int32_t par = datums.nodelink(3, i); par != 0 && !datums.nodemoved(par);
         par = datums.nodelink(3, par)) {
      if (nanc >= idim) tree_stop(6, {"ERROR - revtree ancestor list"});
      datums.nodemoved(par) = 1;
      anc[++nanc] = par;
    }
  };
  const double t0 = tree_clock();
  const int32_t nlstacc = acclist.nlstacc;
  if (nlstacc > 0) {
    for (int32_t k = 1; k <= nlstacc; ++k) {
      const int32_t i = acclist.listacc(k);
      if (i < 1 || i > npart) tree_stop(6, {"ERROR - revtree listacc", i, nlstacc, k});
      climb(i);
      if (phase.iphase(i) == -1) datums.imassintree(i) = 0;
    }
    perform.tperf(58) += tree_clock() - t0;
  }
  if (!(nlstacc > 0 || nlst > ptmass.nptmass)) {
    for (int32_t k = 1; k <= nanc; ++k) datums.nodemoved(anc[k]) = 0;
    return;
  }
  for (int32_t k = 1; k <= nlst; ++k) {
    const int32_t i = curlist.listcur(k);
    climb(i);
    datums.imassintree(i) = mass_counts(i, npart);
  }
  perform.tperf(59) += tree_clock() - t0;

  // A node's level is above those of its children.
  std::sort(anc + 1, anc + nanc + 1, [](int32_t a, int32_t b) {
    const int16_t la = datums.nodelevel(a), lb = datums.nodelevel(b);
    return la < lb || (la == lb && a < b);
  });
  for (int32_t k = 1; k <= nanc; ++k) {
    const int32_t n = anc[k];
    datums.nodemoved(n) = 0;
    recompute_node(n, p);
  }
  perform.tperf(56) += tree_clock() - t0;
}

void tree_refresh_h(FArray2<double>& positions) {
  double* const p = positions.data();
  if (parms.itreeroot == 0) return;
  WalkLayout& L = walk_layout();
  const bool layout = L.valid && L.src == p;
  for (int32_t lev = 1; lev <= parms.ntreelevel; ++lev) {
    const int32_t n0 = datums.levelstart(lev), n1 = datums.levelstart(lev + 1) - 1;
#pragma omp parallel for schedule(static) if (n1 - n0 + 1 >= 4096)
    for (int32_t n = n0; n <= n1; ++n) {
      const int32_t d = datums.nodelink(2, n);
      const int32_t s = datums.nodelink(1, d);
      const double hd = p[5 * static_cast<int64_t>(d - 1) + 4], hs = p[5 * static_cast<int64_t>(s - 1) + 4];
      const double h = hd > hs ? hd : hs;
      p[5 * static_cast<int64_t>(n - 1) + 4] = h;
      if (layout) L.w[L.pos[n]].h = h;
    }
  }
}
