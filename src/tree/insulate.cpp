// Tree driver: build, revision, and the walk with gravity over the current
// particles, with the tree timers.
#include <parallel/algorithm>

#include <cstdlib>

#include "commons/active.h"
#include "commons/btree.h"
#include "commons/curlist.h"
#include "commons/ener1.h"
#include "commons/gravi.h"
#include "commons/neighbor_P.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "base/error.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/treewalk.h"
#include "tree/walklayout.h"

namespace {

inline bool is_ptmass(int8_t ph) { return ph >= 1 && ph <= 9; }

// The current particles in the order of the walk-order copy of the tree, so
// that consecutive walks share the parts of the tree they read.  Each
// particle's results do not depend on the order.  Allocated on first use.
struct WalkOrder {
  struct Key {
    int32_t pos, ipart;
  };
  Key* keys = nullptr;
  WalkOrder() {
    keys = static_cast<Key*>(std::calloc(idim2 + 1, sizeof(Key)));
    if (!keys) std::abort();
  }
};

const WalkOrder::Key* walk_order(int32_t nlst, const double* p) {
  static WalkOrder wo;
  const WalkLayout& L = walk_layout();
  const bool ordered = L.valid && L.src == p && tree_walk_use_layout;
  const int32_t ntreepart = parms.ntreepart;
#pragma omp parallel for schedule(static)
  for (int32_t k = 1; k <= nlst; ++k) {
    const int32_t i = curlist.listcur(k);
    // Any key gives a permutation of the list; slots outside the tree sort first.
    wo.keys[k - 1] = {ordered && i >= 1 && i <= ntreepart ? L.pos[i] : 0, i};
  }
  if (ordered)
    __gnu_parallel::sort(wo.keys, wo.keys + nlst,
                         [](const WalkOrder::Key& a, const WalkOrder::Key& b) { return a.pos < b.pos; });
  return wo.keys;
}

// Walks every particle of the current list; with store, keeps its gravity.
void walk_current(int32_t ntot, int32_t npart, const FArray2<double>& positions, FArray2<double>& forces,
                  bool store) {
  bool clear_overflow = false;
  if (store && curlist.nlst == active.nactive) {
    if (neighbor.numoverflow > neighbor.numoverflowmax) neighbor.numoverflowmax = neighbor.numoverflow;
    neighbor.numoverflow = 0;
    clear_overflow = true;
  }
  const int32_t nlst = curlist.nlst;
  const int32_t igrav = typef.iselfgrav;
  const double theta = btree.treeacc;
  const WalkOrder::Key* order = walk_order(nlst, positions.data());
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= nlst; ++k) {
    const int32_t ipart = order[k - 1].ipart;
    if (clear_overflow) neighbor.ioverflow(ipart) = 0;
    treewalk(ipart, npart, ntot, positions, theta, igrav);
    const bool isink = is_ptmass(phase.iphase(ipart));
    double ax = 0.0, ay = 0.0, az = 0.0, pot = 0.0;
    if (igrav != 0 || isink) {
      treelists_t& tl = treelists;
      gforsa(ipart, ntot, tl.nlistga, tl.listga.data(), positions, ax, ay, az, pot);
      gforsn(ipart, ntot, tl.nlistgn, tl.listgn.data(), positions, ax, ay, az, pot);
      pot = -pot;
    }
    if (!store) continue;
    forces(1, ipart) = ax;
    forces(2, ipart) = ay;
    forces(3, ipart) = az;
    ener1.poten(ipart) = static_cast<float>(pot);
    if (isink) {
      int32_t s = 0;
      for (int32_t t = 1; t <= ptmass.nptmass; ++t)
        if (ptmass.listpm(t) == ipart) {
          s = t;
          break;
        }
      if (s > 0) {
        gravi.gsink(1, s) = static_cast<float>(ax);
        gravi.gsink(2, s) = static_cast<float>(ay);
        gravi.gsink(3, s) = static_cast<float>(az);
        gravi.gsink(4, s) = static_cast<float>(pot);
      }
    }
  }
}

}  // namespace

void insulate(int32_t icall, int32_t iunused, int32_t ntot, int32_t npart, FArray2<double>& positions,
              FArray2<double>& forces) {
  auto& tp = perform.tperf;
  // Runs one phase between the clock readings tp(start) and tp(end) and adds
  // its seconds to tp(acc).
  auto timed = [&tp](int start, int end, int acc, auto phase) {
    tp(start) = tree_clock();
    phase();
    tp(end) = tree_clock();
    tp(acc) += tp(end) - tp(start);
  };
  tp(2) = tree_clock();
  switch (icall) {
    case 1:
      timed(46, 47, 48, [&] { mtree(ntot, npart, positions); });
      break;
    case 2:
      timed(52, 53, 54, [&] { revtree(ntot, npart, positions); });
      break;
    case 3:
    case 5:
      timed(49, 50, 51, [&] { walk_current(ntot, npart, positions, forces, icall == 3); });
      break;
    default:
      error("insul  ", 2);
      return;
  }
  tp(3) = tree_clock();
  tp(1) += tp(3) - tp(2);
}
