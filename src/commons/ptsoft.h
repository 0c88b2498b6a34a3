// Block ptsoft: the softening of point-mass gravity.
#pragma once
#include <cstdint>

struct ptsoft_t {
  double psoft = 0.0;   // softening length
  int32_t iptsoft = 0;  // law: 0 Newtonian, 1 cubic spline, 2 Plummer, 3 fourth root
};
inline ptsoft_t ptsoft;
