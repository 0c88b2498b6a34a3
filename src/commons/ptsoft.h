// Block ptsoft: softening of point-mass gravity: length and law (0 Newtonian,
// 1 cubic spline, 2 Plummer, 3 fourth-root law).
#pragma once
#include <cstdint>

struct ptsoft_t {
  double psoft = 0.0;
  int32_t iptsoft = 0;
};
inline ptsoft_t ptsoft;
