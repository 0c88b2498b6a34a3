// Tree driver: build, revision, and the walk with gravity over the current
// particles, with the tree timers.
#include "commons/active.h"
#include "commons/btree.h"
#include "commons/curlist.h"
#include "commons/ener1.h"
#include "commons/gravi.h"
#include "commons/neighbor_P.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "driver/error.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/treewalk.h"

namespace {

inline bool is_ptmass(int8_t ph) { return ph >= 1 && ph <= 9; }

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
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= nlst; ++k) {
    const int32_t ipart = curlist.listcur(k);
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
  tp(2) = tree_clock();
  switch (icall) {
    case 1:
      tp(46) = tree_clock();
      mtree(ntot, npart, positions);
      tp(47) = tree_clock();
      tp(48) += tp(47) - tp(46);
      break;
    case 2:
      tp(52) = tree_clock();
      revtree(ntot, npart, positions);
      tp(53) = tree_clock();
      tp(54) += tp(53) - tp(52);
      break;
    case 3:
    case 5:
      tp(49) = tree_clock();
      walk_current(ntot, npart, positions, forces, icall == 3);
      tp(50) = tree_clock();
      tp(51) += tp(50) - tp(49);
      break;
    default:
      error("insul  ", 2);
      return;
  }
  tp(3) = tree_clock();
  tp(1) += tp(3) - tp(2);
}
