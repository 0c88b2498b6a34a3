// Block etavar: the physical and the artificial resistivity of every
// magnetic-field slot (code units), from the magnetic-field diagnostics.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct etavar_t {
  FArray2<float> etavar{2, imhd};
};
inline etavar_t etavar;
