// Block planetesimal_i: number of planetesimal types and the nearest planet of each slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct planetesimal_i_t {
  int32_t n_planetesimal_types = 0;  // 1..nplanetesimal_maxtype, 0 when none
  FArray1<int32_t> inearplan{idim};
};
inline planetesimal_i_t planetesimal_i;
