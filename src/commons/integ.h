// Block integ: integration tolerances.
#pragma once
#include <cstdint>

struct integ_t {
  double tolgas = 0;      // tolerance for gas
  double errfac = 0;      // error coefficient 1/512
  double tolptm = 0;      // tolerance for point masses
  double tolh = 0;        // tolerance for smoothing lengths
  double tolrad = 0;      // tolerance of implicit radiative transfer
  int32_t icountint = 0;
};
inline integ_t integ;
