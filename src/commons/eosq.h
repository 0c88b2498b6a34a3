// Block eosq: pressure and sound speed of every slot.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct eosq_t {
  FArray1<float> pr{idim2};
  FArray1<float> vsound{idim2};
};
inline eosq_t eosq;
