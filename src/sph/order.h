// Order keys of particle slots: sums whose terms come from several particles
// are taken in the order of these keys, so that their values do not depend on
// which slot a particle occupies, on thread timing or on message arrival.
#pragma once
#include <cstdint>

#include "commons/ghost.h"
#include "commons/sort.h"
#include "commons/unique.h"

namespace sph {

// The identity of the particle in slot s: an own particle's (identities are
// stored by dump position), a ghost's real particle's, an imported copy's
// (stored by slot).
inline int64_t order_key(int32_t s, int32_t npart, int32_t ntot) {
  if (s <= npart) return unique.iunique(sort.idumpslot(s));
  if (s <= ntot) return unique.iunique(sort.idumpslot(ghost.ireal(s)));
  return unique.iunique(s);
}

}  // namespace sph
