// Block compact: the neighbour lists of one derivative evaluation.  Entry k
// (own listed particles first, then the imported ones) is
// compentry(1..3,k) = (number of neighbours, offset of the first one in
// compneigh minus one, particle slot); its neighbours are
// compneigh(offset+1 .. offset+number), local slots only.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct compact_t {
  FArray2<int32_t> compentry{3, idim2};
  FArray1<int32_t> compneigh{ncompactmax};
  // The count of entries, taken by every thread of the density passes as it
  // stores a list, has a cache line of its own: on the line of the arrays'
  // addresses it would make every thread that reads the lists wait for it.
  alignas(64) int32_t ncompact = 0;  // entries in use
  int32_t ncompactlocal = 0;         // entries of own particles (the first ones)
};
inline compact_t compact;
