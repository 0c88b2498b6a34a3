// Block unique: the permanent identity of the particle at each dump position,
// and the largest identity issued.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct unique_t {
  FArray1<int64_t> iunique{idim2};
  int64_t iuniquemax = 0;
};
inline unique_t unique;
