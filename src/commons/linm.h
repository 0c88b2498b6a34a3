// Block linm: this process's linear momentum and its magnitude.
#pragma once

struct linm_t {
  double linmx = 0, linmy = 0, linmz = 0;
  double linmtot = 0;
};
inline linm_t linm;
