// The pull of one particle met by a walk as a distant particle (direct
// gravity), shared by the sum over a walk's list and the sum taken during the
// walk itself.
#pragma once
#include <cstdint>

#include "commons/idim.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "tree/gravlaw.h"
#include "tree/treestop.h"

namespace treegrav {

inline bool is_ptmass(int8_t ph) { return ph >= 1 && ph <= 9; }

// Point-mass entry of particle i: its own slot, else the entry of the
// extended list (imported point masses); 0 when it has none.
inline int32_t sink_slot(int32_t i) {
  if (i <= idim && ptmass.iptpart(i) > 0) return ptmass.iptpart(i);
  for (int32_t s = 1; s <= ptmass.nptmasslocal && s <= iptdim; ++s)
    if (ptmass.listpm(s) == i) return s;
  return 0;
}

inline double planet_radius(int32_t i, double h) {
  const int32_t s = sink_slot(i);
  return s > 0 ? planet2.rplanet(s) * h : 0.0;
}

// Pull on a particle of phase phi (a point mass when isink; a planet's own
// surface radius Rself) from particle j of phase phj, mass m (as the tree
// counts it), smoothing length hj, at r2 = |d|^2 + 1e-20 and r = sqrt(r2).
inline PairGrav direct_pull(bool isink, int8_t phi, double Rself, int32_t j, int8_t phj, double m,
                            double hj, double r2, double r) {
  PairGrav g;
  if (!isink && !is_ptmass(phj)) {
    g = grav_newton(m, r2, r);
  } else if (phi == 5) {
    g = grav_taper(m, r2, r, Rself);
  } else if (phj == 5) {
    g = grav_taper(m, r2, r, planet_radius(j, hj));
  } else if (!grav_softened(ptsoft.iptsoft, ptsoft.psoft, m, r2, r, g)) {
    tree_stop(6, {" ERROR: unknown softening option in gforsa_P"});
  }
  return g;
}

}  // namespace treegrav
