// Block sort: the restart sort key of each slot (scratch afterwards) and the
// two inverse maps between particle slots and positions in this process's
// part of the dump file.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct sort_t {
  FArray1<double> sortkey{idim};      // sort key, then copy buffer and scratch
  FArray1<int32_t> idumpslot{idim2};  // dump position of each slot
  FArray1<int32_t> idumporder{idim};  // slot of each dump position
};
inline sort_t sort;
