// Block call: the number of the derivative evaluation in progress, set before
// each evaluation: 1 the first evaluation of a particle set, 2 a half-step
// event, 3 a full-step event, 4 the evaluation of newly injected particles.
// Calls 1 and 4 fill the first derivative set (f1), calls 2 and 3 the second
// (f2).
#pragma once
#include <cstdint>

struct call_t {
  int32_t icall = 0;
};
inline call_t call;
