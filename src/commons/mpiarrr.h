// Block mpiarrr: the fitted decomposition.  splitpos holds the cartesian slab
// boundaries (31 per axis: boundary j of axis a at 31(a-1)+j, the entry
// nsplit(a) of an axis holding the largest coordinate on it) followed by the
// cut of every node k of the binary bisection tree at 93+k; boxmax and boxmin
// are the corners of the box round every slot of every process, nodebox the
// box of the binary node being cut (upper corner, then lower corner).
#pragma once
#include <cstdint>

#include "commons/farray.h"

constexpr int32_t nsplitcart = 93;    // cartesian entries of splitpos
constexpr int32_t nsplitnodes = 16384;  // binary-tree nodes of splitpos

struct mpiarrr_t {
  FSmall<double, nsplitcart + nsplitnodes> splitpos{};
  FSmall<double, 3> boxmax{};
  FSmall<double, 3> boxmin{};
  FSmall<double, 6> nodebox{};
};
inline mpiarrr_t mpiarrr;
