// Block tming: wall-clock limit, stop time and the dump cadence.
#pragma once
#include <cstdint>

struct tming_t {
  double tinterval = 0;    // wall seconds of the last synchronisation interval
  double tmax = 0;         // wall-clock limit of the run in minutes
  double tstop = 0;        // simulation time at which the run stops
  int32_t nstep = 0;       // a dump every nstep intervals
  int32_t nfullstep = 0;   // a full dump every nfullstep dumps
  int32_t icountstep = 0;  // intervals since the last dump
};
inline tming_t tming;
