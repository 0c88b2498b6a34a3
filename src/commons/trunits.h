// Block trunits: parameters of the analytic external potentials.
#pragma once
#include "commons/farray.h"

struct trunits_t {
  FSmall<double, 16> trpar{};
};
inline trunits_t trunits;
