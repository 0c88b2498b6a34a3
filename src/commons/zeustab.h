// Block zeustab: the injection table of a disc section, one entry per
// boundary cell of the disc grid through which gas flows into the section:
// (1) cumulative probability by mass flux, ending at 1; (2) cylindrical radius
// of the cell centre, negative on the side phi = -phirange; (3) height of the
// cell centre; (4-6) velocity vx, vy, vz.  Entries run side by side, row by
// row, cell by cell outwards.
#pragma once
#include <cstdint>

#include "commons/farray.h"

constexpr int32_t numinjectmax = 10001;  // entries of the table

struct zeustab_t {
  FArray2<double> injtab{6, numinjectmax};
  double dthetazeus = 0;  // polar spacing of the grid, the height of every row
  int32_t ninject = 0;    // entries in use
};
inline zeustab_t zeustab;
