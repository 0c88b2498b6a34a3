// Block delay: the not-accretable mark of each slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct delay_t {
  FArray1<int32_t> notacc{idim};
};
inline delay_t delay;
