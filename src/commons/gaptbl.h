// Block gaptbl: the gap-depth table of a disc with a planet; row 1 (columns
// 2..9) and column 1 (rows 2..7) hold the two axes, the rest the values.
#pragma once
#include "commons/farray.h"

struct gaptbl_t {
  FArray2<double> gaptbl{7, 9};
};
inline gaptbl_t gaptbl;
