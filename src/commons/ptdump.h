// Block ptdump: the point-mass file, its unit and its record cadence.
#pragma once
#include <cstdint>

#include "commons/ftext.h"

struct ptdump_t {
  int32_t iptdumpflag = 0;
  int32_t iptdumpnext = 0;  // clock time of the next point-mass record
  int32_t iuptmass = 0;     // unit of the point-mass file
  int32_t nptdumps = 0;     // records per interval
  FText<25> ptfile;
};
inline ptdump_t ptdump;
