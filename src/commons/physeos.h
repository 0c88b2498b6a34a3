// Block physeos: the ratios of specific heats and the transition densities
// (code units) of the physical barotropic equation of state.
#pragma once

struct physeos_t {
  double gamphys1 = 0;
  double gamphys2 = 0;
  double gamphys3 = 0;
  double rhophys1 = 0;
  double rhophys2 = 0;
  double rhophys3 = 0;
  double rhophys4 = 0;
  double rhophys5 = 0;
  double rhophys6 = 0;
};
inline physeos_t physeos;
