// Block ener3: an additional potential term of each slot (0 in this
// configuration); cleared by the dump reader, moved by the restart sort.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct ener3_t {
  FArray1<float> potenadd{idim};
};
inline ener3_t ener3;
