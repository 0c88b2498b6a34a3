// Block timeextra: the time bins.  Bin b (1..nbinmax) holds the particles
// whose step is 2^b clock units; it1bin(b) is the clock time of its pending
// half step (imaxstep once done), it2bin(b) that of its full step.  Column b
// of listbins lists its particles in entries 1..nlstbins(b).
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct timeextra_t {
  FArray1<int32_t> nlstbins{nbinmax};        // entries of each bin's list
  FArray1<int32_t> it1bin{nbinmax};          // pending half step of each bin
  FArray1<int32_t> it2bin{nbinmax};          // pending full step of each bin
  FArray1<int32_t> it2{idim};                // end of each particle's step, it0 + isteps
  FArray2<int32_t> listbins{idim, nbinmax};  // (entry, bin): the slots of each bin
  int32_t ibinpredict = 0;                   // highest bin predicted at this event
};
inline timeextra_t timeextra;
