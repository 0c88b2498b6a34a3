// Block cumradtab: inverse cumulative radial distribution of a disc section;
// entry n is the radius inside which a fraction n/10001 of the particles lie.
#pragma once
#include "commons/farray.h"

struct cumradtab_t {
  FSmall<double, 10001, 0> cumradtab{};  // 0..10000
};
inline cumradtab_t cumradtab;
