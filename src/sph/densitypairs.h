// The density sums of a particle over a run of its neighbours, four
// neighbours a register where the processor has AVX2.
#pragma once

#include <cstdint>

namespace sph {

// Adds to s and d the density sums of n neighbours of masses m[k] at squared
// separations r2[k] from a particle of smoothing length h, in the order k =
// 0..n-1: each neighbour's terms with the arithmetic of density_pair, added
// one after another as density_pair adds them, so the sums are bit for bit
// those of n calls of density_pair.
void density_pairs(const double* m, const double* r2, int32_t n, double h, double& s, double& d);

// Whether density_pairs uses four lanes a register where the processor has
// AVX2 (tests switch it off to compare with one neighbour at a time).
inline bool density_pairs_wide = true;

// How many neighbours a caller gathers before it hands them on.
constexpr int32_t kDensityPairsRun = 64;

}  // namespace sph
