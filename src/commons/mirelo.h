// Block mirelo: the planetesimal heating tables and the per-particle heating
// array that the pre-run set-up clears.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct mirelo_t {
  FArray2<double> pheattbl{100, 1000};  // heating rate per unit mass (code units)
  FSmall<double, 2> pheatrange{};
  FSmall<double, 2> pheatmass{};        // code units (read in Earth masses)
  FArray1<double> pheatpart{idim};
};
inline mirelo_t mirelo;
