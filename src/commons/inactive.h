// Block inactive: slots of removed particles kept for re-use.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct inactive_t {
  FArray1<int32_t> listinactive{idim};
  int32_t nlistinactive = 0;
};
inline inactive_t inactive;
