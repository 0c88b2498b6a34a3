// Pair forces of one derivative evaluation: pressure with grad-h factors,
// artificial viscosity and its heating, the work term of the energy
// equation, softened self-gravity between neighbours, gas drag on solids,
// damping, external and rotating-frame forces; then the energy equation.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void forcei(int32_t nlst_in, int32_t nlst_end, int32_t nlst_tot, const FArray1<int32_t>& listcur,
            double dt, int32_t itime, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
            FArray2<double>& vxyzu, FArray2<double>& dvxyzu, const FArray1<float>& rho,
            const FArray1<float>& pr, const FArray1<float>& vsound, const FArray1<float>& alphaMM,
            FArray2<double>* ekcle, const FArray2<double>* radvec);

// The least number of mirrored pair halves the force loop's store holds for
// one stretch of targets (the stretches are otherwise a sixteenth of the
// places); returns the value it had.  The sums do not depend on it.
int64_t forcei_stretch_places(int64_t places);
