// Block timei: per slot the start, half-step time and step length on the
// integer clock of one synchronisation interval (clock 0 .. imax).  Steps are
// powers of two between 2 and 2^30; it1 is imaxstep once the half step is
// done.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct timei_t {
  FArray1<int32_t> it0{idim};
  FArray1<int32_t> it1{idim};
  FArray1<int32_t> isteps{idim2};
  int32_t imaxstep = 0;  // 2^30: later than any event
  int32_t imax = 0;      // 2^29: clock units of one interval
  int32_t inextprint = 0;  // clock time at or after which the next progress line is due
  int32_t iskipcheck = 0;  // 0 on every entry of the integrator
};
inline timei_t timei;
