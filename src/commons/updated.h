// Block updated: own particles not advanced now whose density was refreshed
// as neighbours of a listed or imported particle (the list itself is listupd
// of block datums, count numberupdated of block parms).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct updated_t {
  FArray1<int8_t> iupdated{idim};  // logical
};
inline updated_t updated;
