// Rate of the per-particle viscosity coefficient and the (zero) rate of h of
// every own listed particle: the last step of a derivative evaluation.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void dissipative_source(int32_t istart, int32_t iend, int32_t npart, const FArray2<double>& xyzmh,
                        FArray2<float>& dha, const FArray1<float>& dumrho,
                        const FArray1<float>& vsound, const FArray1<float>& dumalpha);
