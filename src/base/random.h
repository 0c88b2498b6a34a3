// Random numbers: the minimal-standard generator with a shuffle table, state
// in block savernd (carried by the dumps), and Gaussian deviates from it.
#pragma once
#include <cstdint>

// Uniform deviate in (0, 1), never above 0.99999988.  idum <= 0 reseeds the
// generator from idum; a positive value continues the stored sequence.
double ran1(int32_t idum);
// Gaussian deviate of mean 0 and variance 1 (polar method, one spare kept).
double gasdev(int32_t idum);
