// Pieces shared by the decomposition routines.
#pragma once
#include <cmath>
#include <cstdint>

namespace decomp {

// The number of bisection levels, log2 of the process count; a count that is
// not a power of two stops the run.
int32_t power_of_two_levels();

}  // namespace decomp
