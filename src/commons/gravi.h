// Block gravi: identities of the point-mass entries of this and of the
// previous density iteration, and the stored tree gravity (x, y, z,
// potential) of each point-mass slot, reused while the point masses stay
// the same.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct gravi_t {
  FSmall<int64_t, iptdim> iuniqpt{};
  FSmall<int64_t, iptdim> iuniqptlast{};
  FArray2<float> gsink{4, iptdim};
};
inline gravi_t gravi;
