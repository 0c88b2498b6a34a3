// Block tlist: the scratch list that the callers of the brute-force neighbour
// search collect their results in.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct tlist_t {
  FArray1<int32_t> listtemp{nbruteneigh};
  int32_t nlisttemp = 0;
};
inline tlist_t tlist;
