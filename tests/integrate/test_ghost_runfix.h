// Fixtures of the whole-run ghost tests: an isothermal gas run in the unit
// box with the real tree and derivatives, and a uniform lattice filling it.
#pragma once
#include <vector>

#include "commons/btree.h"
#include "commons/current.h"
#include "commons/nlim.h"
#include "commons/physcon.h"
#include "commons/rbnd.h"
#include "commons/varet.h"
#include "driver/startup.h"
#include "prepare/kernel.h"
#include "sph/derivi.h"
#include "step_harness.h"

namespace ghostrun {

using steptest::Body;

// Isothermal gas of sound speed about 1 with artificial viscosity, unit box.
inline void sph_run(int ibound, double dtinit) {
  static bool locks_made = false;
  if (!locks_made) {
    init_locks();
    locks_made = true;
  }
  steptest::reset_run(dtinit);
  // No slot above the particles may be left current by an earlier test: the
  // ghosts that will sit there are never current.
  current.iscurrent.zero();
  physcon.pi = 3.141592653589;
  ktable();
  typef.ipresgrad = 1;
  typef.iartvisc = 1;
  typef.ibound = ibound;
  cgas.encal = "i";
  cgas.gamma = 1.0;
  varet.varet = "intener";
  btree.treeacc = 0.5;
  nlim.nlmin = 30;
  nlim.nlmax = 70;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
  derivi_check_options();
}

// n^3 particles at the cell centres of the unit box, unit total mass, all
// moving at v.
inline std::vector<Body> lattice(int n, const double v[3]) {
  std::vector<Body> b;
  const double dx = 1.0 / n, m = 1.0 / (double(n) * n * n);
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < n; ++c)
      for (int d = 0; d < n; ++d)
        b.push_back({-0.5 + (a + 0.5) * dx, -0.5 + (c + 0.5) * dx, -0.5 + (d + 0.5) * dx, m, 1.2 * dx,
                     v[0], v[1], v[2], 1.0});
  return b;
}

}  // namespace ghostrun
