// Block savernd: the state of the random generator ran1; iyr = 0 marks it
// as not yet seeded.  Saved in every dump.
#pragma once
#include <cstdint>

#include "commons/farray.h"

struct savernd_t {
  int32_t iyr = 0;          // last shuffled output
  FSmall<int32_t, 32> iv{}; // shuffle table
  int32_t idum = 0;         // generator state
};
inline savernd_t savernd;
