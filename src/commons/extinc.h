// Blocks extinc and extinc2: the radiative heating rates of each gas particle
// and the bookkeeping of when its column density is worked out again.  The
// dust radiative option is not built in: both blocks hold one slot.
#pragma once
#include "commons/farray.h"

constexpr int32_t iextinc = 1;  // slots of the extinction blocks

struct extinc_t {
  FArray2<float> extinc{4, iextinc};  // values 1 and 4: the two watched heating rates
};
inline extinc_t extinc;

struct extinc2_t {
  FArray2<float> heatingISRold{2, iextinc};  // the watched rates at the last update
  FArray1<int32_t> icolumnstep{iextinc};     // update interval, integer clock units
  FArray1<int32_t> icolumnnext{iextinc};     // integer clock time of the next update
};
inline extinc2_t extinc2;
