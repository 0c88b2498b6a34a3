// Block boundheight: height of the optically thin surface of a disc, in local
// scale heights, at 1001 radii from the inner disc radius outward, and the
// radial step between them.
#pragma once
#include "commons/farray.h"

struct boundheight_t {
  FSmall<double, 1001> boundheight{};  // entry k at rmind + (k-1) drbound
  double drbound = 0.0;
};
inline boundheight_t boundheight;
