// Tree build by mutual-nearest-neighbour pairing.
//
// Level by level, every live node (at the first level every particle) finds
// its exact nearest live node on a grid of equal-count slabs; every pair of
// nodes that are each other's nearest neighbour becomes a new node, and the
// unpaired nodes are carried up.
//
// The tree depends on the positions and the particle identities alone, not on
// the order of the slots: every entry carries an order key (a particle's
// identity, a node the smallest key of its members); equally near nodes are
// told apart by their keys, and the member with the smaller key becomes the
// first daughter.  So the walks, and every sum taken in walk order, are the
// same whichever slot a particle occupies, and whatever the number of threads.
//
// The whole build is one parallel region: every thread takes part in every
// stage of every level down to the small levels near the root, which one
// thread finishes alone.  The stages that were serial are parallel: the three
// coordinate orders are sorted in pieces on every thread and merged in
// parallel; the cell lists are laid out slab by slab (each x slab holds a
// known stretch of the x order and its own cells); the new nodes are
// numbered by a count over each thread's stretch of the list before they
// are made, so that each is written once at its final index.
#include <omp.h>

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
#include "tree/teambarrier.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/walklayout.h"

namespace {

constexpr int kMaxSlabs = 330;
constexpr int kMaxTeam = 256;
// Levels with fewer live nodes than this are finished by one thread: near
// the root a level's work is smaller than the cost of the barriers that
// would share it.
constexpr int32_t kTeamMin = 192;
// Lists shorter than this are not cut into pieces for the coordinate sorts.
constexpr int32_t kPieceMin = 48;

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

// Work arrays of the build, allocated on the first build and kept (pages are
// committed as they are touched).
struct BuildWork {
  int8_t* pairflag = nullptr;   // per nodelist position: 1 first member of a pair, 2 second
  double* cellbound = nullptr;  // (3, 330): boundary between slab j and j+1 per axis
  KeyPos* keys = nullptr;       // keys of the coordinate sorts (three thirds: one per axis)
  KeyPos* keys2 = nullptr;      // the other buffer of the merges
  double* cxyz = nullptr;       // coordinates in cell order, contiguous
  int64_t* ckey = nullptr;      // order keys in cell order
  int16_t* slab = nullptr;      // (2, idim): y and z slab of each nodelist position
  int32_t* cellfill = nullptr;  // per cell: next free place while the cells are laid out
  int32_t* list2 = nullptr;     // the other buffer of the live-node list
  int64_t* key = nullptr;       // order key of each tree entry
  BuildWork() {
    const size_t n = static_cast<size_t>(idim) + 2;
    key = static_cast<int64_t*>(std::calloc(ntreemax + 1, sizeof(int64_t)));
    keys = static_cast<KeyPos*>(std::calloc(3 * n, sizeof(KeyPos)));
    keys2 = static_cast<KeyPos*>(std::calloc(3 * n, sizeof(KeyPos)));
    cxyz = static_cast<double*>(std::calloc(3 * n, sizeof(double)));
    ckey = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
    slab = static_cast<int16_t*>(std::calloc(2 * n, sizeof(int16_t)));
    cellfill = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
    list2 = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
    pairflag = static_cast<int8_t*>(std::calloc(n, 1));
    cellbound = static_cast<double*>(std::calloc(3 * kMaxSlabs, sizeof(double)));
    if (!key || !keys || !keys2 || !cxyz || !ckey || !slab || !cellfill || !list2 || !pairflag || !cellbound)
      std::abort();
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

// Stretch [r0, r1) of n items for part t of nt.
inline void stretch(int64_t n, int t, int nt, int32_t& r0, int32_t& r1) {
  r0 = static_cast<int32_t>(n * t / nt);
  r1 = static_cast<int32_t>(n * (t + 1) / nt);
}

// Number of entries of a that come before output place o of the merge of the
// sorted runs a[0, na) and b[0, nb) (the keys are all different).
inline int32_t merge_rank(const KeyPos* a, int32_t na, const KeyPos* b, int32_t nb, int32_t o) {
  int32_t lo = std::max(0, o - nb), hi = std::min(o, na);
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (a[mid] < b[o - mid - 1])
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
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

// What stops a build; reported after the parallel region, on the calling
// thread.
enum Stop { kRunning = 0, kDone, kGridCells, kGridSlabs, kNoProgress, kOverflow, kLevels, kTooMany };

// The state of the level loop.  Every thread of the team keeps its own copy
// and updates it in the same way, so that no thread waits for another to
// read it.
struct Cursor {
  int32_t* nodelist;  // live nodes of the level, 1-based
  int32_t* next;      // the other buffer, 1-based
  int32_t nlist;
  int32_t nlistprev;
  int32_t nodecounter;
  int32_t level;      // levels made
  Stop stop;
};

// What the team shares between its barriers.
struct Shared {
  // Per thread of the team: pairs and carried-up nodes of its stretch of the
  // list.
  int32_t npair[kMaxTeam];
  int32_t nkeep[kMaxTeam];
  bool bad[2][3];  // by level parity: an axis with a coordinate that is not a number
  int32_t nlisttree;
  // The end of every stage: each loop of a stage is shared without OpenMP's
  // own barrier and the team meets here instead.
  TeamBarrier bar;
};


// The arrays of the build as the build indexes them (1-based views where the
// tree's indices are), and the sizes of the particle set.
struct Arrays {
  BuildWork& w;
  FArray2<double>& positions;
  double* p;                // entry e, component c at p[5*(e-1)+c-1]
  int32_t* sib;             // nodelink(c, n) at [3*(n-1)+c-1]
  float* nd;                // node data, 7 per entry
  int32_t* nearnode;
  int32_t* nodecell;
  int32_t* cellstart;       // first place of each cell in the cell order
  int32_t* cellpos;         // nodelist position of each place in the cell order
  int32_t* isort[3];
  int8_t* pairflag;
  double* cellbound;        // (a, j) at [3*(j-1)+a-1]
  const int8_t* iphase;
  int64_t* key;
  int32_t* listtree;
  size_t third;             // key room of one axis
  int32_t ntot;
  int32_t npart;
  int32_t ntreepart;
  double* P(int32_t e) const { return p + 5 * static_cast<int64_t>(e - 1); }
  int32_t& link(int c, int32_t n) const { return sib[3 * static_cast<int64_t>(n - 1) + c - 1]; }
  float* ndat(int32_t n) const { return nd + 7 * static_cast<int64_t>(n - 1); }
};

// Stage times, taken by the team's first thread after a barrier.
struct Clock {
  bool timing;
  TreeBuildTimes& tt;
  double tlast;
  void stamp(double& acc) {
    if (!timing || omp_get_thread_num() != 0) return;
    const double t = omp_get_wtime();
    acc += t - tlast;
    tlast = t;
  }
};

// One level as one thread of the team sees it.
struct Level {
  int tid;
  int nt;
  int32_t* nodelist;  // live nodes of the level, 1-based
  int32_t nlist;
  int par;            // level parity: which of the flags of bad axes it uses
  int32_t ncell;      // slabs per axis
  int32_t ncell2;
  int32_t nc0;        // nodes made before the level
  int npiece;         // pieces of each coordinate sort
  // Slab of sorted place s (1-based) along an axis: slab j holds the
  // places from floor((j - 1) nlist / ncell) + 1 to floor(j nlist / ncell).
  int16_t slab_of(int32_t s) const {
    return static_cast<int16_t>((static_cast<int64_t>(s) * ncell + nlist - 1) / nlist);
  }
  // First list place (0-based) of piece i of the coordinate sorts.
  int32_t bound(int i) const { return static_cast<int32_t>(static_cast<int64_t>(nlist) * i / npiece); }
};

// Where the new nodes and the carried-up nodes of a thread's stretch of the
// list go, and how many the level makes and carries up in all.
struct Numbering {
  int32_t pbase;
  int32_t kbase;
  int32_t nnew;
  int32_t nkept;
};

// Leaves, first half: each thread counts the live slots i0 .. i1 of its
// stretch of the slots.
inline void count_leaves(const Arrays& ar, Shared& X, int tid, int32_t i0, int32_t i1) {
  int32_t nl = 0;
  for (int32_t i = i0; i <= i1; ++i) nl += ar.iphase[i] >= 0;
  X.nkeep[tid] = nl;
}

// Leaves, second half: the live slots in increasing order, each thread's
// from the place its count gives; their entries start empty.
inline void place_leaves(const Arrays& ar, Shared& X, int32_t* nodelist, int tid, int nt, int32_t i0,
                         int32_t i1) {
  int32_t base = 0, total = 0;
  for (int t = 0; t < nt; ++t) {
    if (t == tid) base = total;
    total += X.nkeep[t];
  }
  for (int32_t i = i0; i <= i1; ++i) {
    if (ar.iphase[i] >= 0) {
      const int32_t k = ++base;
      ar.listtree[k] = i;
      nodelist[k] = i;
      datums.imassintree(i) = (i > ar.npart || is_ptmass(ar.iphase[i])) ? 0 : 1;
      datums.nodemoved(i) = 0;
      ar.key[i] = leaf_key(i, ar.npart);
      float* d = ar.ndat(i);
      for (int c = 0; c < 7; ++c) d[c] = 0.0f;
    }
    // Links of a leaf are set when it is paired; a slot not in the tree
    // keeps none that a climb could follow.
    ar.link(1, i) = 0;
    ar.link(2, i) = 0;
    ar.link(3, i) = 0;
  }
  if (tid == 0) {
    parms.nlisttree = total;
    X.nlisttree = total;
  }
}

// Preparation and leaves: the live slots in increasing order (each thread
// counts its stretch of the slots first).
void make_leaves(const Arrays& ar, Shared& X, int32_t* nodelist, Clock& clk) {
  const int tid = omp_get_thread_num();
  const int nt = omp_get_num_threads();
  int32_t i0, i1;
  stretch(ar.ntot, tid, nt, i0, i1);
  ++i0;
  count_leaves(ar, X, tid, i0, i1);
  X.bar.wait();
  place_leaves(ar, X, nodelist, tid, nt, i0, i1);
  X.bar.wait();
  clk.stamp(clk.tt.leaves);
}

// Whether the loop makes another level on cursor C.  The body runs at least
// once (a lone particle makes one level); with leave_small, a level small
// enough for one thread is left to it.
inline bool level_wanted(const Cursor& C, bool leave_small) {
  const int32_t nlist = C.nlist;
  if (nlist < 2 && C.level > 0) return false;
  if (nlist < 1) return false;
  if (leave_small && nlist < kTeamMin) return false;
  return true;
}

// Grid size and the checks made before the level's work: false, with the
// cause in C.stop, when the level cannot be made.
inline bool plan_level(Cursor& C, Level& L) {
  L.nodelist = C.nodelist;
  L.nlist = C.nlist;
  L.par = C.level & 1;
  L.ncell = grid_cells(L.nlist);
  L.ncell2 = L.ncell * L.ncell;
  L.nc0 = C.nodecounter;
  if (static_cast<int64_t>(L.ncell) * L.ncell * L.ncell > L.nlist)
    C.stop = kGridCells;
  else if (L.ncell > kMaxSlabs)
    C.stop = kGridSlabs;
  else if (L.nlist == C.nlistprev)
    C.stop = kNoProgress;
  else if (static_cast<int64_t>(L.nc0) + L.nlist > ntreemax)
    C.stop = kOverflow;
  return C.stop == kRunning;
}

// Pieces of each coordinate sort: doubled while there are threads for them
// and the pieces stay long enough.
inline int piece_count(int32_t nlist, int nt) {
  int npiece = 1;
  while (npiece < 8 && 3 * npiece < 2 * nt && nlist / (2 * npiece) >= kPieceMin) npiece *= 2;
  return npiece;
}

// Coordinate orders, ties by order key: the keys of the three axes, cut into
// pieces filled and sorted on every thread (a lone piece also writes each
// node's slab along y and z).  A coordinate that is not a number flags its
// axis and leaves it unsorted.
void sort_pieces(const Arrays& ar, Shared& X, const Level& L) {
  const int32_t* const nodelist = L.nodelist;
#pragma omp for schedule(dynamic, 1) nowait
  for (int task = 0; task < 3 * L.npiece; ++task) {
    const int a = task / L.npiece, i = task % L.npiece;
    KeyPos* kp = ar.w.keys + a * ar.third;
    const int32_t b0 = L.bound(i), b1 = L.bound(i + 1);
    bool bad = false;
    for (int32_t k = b0 + 1; k <= b1; ++k) {
      const double v = ar.P(nodelist[k])[a];
      kp[k - 1] = {v, ar.key[nodelist[k]], k};
      if (v != v) bad = true;
    }
    if (bad) {
#pragma omp atomic write
      X.bad[L.par][a] = true;
      continue;
    }
    std::sort(kp + b0, kp + b1);
    if (L.npiece == 1 && a > 0) {
      int16_t* sl = ar.w.slab + (a - 1) * ar.third;
      for (int32_t s = 1; s <= L.nlist; ++s) sl[kp[s - 1].k] = L.slab_of(s);
    }
  }
  X.bar.wait();
}

inline bool any_bad_axis(const Shared& X, const Level& L) {
  return X.bad[L.par][0] || X.bad[L.par][1] || X.bad[L.par][2];
}

// With an axis that is not a number, one thread sorts the three orders whole,
// that axis by the quicksort (the search then fails its progress check), and
// writes each node's slab along y and z.
void sort_whole(const Arrays& ar, const Shared& X, const Level& L, const KeyPos* srt[3]) {
  const int32_t nlist = L.nlist;
  const int32_t* const nodelist = L.nodelist;
#pragma omp single
  for (int a = 0; a < 3; ++a) {
    KeyPos* kp = ar.w.keys + a * ar.third;
    for (int32_t k = 1; k <= nlist; ++k) kp[k - 1] = {ar.P(nodelist[k])[a], ar.key[nodelist[k]], k};
    if (X.bad[L.par][a]) {
      indexx3(nlist, nodelist + 1, ar.positions, a + 1, ar.isort[a] + 1);
      for (int32_t s = 1; s <= nlist; ++s) ar.w.keys2[a * ar.third + s - 1] = kp[ar.isort[a][s] - 1];
      for (int32_t s = 0; s < nlist; ++s) kp[s] = ar.w.keys2[a * ar.third + s];
    } else {
      std::sort(kp, kp + nlist);
    }
    if (a > 0) {
      int16_t* sl = ar.w.slab + (a - 1) * ar.third;
      for (int32_t s = 1; s <= nlist; ++s) sl[kp[s - 1].k] = L.slab_of(s);
    }
  }
  for (int a = 0; a < 3; ++a) srt[a] = ar.w.keys + a * ar.third;
}

// The sorted pieces merged in rounds, each merge cut into parts at equal
// output places; the last round writes each node's slab along y and z.
void merge_pieces(const Arrays& ar, Shared& X, const Level& L, const KeyPos* srt[3]) {
  const size_t third = ar.third;
  KeyPos* from = ar.w.keys;
  KeyPos* to = ar.w.keys2;
  for (int span = 1; span < L.npiece; span *= 2) {
    // Merges of pieces [2m span, (2m + 1) span) and [(2m + 1) span,
    // (2m + 2) span), each in 2 span parts.
    const int nmerge = L.npiece / (2 * span), nparts = 2 * span;
    const bool last = 2 * span == L.npiece;
#pragma omp for schedule(dynamic, 1) nowait
    for (int task = 0; task < 3 * nmerge * nparts; ++task) {
      const int a = task / (nmerge * nparts), m = (task / nparts) % nmerge, part = task % nparts;
      const KeyPos* src = from + a * third;
      KeyPos* dst = to + a * third;
      const int32_t lo = L.bound(2 * m * span), mi = L.bound((2 * m + 1) * span), hi = L.bound((2 * m + 2) * span);
      const KeyPos* A = src + lo;
      const KeyPos* B = src + mi;
      const int32_t na = mi - lo, nb = hi - mi;
      int32_t o0, o1;
      stretch(na + nb, part, nparts, o0, o1);
      int32_t i = merge_rank(A, na, B, nb, o0), j = o0 - i;
      const int32_t i1 = merge_rank(A, na, B, nb, o1), j1 = o1 - i1;
      KeyPos* out = dst + lo + o0;
      if (last && a > 0) {
        int16_t* sl = ar.w.slab + (a - 1) * third;
        int32_t s = lo + o0;  // places before out
        while (i < i1 || j < j1) {
          const KeyPos& e = (j >= j1 || (i < i1 && A[i] < B[j])) ? A[i++] : B[j++];
          *out++ = e;
          sl[e.k] = L.slab_of(++s);
        }
      } else {
        std::merge(A + i, A + i1, B + j, B + j1, out);
      }
    }
    X.bar.wait();
    std::swap(from, to);
  }
  for (int a = 0; a < 3; ++a) srt[a] = from + a * third;
}

// Cells in the order of their index: the nodes of x slab j are the stretch
// of the x order that slab holds, and its cells are its own, so each slab
// lays out its cells alone.  Each slab also sets the boundaries above its
// number along the three axes.
void lay_out_cells(const Arrays& ar, Shared& X, const Level& L, const KeyPos* const srt[3]) {
  const int32_t nlist = L.nlist, ncell = L.ncell, ncell2 = L.ncell2;
  const int32_t* const nodelist = L.nodelist;
  int32_t* const nodecell = ar.nodecell;
  int32_t* const cellstart = ar.cellstart;
  int32_t* const cellpos = ar.cellpos;
#pragma omp for schedule(dynamic, 1) nowait
  for (int32_t jx = 1; jx <= ncell; ++jx) {
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(jx - 1) * nlist / ncell) + 1;
    const int32_t m = static_cast<int32_t>(static_cast<int64_t>(jx) * nlist / ncell);
    if (m != nlist)
      for (int a = 0; a < 3; ++a) ar.cellbound[3 * (jx - 1) + a] = 0.5 * (srt[a][m - 1].key + srt[a][m].key);
    const int32_t c0 = ncell2 * (jx - 1);
    const KeyPos* ord = srt[0];
    const int16_t* sy = ar.w.slab;
    const int16_t* sz = ar.w.slab + ar.third;
    int32_t* fill = ar.w.cellfill;
    for (int32_t c = c0 + 1; c <= c0 + ncell2; ++c) fill[c] = 0;
    for (int32_t s = first; s <= m; ++s) {
      const int32_t k = ord[s - 1].k;
      const int32_t c = c0 + ncell * (sy[k] - 1) + sz[k];
      nodecell[k] = c;
      ++fill[c];
    }
    int32_t at = first;
    for (int32_t c = c0 + 1; c <= c0 + ncell2; ++c) {
      const int32_t n = fill[c];
      cellstart[c] = at;
      fill[c] = at;
      at += n;
    }
    for (int32_t s = first; s <= m; ++s) {
      const int32_t k = ord[s - 1].k;
      cellpos[fill[nodecell[k]]++] = k;
    }
    // Each cell from its highest position to its lowest, the order in
    // which the search meets its nodes (which matters only for nodes
    // without identities, whose keys tie).
    for (int32_t c = c0 + 1; c <= c0 + ncell2; ++c) {
      int32_t* const b = cellpos + cellstart[c];
      const int32_t n = fill[c] - cellstart[c];
      if (n > 16) {
        std::sort(b, b + n, [](int32_t u, int32_t v) { return u > v; });
      } else {
        for (int32_t u = 1; u < n; ++u) {
          const int32_t e = b[u];
          int32_t v = u - 1;
          for (; v >= 0 && b[v] < e; --v) b[v + 1] = b[v];
          b[v + 1] = e;
        }
      }
    }
    for (int32_t q = first; q <= m; ++q) {
      const int32_t k = cellpos[q];
      const double* r = ar.P(nodelist[k]);
      ar.w.cxyz[3 * q] = r[0];
      ar.w.cxyz[3 * q + 1] = r[1];
      ar.w.cxyz[3 * q + 2] = r[2];
      ar.w.ckey[q] = ar.key[nodelist[k]];
    }
    if (jx == ncell) cellstart[ncell2 * ncell + 1] = nlist + 1;
  }
  X.bar.wait();
}

// Exact nearest live node of every node: scan the box of cells, then widen
// it across the nearest face while that face is closer than the best.
void find_nearest(const Arrays& ar, Shared& X, const Level& L) {
  const int32_t nlist = L.nlist, ncell = L.ncell, ncell2 = L.ncell2;
  const int32_t* const cellstart = ar.cellstart;
  const int32_t* const cellpos = ar.cellpos;
  const double* const cellbound = ar.cellbound;
  const double* const cxyz = ar.w.cxyz;
  const int64_t* const ckey = ar.w.ckey;
#pragma omp for schedule(dynamic, 32) nowait
  for (int32_t s = 1; s <= nlist; ++s) {
    const double x = cxyz[3 * s], y = cxyz[3 * s + 1], z = cxyz[3 * s + 2];
    const int32_t k = cellpos[s];
    const int32_t c0 = ar.nodecell[k] - 1;
    int32_t lo[3], hi[3];
    lo[0] = hi[0] = c0 / ncell2 + 1;
    lo[1] = hi[1] = (c0 / ncell) % ncell + 1;
    lo[2] = hi[2] = c0 % ncell + 1;
    int32_t best = 0;
    int64_t bestkey = 0;
    double d2min = 1e30;
    auto scan = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
      for (int32_t jx = x0; jx <= x1; ++jx)
        for (int32_t jy = y0; jy <= y1; ++jy) {
          // The cells jz = z0 .. z1 of a column are consecutive.
          const int32_t cb = ncell2 * (jx - 1) + ncell * (jy - 1);
          const int32_t q0 = cellstart[cb + z0], q1 = cellstart[cb + z1 + 1];
          for (int32_t q = q0; q < q1; ++q) {
            if (q == s) continue;
            const double* rq = cxyz + 3 * q;
            const double dx = rq[0] - x, dy = rq[1] - y, dz = rq[2] - z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < d2min || (d2 == d2min && best != 0 && ckey[q] < bestkey)) {
              best = q;
              bestkey = ckey[q];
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
    ar.nearnode[k] = best ? cellpos[best] : 0;
  }
  X.bar.wait();
}

// Pairs: position k is the first member of a pair when k < q and q's nearest
// is k (q = k's nearest), the second member when q < k and q's nearest is k.
// Every thread flags and counts the pairs and the carried-up nodes of its
// stretch k0 .. k1 of the list; the first thread also clears the flags of
// bad axes for the next level.
inline void flag_pairs(const Arrays& ar, Shared& X, const Level& L, int32_t k0, int32_t k1) {
  int32_t np = 0, nk = 0;
  for (int32_t k = k0; k <= k1; ++k) {
    const int32_t q = ar.nearnode[k];
    const bool mutual = q > 0 && ar.nearnode[q] == k;
    const int8_t f = mutual ? (k < q ? 1 : 2) : 0;
    ar.pairflag[k] = f;
    np += f == 1;
    nk += f == 0;
  }
  X.npair[L.tid] = np;
  X.nkeep[L.tid] = nk;
  if (L.tid == 0) X.bad[L.par ^ 1][0] = X.bad[L.par ^ 1][1] = X.bad[L.par ^ 1][2] = false;
}

// The new nodes are numbered in the order of their first members, the
// carried-up nodes keep their order: each thread's start in both from the
// counts of the threads before it.
inline Numbering number_nodes(const Shared& X, const Level& L) {
  Numbering N{0, 0, 0, 0};
  for (int t = 0; t < L.nt; ++t) {
    if (t == L.tid) {
      N.pbase = N.nnew;
      N.kbase = N.nkept;
    }
    N.nnew += X.npair[t];
    N.nkept += X.nkeep[t];
  }
  return N;
}

// Pairing: every new node is made at its final index, and every node of the
// thread's stretch takes its place in the next level's list.
void make_pairs(const Arrays& ar, const Cursor& C, const Level& L, const Numbering& N, int32_t k0, int32_t k1) {
  const int32_t nc0 = L.nc0, nkept = N.nkept, ntreepart = ar.ntreepart;
  const int32_t* const nodelist = L.nodelist;
  const int32_t lev = C.level + 1;
  int32_t* const next = C.next;
  int32_t* const size = walk_layout().size;
  int32_t n = nc0 + N.pbase, t = N.kbase;
  for (int32_t k = k0; k <= k1; ++k) {
    const int8_t f = ar.pairflag[k];
    if (f == 0) {
      next[++t] = nodelist[k];
      continue;
    }
    if (f == 2) continue;
    const int32_t c = ++n;
    next[nkept + (c - nc0)] = c;
    // The member with the smaller key is the first daughter.
    int32_t i = nodelist[k], j = nodelist[ar.nearnode[k]];
    if (ar.key[j] < ar.key[i]) std::swap(i, j);
    ar.key[c] = ar.key[i];
    ar.link(1, i) = j;
    ar.link(1, j) = i;
    ar.link(3, i) = c;
    ar.link(3, j) = c;
    ar.link(2, c) = i;
    ar.link(1, c) = 0;
    datums.nodemoved(c) = 0;
    datums.nodelevel(c) = static_cast<int16_t>(lev);
    size[c] = 1 + (i > ntreepart ? size[i] : 1) + (j > ntreepart ? size[j] : 1);

    const double* ri = ar.P(i);
    const double* rj = ar.P(j);
    double* rc = ar.P(c);
    const PairWeights pw = pair_weights(tree_mass(i, ri, ntreepart), tree_mass(j, rj, ntreepart));
    const double M = pw.M, fi = pw.fa, fj = pw.fb;
    const double dx = rj[0] - ri[0], dy = rj[1] - ri[1], dz = rj[2] - ri[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    rc[0] = ri[0] + fj * dx;
    rc[1] = ri[1] + fj * dy;
    rc[2] = ri[2] + fj * dz;
    rc[3] = M;
    rc[4] = ri[4] > rj[4] ? ri[4] : rj[4];
    const float* si = ar.ndat(i);
    const float* sj = ar.ndat(j);
    float* sc = ar.ndat(c);
    const double radi = static_cast<double>(si[0]) + fj * d;
    const double radj = static_cast<double>(sj[0]) + fi * d;
    sc[0] = static_cast<float>(radi > radj ? radi : radj);
    merge_moments(sc, M * fi * fj, dx, dy, dz, i, si, j, sj, ntreepart);
  }
}

// Level bookkeeping: the next level's list holds the unpaired nodes in their
// previous order, followed by the new nodes in increasing index.
inline void close_level(Cursor& C, const Level& L, const Numbering& N) {
  C.level += 1;
  if (L.tid == 0 && C.level <= nlevelmax) datums.levelstart(C.level) = L.nc0 + 1;
  C.nodecounter = L.nc0 + N.nnew;
  C.nlistprev = L.nlist;
  C.nlist = N.nkept + N.nnew;
  std::swap(C.nodelist, C.next);
  if (C.level > nlevelmax)
    C.stop = kLevels;
  else if (C.nlist > idim)
    C.stop = kTooMany;
}

// One level of the loop for every thread of the team, on the thread's own
// cursor; returns false when the loop ends (the tree is done, a failure is
// found, or, with leave_small, the level is small enough for one thread).
bool make_level(const Arrays& ar, Shared& X, Clock& clk, Cursor& C, bool leave_small) {
  Level L;
  L.tid = omp_get_thread_num();
  L.nt = omp_get_num_threads();
  if (!level_wanted(C, leave_small)) return false;
  if (clk.timing && L.tid == 0) {
    ++clk.tt.levels;
    if (L.nt > 1) ++clk.tt.levels_parallel;
  }
  if (!plan_level(C, L)) return false;

  L.npiece = piece_count(L.nlist, L.nt);
  sort_pieces(ar, X, L);
  clk.stamp(clk.tt.sort);
  const KeyPos* srt[3];
  if (any_bad_axis(X, L))
    sort_whole(ar, X, L, srt);
  else
    merge_pieces(ar, X, L, srt);
  clk.stamp(clk.tt.slabs);

  lay_out_cells(ar, X, L, srt);
  clk.stamp(clk.tt.cells);
  find_nearest(ar, X, L);
  clk.stamp(clk.tt.nearest);

  int32_t k0, k1;
  stretch(L.nlist, L.tid, L.nt, k0, k1);
  ++k0;  // positions k0 .. k1
  flag_pairs(ar, X, L, k0, k1);
  X.bar.wait();
  const Numbering N = number_nodes(X, L);
  make_pairs(ar, C, L, N, k0, k1);
  close_level(C, L, N);
  X.bar.wait();
  clk.stamp(clk.tt.pairs);
  return C.stop == kRunning;
}

// A process without live particles has an empty tree; walks return at once.
void make_empty_tree(const Arrays& ar) {
  parms.itreeroot = 0;
  datums.levelstart(1) = ar.ntot + 1;
  walk_layout_build(ar.p);
}

// The failure that stopped the level loop, if any.
void report_stop(const Cursor& S, const double* p) {
  switch (S.stop) {
    case kGridCells: error("mtree  ", 1); break;
    case kGridSlabs: error("mtree  ", 2); break;
    case kNoProgress: infinite_loop_report(S.nlist, p, S.nodelist);
    case kOverflow: error("mtree  ", 3); break;
    case kLevels: error("mtree  ", 4); break;
    case kTooMany: tree_stop(logun.iuprint, {"ERROR - nactive>idim"});
    default: break;
  }
}

// Completion: the end of the last level, the root, and the walk layout.
void complete_tree(const Arrays& ar, const Cursor& S) {
  if (parms.ntreelevel + 1 > nlevelmax) error("mtree  ", 4);
  datums.levelstart(parms.ntreelevel + 1) = S.nodecounter + 1;
  // With one particle no node is made: the root is that particle's leaf.
  parms.itreeroot = S.nodecounter > ar.ntot ? S.nodecounter : S.nodelist[1];
  ar.link(3, parms.itreeroot) = 0;
  walk_layout_build(ar.p, true);
}

}  // namespace

void mtree(int32_t ntot, int32_t npart, FArray2<double>& positions) {
  BuildWork& w = work();
  const Arrays ar{.w = w,
                  .positions = positions,
                  .p = positions.data(),
                  .sib = datums.nodelink.data(),
                  .nd = datums.nodedata.data(),
                  .nearnode = datums.nearnode.data() - 1,
                  .nodecell = datums.nodecell.data() - 1,
                  .cellstart = datums.gridhead.data() - 1,
                  .cellpos = datums.isortx.data() - 1,
                  .isort = {datums.isortx.data() - 1, datums.isorty.data() - 1, datums.isortz.data() - 1},
                  .pairflag = w.pairflag,
                  .cellbound = w.cellbound,
                  .iphase = phase.iphase.data() - 1,
                  .key = w.key,
                  .listtree = datums.listtree.data() - 1,
                  .third = static_cast<size_t>(idim) + 2,
                  .ntot = ntot,
                  .npart = npart,
                  .ntreepart = ntot};
  const bool timing = tree_build_timing;
  Clock clk{timing, tree_build_times, timing ? omp_get_wtime() : 0.0};

  // The particle-indexed arrays of the tree (the slot list, the coordinate
  // orders, the in-tree masses) hold idim slots.
  if (ntot > idim) tree_stop(logun.iuprint, {"ERROR - ntot.GT.idim in mtree", ntot, idim});

  parms.ntreepart = ntot;
  parms.ntreelevel = 0;

  Cursor S{datums.nodelist.data() - 1, w.list2 - 1, 0, 0, ntot, 0, kRunning};
  Shared X;
  X.bad[0][0] = X.bad[0][1] = X.bad[0][2] = X.bad[1][0] = X.bad[1][1] = X.bad[1][2] = false;

  const int team_max = std::min(omp_get_max_threads(), kMaxTeam);
  const bool big = ntot >= 2 * kTeamMin && team_max > 1;

  // The leaves and the big levels on the whole team, in one parallel region.
  if (big) {
#pragma omp parallel num_threads(team_max)
    {
#pragma omp single
      X.bar.set_team(omp_get_num_threads());
      make_leaves(ar, X, S.nodelist, clk);
      Cursor C = S;
      C.nlist = X.nlisttree;
      while (make_level(ar, X, clk, C, true)) {
      }
      // Every thread has taken its copy of S before the first thread
      // writes the cursor back (with no level made, the loop ends at once).
      X.bar.wait();
      if (omp_get_thread_num() == 0) S = C;
    }
    X.bar.set_team(1);
  } else {
    make_leaves(ar, X, S.nodelist, clk);
    S.nlist = X.nlisttree;
  }
  if (S.nlist == 0 && S.stop == kRunning) {
    make_empty_tree(ar);
    return;
  }
  // The small levels near the root on one thread.
  if (S.stop == kRunning)
    while (make_level(ar, X, clk, S, false)) {
    }
  parms.ntreelevel = S.level;
  report_stop(S, ar.p);

  complete_tree(ar, S);
  clk.stamp(clk.tt.layout);
}
