// Block setbin: total mass of the point masses placed at set-up and the
// initial angular velocity at radius 1 (code units).
#pragma once

struct setbin_t {
  double ptmasssum = 0;
  double omegainit = 0;
};
inline setbin_t setbin;
