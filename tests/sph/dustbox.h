// A box of gas on a cubic lattice with solid particles on the lattice of the
// cube centres, moving through the gas: the fixture of the two-fluid drag
// tests.  One evaluation of a full-step event applies the drag of a step dt.
#pragma once
#include <cmath>
#include <functional>
#include <vector>

#include "commons/call.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/fullstep.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/timei.h"
#include "commons/unique.h"
#include "sph/derivi.h"
#include "sph/sphfixture.h"
#include "tree/tree.h"

namespace dustbox {

struct Body {
  double x[3], m, h, v[3];
  int kind;
};

// Gas of unit spacing and mass on an n^3 lattice, solids of mass md on the
// (n-1)^3 cube centres with velocity v0.
inline std::vector<Body> make(int n, double md, const double v0[3]) {
  std::vector<Body> b;
  const double off = 0.5 * (n - 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) b.push_back({{i - off, j - off, k - off}, 1.0, 1.2, {0, 0, 0}, 0});
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j)
      for (int k = 0; k + 1 < n; ++k)
        b.push_back({{i - off + 0.5, j - off + 0.5, k - off + 0.5}, md, 1.2, {v0[0], v0[1], v0[2]}, 11});
  return b;
}

// Solid radius times material density of the one solid type.
constexpr double srho = 1.0;

// Loads the selected bodies (global identities k+1) as own particles and runs
// one full-step evaluation with step dt; returns the own identities in slot
// order.
inline std::vector<int> evaluate(const std::vector<Body>& all, double dt, int nproc, int rank,
                                 const std::function<bool(const Body&)>& mine) {
  sphtest::reset_run();
  mpi.numproc = nproc;
  mpi.iproc = rank;
  planetesimal_i.n_planetesimal_types = 1;
  planetesimal.prad(1) = 0.5;
  planetesimal.prho(1) = srho / 0.5;
  call.icall = 3;
  std::vector<sphtest::Particle> sel;
  std::vector<int> ids;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (mine(all[k])) {
      const Body& b = all[k];
      sel.push_back({b.x[0], b.x[1], b.x[2], b.m, b.h, b.v[0], b.v[1], b.v[2], 1.0});
      ids.push_back(static_cast<int>(k) + 1);
    }
  sphtest::load(sel);
  for (std::size_t i = 1; i <= sel.size(); ++i) {
    unique.iunique(i) = ids[i - 1];
    phase.iphase(i) = static_cast<int8_t>(all[ids[i - 1] - 1].kind);
    fullstep.isfullstep(i) = 1;
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = f2.f2vxyzu(c, i) = 0.0;
  }
  mtree(part.npart, part.npart, dum.dumxyzmh);
  derivi(dt, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, part.npart, part.npart,
         dum.dumalpha, nullptr);
  return ids;
}

}  // namespace dustbox
