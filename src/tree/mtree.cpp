// Tree build by mutual-nearest-neighbour pairing.
//
// Level by level, every live node (at the first level every particle) finds
// its exact nearest live node on a grid of equal-count slabs; every pair of
// nodes that are each other's nearest neighbour becomes a new node, and the
// unpaired nodes are carried up.  New nodes are made at provisional indices
// (node counter + list position) without locks and then renumbered in one
// pass.
//
// The tree depends on the positions and the particle identities alone, not on
// the order of the slots: every entry carries an order key (a particle's
// identity, a node the smallest key of its members); equally near nodes are
// told apart by their keys, and the member with the smaller key becomes the
// first daughter.  So the walks, and every sum taken in walk order, are the
// same whichever slot a particle occupies.
#include <omp.h>
#include <parallel/algorithm>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "commons/ghost.h"
#include "commons/logun.h"
#include "commons/phase.h"
#include "commons/sort.h"
#include "commons/treecom_P.h"
#include "commons/unique.h"
#include "base/error.h"
#include "tree/indexsort.h"
#include "tree/nodemerge.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/walklayout.h"

namespace {

constexpr int kMaxSlabs = 330;
constexpr int32_t kParallelSortMin = 50000;
// Loops over fewer nodes than this run on one thread: the levels near the
// root are small, and a parallel region costs more than their work (much
// more on a loaded machine, where a barrier waits for threads that lost
// their processor).
constexpr int32_t kParallelMin = 4096;

struct KeyPos {
  double key;
  int64_t order;  // order key of the node: breaks ties of the coordinate
  int32_t k;
  // A total order: coordinate, then order key, then list position (entries
  // without identities).
  bool operator<(const KeyPos& o) const {
    if (key != o.key) return key < o.key;
    if (order != o.order) return order < o.order;
    return k < o.k;
  }
};

// Work arrays of the build, allocated on the first build and kept.
struct BuildWork {
  int8_t* pairflag = nullptr;  // per nodelist position: first member of a pair
  double* cellbound = nullptr; // (3, 330): boundary between slab j and j+1 per axis
  KeyPos* keys = nullptr;      // keys of the coordinate sorts (three thirds: one per axis)
  double* xyz = nullptr;       // coordinates of each nodelist position, contiguous
  int64_t* key = nullptr;      // order key of each tree entry
  BuildWork() {
    key = static_cast<int64_t*>(std::calloc(ntreemax + 1, sizeof(int64_t)));
    if (!key) std::abort();
    keys = static_cast<KeyPos*>(std::calloc(3 * (static_cast<size_t>(idim) + 1), sizeof(KeyPos)));
    xyz = static_cast<double*>(std::calloc(3 * (static_cast<size_t>(idim) + 1), sizeof(double)));
    if (!keys || !xyz) std::abort();
    pairflag = static_cast<int8_t*>(std::calloc(ntreemax + 1, 1));
    cellbound = static_cast<double*>(std::calloc(3 * kMaxSlabs, sizeof(double)));
    if (!pairflag || !cellbound) std::abort();
  }
};

BuildWork& work() {
  static BuildWork w;
  return w;
}

inline bool is_ptmass(int8_t ph) { return ph >= 1 && ph <= 9; }

// Whether the search for a nearest node must look across a cell face at
// distance dist when the nearest found so far is at squared distance d2min.
// A face exactly at that distance can hide an equally near node with a smaller
// key, so it is crossed too; but not for coincident nodes (d2min = 0), whose
// faces at distance 0 would otherwise be crossed again and again.
inline bool reaches(double dist, double d2min) {
  const double d2 = dist * dist;
  return d2 < d2min || (d2min > 0.0 && d2 == d2min);
}

// Order key of particle slot i: twice its identity, a ghost that of its real
// particle plus one.
inline int64_t leaf_key(int32_t i, int32_t npart) {
  if (i <= npart) return 2 * unique.iunique(sort.idumpslot(i));
  return 2 * unique.iunique(sort.idumpslot(ghost.ireal(i))) + 1;
}

// Number of slabs per axis: the integer part of nlist^(1/3) taken in double
// precision (so an exact cube of 64 or more gives one less than its root).
inline int32_t grid_cells(int32_t nlist) {
  return static_cast<int32_t>(std::pow(static_cast<double>(nlist), 1.0 / 3.0));
}

[[noreturn]] void infinite_loop_report(int32_t nlist, const double* p, const int32_t* nodelist) {
  fio::write(logun.iuprint, "(' MTREE IS IN AN INFINITE LOOP ',I8)", {nlist});
  for (int32_t k = 1; k <= nlist; ++k) {
    const double* e = p + 5 * static_cast<int64_t>(nodelist[k] - 1);
    fio::write(logun.iuprint, "(I8,3F12.7)", {nodelist[k], e[0], e[1], e[2]});
  }
  fio::flush_all();
  abort_job(1);
}

// Order of nodelist positions 1..nlist by coordinate a, equal coordinates by
// the nodes' order keys: a function of the positions and identities alone, so
// that the grid (and the cost of the nearest-node search) does not depend on
// the slots the particles occupy.  Large lists are sorted in parallel.
// Returns false (order not written) when a coordinate is not a number.
bool coordinate_order(int32_t nlist, const int32_t* nodelist, const double* p, int a, const int64_t* key,
                      int32_t* ord, KeyPos* keys) {
  bool bad = false;
#pragma omp parallel for schedule(static) reduction(|| : bad) if (nlist > kParallelMin)
  for (int32_t k = 1; k <= nlist; ++k) {
    const double v = p[5 * static_cast<int64_t>(nodelist[k] - 1) + a];
    keys[k - 1] = {v, key[nodelist[k]], k};
    if (v != v) bad = true;
  }
  if (bad) return false;
  if (nlist >= kParallelSortMin && omp_get_max_threads() >= 4)
    __gnu_parallel::sort(keys, keys + nlist);
  else
    std::sort(keys, keys + nlist);
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
  for (int32_t k = 1; k <= nlist; ++k) ord[k] = keys[k - 1].k;
  return true;
}

}  // namespace

void mtree(int32_t ntot, int32_t npart, FArray2<double>& positions) {
  BuildWork& w = work();
  double* const p = positions.data();  // entry e, component c at p[5*(e-1)+c-1]
  auto P = [p](int32_t e) { return p + 5 * static_cast<int64_t>(e - 1); };
  int32_t* const sib = datums.nodelink.data();  // nodelink(c, n) at [3*(n-1)+c-1]
  auto link = [sib](int c, int32_t n) -> int32_t& { return sib[3 * static_cast<int64_t>(n - 1) + c - 1]; };
  float* const nd = datums.nodedata.data();
  auto ndat = [nd](int32_t n) { return nd + 7 * static_cast<int64_t>(n - 1); };
  int32_t* const nodelist = datums.nodelist.data() - 1;  // 1-based views
  int32_t* const nearnode = datums.nearnode.data() - 1;
  int32_t* const nodecell = datums.nodecell.data() - 1;
  int32_t* const gridhead = datums.gridhead.data() - 1;
  int32_t* const isort[3] = {datums.isortx.data() - 1, datums.isorty.data() - 1, datums.isortz.data() - 1};
  int32_t* const nextin = isort[0];  // the x order is reused as the cell-list link
  int8_t* const pairflag = w.pairflag;
  double* const cellbound = w.cellbound;  // (a, j) at [3*(j-1)+a-1]
  const int8_t* const iphase = phase.iphase.data() - 1;
  int64_t* const key = w.key;

  // The particle-indexed arrays of the tree (the slot list, the coordinate
  // orders, the in-tree masses) hold idim slots.
  if (ntot > idim) tree_stop(logun.iuprint, {"ERROR - ntot.GT.idim in mtree", ntot, idim});

  // Preparation.
  parms.ntreepart = ntot;
  int32_t nl = 0;
  for (int32_t i = 1; i <= ntot; ++i) {
    if (iphase[i] >= 0) {
      datums.listtree(++nl) = i;
    } else {
      link(1, i) = 0;  // not in the tree: no links that a climb could follow
      link(2, i) = 0;
      link(3, i) = 0;
    }
  }
  parms.nlisttree = nl;
  parms.ntreelevel = 0;
  int32_t nlist = nl;
  int32_t nodecounter = ntot;
  int32_t nlistprev = 0;

  if (nlist == 0) {
    // A process without live particles has an empty tree; walks return at once.
    parms.itreeroot = 0;
    datums.levelstart(1) = ntot + 1;
    walk_layout_build(p);
    return;
  }

  // Leaves.
  const int32_t* const listtree = datums.listtree.data() - 1;
#pragma omp parallel for schedule(runtime) if (nlist > kParallelMin)
  for (int32_t k = 1; k <= nlist; ++k) {
    const int32_t i = listtree[k];
    nodelist[k] = i;
    datums.imassintree(i) = (i > npart || is_ptmass(iphase[i])) ? 0 : 1;
    datums.nodemoved(i) = 0;
    key[i] = leaf_key(i, npart);
    link(1, i) = 0;
    link(2, i) = 0;
    link(3, i) = 0;
    float* d = ndat(i);
    for (int c = 0; c < 7; ++c) d[c] = 0.0f;
  }

  do {
    // Grid size.
    const int32_t ncell = grid_cells(nlist);
    if (static_cast<int64_t>(ncell) * ncell * ncell > nlist) error("mtree  ", 1);
    if (ncell > kMaxSlabs) error("mtree  ", 2);
    const int32_t ncell2 = ncell * ncell;
    const int32_t ncell3 = ncell2 * ncell;

    // Coordinate orders, ties by order key; a coordinate that is not a
    // number leaves the order to the quicksort (the search then fails its
    // progress check).
    // Lists too short for a parallel sort have their three axes sorted at
    // once, each in its own third of the key room.
    bool sorted[3] = {false, false, false};
    if (nlist < kParallelSortMin || omp_get_max_threads() < 4) {
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
      for (int a = 0; a < 3; ++a)
        sorted[a] = coordinate_order(nlist, nodelist, p, a, key, isort[a], w.keys + a * (static_cast<size_t>(idim) + 1));
    } else {
      for (int a = 0; a < 3; ++a) sorted[a] = coordinate_order(nlist, nodelist, p, a, key, isort[a], w.keys);
    }
    for (int a = 0; a < 3; ++a)
      if (!sorted[a]) indexx3(nlist, nodelist + 1, positions, a + 1, isort[a] + 1);

    // Equal-count slabs along each axis and the cell of every node.
    for (int a = 0; a < 3; ++a) {
      const int32_t* const ord = isort[a];
      const int32_t mult = a == 0 ? ncell2 : (a == 1 ? ncell : 1);
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
      for (int32_t j = 1; j <= ncell; ++j) {
        const int32_t first = static_cast<int32_t>(static_cast<int64_t>(j - 1) * nlist / ncell) + 1;
        const int32_t m = static_cast<int32_t>(static_cast<int64_t>(j) * nlist / ncell);
        if (m != nlist) cellbound[3 * (j - 1) + a] = 0.5 * (P(nodelist[ord[m]])[a] + P(nodelist[ord[m + 1]])[a]);
        for (int32_t s = first; s <= m; ++s) {
          const int32_t k = ord[s];
          if (a == 0)
            nodecell[k] = mult * (j - 1);
          else if (a == 1)
            nodecell[k] += mult * (j - 1);
          else
            nodecell[k] += j;
        }
      }
    }

    // Cell lists, each from its highest position to its lowest.
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
    for (int32_t c = 1; c <= ncell3; ++c) gridhead[c] = 0;
    for (int32_t k = 1; k <= nlist; ++k) {
      nextin[k] = gridhead[nodecell[k]];
      gridhead[nodecell[k]] = k;
    }

    // Exact nearest live node of every node: scan the box of cells, then widen
    // it across the nearest face while that face is closer than the best.
    double* const xyz = w.xyz;  // position k at xyz[3k..3k+2]
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
    for (int32_t k = 1; k <= nlist; ++k) {
      const double* r = P(nodelist[k]);
      xyz[3 * k] = r[0];
      xyz[3 * k + 1] = r[1];
      xyz[3 * k + 2] = r[2];
    }
#pragma omp parallel for schedule(runtime) if (nlist > kParallelMin)
    for (int32_t k = 1; k <= nlist; ++k) {
      const double* rk = xyz + 3 * k;
      const double x = rk[0], y = rk[1], z = rk[2];
      const int32_t c0 = nodecell[k] - 1;
      int32_t lo[3], hi[3];
      lo[0] = hi[0] = c0 / ncell2 + 1;
      lo[1] = hi[1] = (c0 / ncell) % ncell + 1;
      lo[2] = hi[2] = c0 % ncell + 1;
      int32_t best = 0;
      double d2min = 1e30;
      auto scan = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
        for (int32_t jx = x0; jx <= x1; ++jx)
          for (int32_t jy = y0; jy <= y1; ++jy)
            for (int32_t jz = z0; jz <= z1; ++jz) {
              for (int32_t q = gridhead[ncell2 * (jx - 1) + ncell * (jy - 1) + jz]; q != 0; q = nextin[q]) {
                if (q == k) continue;
                const double* rq = xyz + 3 * q;
                const double dx = rq[0] - x, dy = rq[1] - y, dz = rq[2] - z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < d2min || (d2 == d2min && key[nodelist[q]] < key[nodelist[best]])) {
                  best = q;
                  d2min = d2;
                }
              }
            }
      };
      scan(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
      const double coord[3] = {x, y, z};
      for (;;) {
        int face = -1;
        double fbest = 0.0;
        for (int a = 0; a < 3; ++a) {
          if (lo[a] > 1) {
            const double dist = coord[a] - cellbound[3 * (lo[a] - 2) + a];
            if (reaches(dist, d2min) && (face < 0 || dist < fbest)) {
              face = 2 * a;
              fbest = dist;
            }
          }
          if (hi[a] < ncell) {
            const double dist = cellbound[3 * (hi[a] - 1) + a] - coord[a];
            if (reaches(dist, d2min) && (face < 0 || dist < fbest)) {
              face = 2 * a + 1;
              fbest = dist;
            }
          }
        }
        if (face < 0) break;
        const int a = face / 2;
        int32_t nlo[3] = {lo[0], lo[1], lo[2]}, nhi[3] = {hi[0], hi[1], hi[2]};
        if (face % 2 == 0) {
          --lo[a];
          nlo[a] = nhi[a] = lo[a];
        } else {
          ++hi[a];
          nlo[a] = nhi[a] = hi[a];
        }
        scan(nlo[0], nhi[0], nlo[1], nhi[1], nlo[2], nhi[2]);
      }
      nearnode[k] = best;
    }

    // Progress check.
    if (nlist == nlistprev) infinite_loop_report(nlist, p, nodelist);

    // Pairing at provisional indices.
    const int32_t nc0 = nodecounter;
    const int32_t level = parms.ntreelevel + 1;
    const int32_t ntreepart = parms.ntreepart;
    bool overflow = false;
#pragma omp parallel for schedule(runtime) reduction(|| : overflow) if (nlist > kParallelMin)
    for (int32_t k = 1; k <= nlist; ++k) {
      const int32_t c = nc0 + k;
      if (c > ntreemax) {
        overflow = true;
        continue;
      }
      const int32_t q = nearnode[k];
      if (!(k < q && nearnode[q] == k && link(1, nodelist[k]) == 0)) {
        pairflag[k] = 0;
        continue;
      }
      // The member with the smaller key is the first daughter.
      int32_t i = nodelist[k], j = nodelist[q];
      if (key[j] < key[i]) std::swap(i, j);
      key[c] = key[i];
      link(1, i) = j;
      link(1, j) = i;
      link(3, i) = c;
      link(3, j) = c;
      link(2, c) = i;
      link(1, c) = 0;
      datums.nodemoved(c) = 0;
      datums.nodelevel(c) = static_cast<int16_t>(level);
      pairflag[k] = 1;

      const double* ri = P(i);
      const double* rj = P(j);
      double* rc = P(c);
      const PairWeights w = pair_weights(tree_mass(i, ri, ntreepart), tree_mass(j, rj, ntreepart));
      const double M = w.M, fi = w.fa, fj = w.fb;
      const double dx = rj[0] - ri[0], dy = rj[1] - ri[1], dz = rj[2] - ri[2];
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      rc[0] = ri[0] + fj * dx;
      rc[1] = ri[1] + fj * dy;
      rc[2] = ri[2] + fj * dz;
      rc[3] = M;
      rc[4] = ri[4] > rj[4] ? ri[4] : rj[4];
      const float* si = ndat(i);
      const float* sj = ndat(j);
      float* sc = ndat(c);
      const double radi = static_cast<double>(si[0]) + fj * d;
      const double radj = static_cast<double>(sj[0]) + fi * d;
      sc[0] = static_cast<float>(radi > radj ? radi : radj);
      merge_moments(sc, M * fi * fj, dx, dy, dz, i, si, j, sj, ntreepart);
    }
    if (overflow) error("mtree  ", 3);

    // Compaction: renumber the new nodes consecutively; keep the unpaired
    // nodes in their order, then the new nodes in increasing index.
    int32_t t = 1;
    for (int32_t k = 1; k <= nlist; ++k) {
      if (!pairflag[k]) {
        if (link(1, nodelist[k]) == 0) nodelist[t++] = nodelist[k];
      } else {
        const int32_t n = ++nodecounter;
        const int32_t from = nc0 + k;
        if (n != from) {
          datums.nodelevel(n) = datums.nodelevel(from);
          double* rn = P(n);
          const double* rf = P(from);
          for (int c = 0; c < 5; ++c) rn[c] = rf[c];
          float* sn = ndat(n);
          const float* sf = ndat(from);
          for (int c = 0; c < 7; ++c) sn[c] = sf[c];
          link(1, n) = 0;
          link(2, n) = link(2, from);
          key[n] = key[from];
          datums.nodemoved(n) = datums.nodemoved(from);
        }
        const int32_t d = link(2, n);
        link(3, d) = n;
        link(3, link(1, d)) = n;
      }
    }
    const int32_t nnew = nodecounter - nc0;
#pragma omp parallel for schedule(static) if (nlist > kParallelMin)
    for (int32_t n = nc0 + 1; n <= nodecounter; ++n) nodelist[t - 1 + (n - nc0)] = n;

    // Level bookkeeping.
    parms.ntreelevel += 1;
    if (parms.ntreelevel > nlevelmax) error("mtree  ", 4);
    datums.levelstart(parms.ntreelevel) = nc0 + 1;
    nlistprev = nlist;
    nlist = (t - 1) + nnew;
    if (nlist > idim) tree_stop(logun.iuprint, {"ERROR - nactive>idim"});
  } while (nlist >= 2);

  // Completion.
  if (parms.ntreelevel + 1 > nlevelmax) error("mtree  ", 4);
  datums.levelstart(parms.ntreelevel + 1) = nodecounter + 1;
  // With one particle no node is made: the root is that particle's leaf.
  parms.itreeroot = nodecounter > ntot ? nodecounter : nodelist[1];
  link(3, parms.itreeroot) = 0;
  walk_layout_build(p);
}
