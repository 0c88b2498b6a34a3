// Block dissi: general damping and the resistivity factor.
#pragma once

struct dissi_t {
  double damp = 0;    // general damping coefficient
  double etamhd = 0;  // resistivity factor
};
inline dissi_t dissi;
