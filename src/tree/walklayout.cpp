#include "tree/walklayout.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

#include "commons/idim.h"
#include "commons/treecom_P.h"

namespace {
// Subtrees that the team lays out, one thread each.
constexpr int32_t kLayoutSubtrees = 4096;
}  // namespace

WalkLayout& walk_layout() {
  static WalkLayout L = [] {
    WalkLayout l;
    l.w = static_cast<WalkEntry*>(std::calloc(ntreemax + 8, sizeof(WalkEntry)));
    l.g = static_cast<WalkNodeGrav*>(std::calloc(ntreemax + 8, sizeof(WalkNodeGrav)));
    l.pos = static_cast<int32_t*>(std::calloc(ntreemax + 1, sizeof(int32_t)));
    l.size = static_cast<int32_t*>(std::calloc(ntreemax + 1, sizeof(int32_t)));
    l.lf = static_cast<WalkLeaf*>(std::calloc(ntreemax / 2 + 8, sizeof(WalkLeaf)));
    l.lbeg = static_cast<int32_t*>(std::calloc(ntreemax + 8, sizeof(int32_t)));
    if (!l.w || !l.g || !l.pos || !l.size || !l.lf || !l.lbeg) std::abort();
    return l;
  }();
  return L;
}

void walk_layout_leaves(const double* positions) {
  WalkLayout& L = walk_layout();
  L.leaves = false;
  if (!walk_layout_copy_leaves || !L.valid || L.src != positions) return;
  const int32_t n = L.w[0].skip;  // the root's subtree: every entry
  const int32_t ntreepart = parms.ntreepart;
  WalkEntry* const w = L.w;
  WalkNodeGrav* const g = L.g;
  const int8_t* const mint = datums.imassintree.data() - 1;
  const float* const nd = datums.nodedata.data();
#pragma omp parallel for schedule(static) if (n > 4096)
  for (int32_t q = 0; q < n; ++q) {
    WalkEntry& e = w[q];
    const double* p = positions + 5 * static_cast<int64_t>(e.idx - 1);
    if (e.idx > ntreepart) {
      g[q].m = p[3];
      const float* s = nd + 7 * static_cast<int64_t>(e.idx - 1) + 1;
      for (int c = 0; c < 6; ++c) g[q].s[c] = s[c];
      continue;
    }
    e.x = p[0];
    e.y = p[1];
    e.z = p[2];
    e.h = p[3] * mint[e.idx];
    WalkLeaf& l = L.lf[L.lbeg[q]];
    l.x = p[0];
    l.y = p[1];
    l.z = p[2];
    l.m = p[3];
    l.idx = e.idx;
  }
  L.leaves = true;
}

void walk_layout_build(const double* positions, bool sizes_known) {
  WalkLayout& L = walk_layout();
  L.valid = false;
  L.leaves = false;
  L.src = positions;
  const int32_t root = parms.itreeroot;
  const int32_t ntreepart = parms.ntreepart;
  if (root == 0) return;
  int32_t* const size = L.size;
  int32_t* const pos = L.pos;
  WalkEntry* const w = L.w;
  auto set_entry = [&](int32_t k, int32_t p, int32_t pend) {
    pos[k] = p;
    WalkEntry& e = w[p];
    e.idx = k;
    e.skip = p + (k > ntreepart ? size[k] : 1);
    e.pend = pend;
    if (k > ntreepart) {
      const double* q = positions + 5 * static_cast<int64_t>(k - 1);
      e.x = q[0];
      e.y = q[1];
      e.z = q[2];
      e.h = q[4];
      e.r = datums.nodedata(1, k);
    }
  };
  auto sz = [&](int32_t k) { return k > ntreepart ? size[k] : 1; };
  const int32_t nlev = parms.ntreelevel;
  const int32_t nnode = root - ntreepart;
  // Subtree sizes, level by level upwards (children are on lower levels),
  // unless the build counted them.
  if (!sizes_known) {
#pragma omp parallel if (nnode > 4096)
    {
      const bool team = omp_get_num_threads() > 1;
      for (int32_t lev = 1; lev <= nlev; ++lev) {
        const int32_t n0 = datums.levelstart(lev), n1 = datums.levelstart(lev + 1) - 1;
        if (team && n1 - n0 > 512) {
#pragma omp for schedule(static)
          for (int32_t n = n0; n <= n1; ++n) {
            const int32_t d = datums.nodelink(2, n);
            size[n] = 1 + sz(d) + sz(datums.nodelink(1, d));
          }
        } else {
#pragma omp single
          for (int32_t n = n0; n <= n1; ++n) {
            const int32_t d = datums.nodelink(2, n);
            size[n] = 1 + sz(d) + sz(datums.nodelink(1, d));
          }
        }
      }
    }
  }
  // Walk positions from the root down: after node n its second daughter's
  // subtree, then its first daughter's.  Every position follows from the
  // parent's position and the subtree sizes alone, so the subtrees can be
  // laid out in any order: one thread lays out the top of the tree, opening
  // the largest subtree first, until it holds enough subtrees for the team;
  // then each thread lays out whole subtrees, depth first.
  auto place = [&](int32_t n) {
    const int32_t d = datums.nodelink(2, n);
    const int32_t s = datums.nodelink(1, d);
    const WalkEntry& e = w[pos[n]];
    const int32_t p = pos[n];
    set_entry(s, p + 1, e.pend + 1);
    set_entry(d, p + 1 + sz(s), e.pend);
    // Leaves before the daughters' entries: a subtree of n entries has
    // (n + 1) / 2 leaves (every node has two daughters).
    L.lbeg[p + 1] = L.lbeg[p];
    L.lbeg[p + 1 + sz(s)] = L.lbeg[p] + (sz(s) + 1) / 2;
  };
  set_entry(root, 0, 0);
  L.lbeg[0] = 0;
  static int32_t top[kLayoutSubtrees];
  int32_t ntop = 0;
  if (root > ntreepart) top[ntop++] = root;
  const int nthread = nnode > 4096 ? omp_get_max_threads() : 1;
  const int32_t want = std::min<int32_t>(kLayoutSubtrees - 1, 16 * nthread);
  auto larger = [&](int32_t u, int32_t v) { return size[u] < size[v]; };
  while (nthread > 1 && ntop > 0 && ntop < want) {
    std::pop_heap(top, top + ntop, larger);
    const int32_t n = top[ntop - 1];
    if (size[n] < 256) break;  // small enough for one thread
    --ntop;
    place(n);
    const int32_t d = datums.nodelink(2, n);
    for (const int32_t k : {datums.nodelink(1, d), d})
      if (k > ntreepart) {
        top[ntop++] = k;
        std::push_heap(top, top + ntop, larger);
      }
  }
  int32_t maxpend = 0;
#pragma omp parallel for schedule(dynamic, 1) if (nthread > 1 && ntop > 1) reduction(max : maxpend)
  for (int32_t t = 0; t < ntop; ++t) {
    int32_t stack[2 * nlevelmax + 4];
    int32_t sp = 0;
    stack[sp++] = top[t];
    while (sp > 0) {
      const int32_t n = stack[--sp];
      place(n);
      const int32_t d = datums.nodelink(2, n);
      const int32_t s = datums.nodelink(1, d);
      if (s > ntreepart) stack[sp++] = s;
      if (d > ntreepart) stack[sp++] = d;
    }
  }
  const int32_t nwall = w[0].skip;
#pragma omp parallel for schedule(static) if (nthread > 1) reduction(max : maxpend)
  for (int32_t q = 0; q < nwall; ++q) maxpend = w[q].pend > maxpend ? w[q].pend : maxpend;
  const int32_t nw = w[0].skip;
  L.maxpend = maxpend;
  L.lbeg[nw] = (nw + 1) / 2;
  L.valid = true;
}
