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
// one stretch of targets, for the tests (the stretches are otherwise a
// sixteenth of the places); 0, the run's own: a sixteenth, at least 2^17
// and at least what the candidates' pages hold (pair_scratch).  Returns the
// value it had.  The sums do not depend on it.
int64_t forcei_stretch_places(int64_t places);

// The block the force loop keeps its mirrored pair halves in, room for
// ncompactmax + 1 records of 48 bytes, reserved at the first call and
// committed page by page as it is written.  The density iteration keeps its
// candidate neighbours (ncompactmax 4-byte entries) at its start: they are
// dead once the passes agree and the force loop runs, so the loop's
// stretches may take the pages the candidates touched at no cost in memory.
void* pair_scratch();
