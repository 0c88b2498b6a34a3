// Block part: positions, masses, smoothing lengths, velocities and the
// specific internal energy (or entropy constant) of every particle slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct part_t {
  FArray2<double> xyzmh{5, idim2};  // x, y, z, m, h (own slots, then ghosts)
  FArray2<double> vxyzu{4, idim2};  // vx, vy, vz, u
  int32_t npart = 0;                // slots in use on this process
};
inline part_t part;
