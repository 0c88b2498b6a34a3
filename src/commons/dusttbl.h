// Block dusttbl: the dust evaporation table over log density: per row log rho,
// the upper log T, the opacity kept inside the evaporation range, the lower
// log T, and one unused column.
#pragma once
#include "commons/farray.h"

struct dusttbl_t {
  FArray2<double> dusttbl{1001, 5};
};
inline dusttbl_t dusttbl;
