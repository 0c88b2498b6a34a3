// Block angm: this process's angular momentum about the origin and its
// magnitude.
#pragma once

struct angm_t {
  double angmx = 0, angmy = 0, angmz = 0;
  double angmtot = 0;
};
inline angm_t angm;
