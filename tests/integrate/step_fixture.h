// Fixtures of the integrator tests: a reset of the blocks the integrator
// uses, with the bookkeeping checker switched on.
#pragma once
#include <cstdint>

#include "commons/idim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "base/bins.h"
#include "support/testutil.h"

namespace steptest {

// Start-up state of one process, clock constants as the evolution driver
// sets them, no particles, empty bins, checker on.
inline void reset_clock() {
  testutil::start_process();
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  part.npart = 0;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    timeextra.nlstbins(b) = 0;
    timeextra.it1bin(b) = 0;
    timeextra.it2bin(b) = 0;
  }
  bin_checker().on = true;
}

// n live gas particles in slots 1..n with step s.
inline void particles_with_step(int32_t n, int32_t s) {
  part.npart = n;
  for (int32_t i = 1; i <= n; ++i) {
    phase.iphase(i) = 0;
    timei.isteps(i) = s;
  }
}

}  // namespace steptest
