// Block setloc: the three single-precision velocity grids of a set-up, x
// cell number fastest.  Sized from the grid edge when a grid is read.
#pragma once
#include <cstdint>
#include <vector>

struct setloc_t {
  int32_t nvgrid = 0;  // edge of the grids held
  std::vector<float> vgridx, vgridy, vgridz;
  // Cell (ix, iy, iz), each counted from 1.
  static std::size_t at(int32_t n, int32_t ix, int32_t iy, int32_t iz) {
    return (static_cast<std::size_t>(iz - 1) * n + (iy - 1)) * n + (ix - 1);
  }
};
inline setloc_t setloc;
