// Block gravi: identities of the point-mass entries of this and the previous
// derivative evaluation, and the tree gravity of each point mass by its slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct gravi_t {
  FSmall<int64_t, iptdim> iuniqpt{};
  FSmall<int64_t, iptdim> iuniqptlast{};
  FArray2<float> gsink{4, iptdim};  // ax, ay, az, potential
};
inline gravi_t gravi;
