// Velocity divergence, curl and the softening grad-h term of the listed
// particles, the density extrapolation of their non-current neighbours and
// the copy to ghosts.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void divv_gradhsoft(double dt, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                    FArray2<double>& vxyzu, int32_t istart, int32_t iend,
                    const FArray1<int32_t>& listcur, int32_t itime, FArray2<double>* ekcle);

// The three kernel sums of particle ipart over its nneigh neighbours.
void divvcurlvgrad(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                   const FArray2<double>& vxyzu, int32_t nneigh, const int32_t* neighbours);

// Predicts the density of a non-current particle to the time of the event
// from its stored divergence and renews its equation of state.
void extrapolate(int32_t ipart, double dt, int32_t itime, FArray1<float>& rhopred,
                 FArray2<double>& vxyzu, FArray1<float>& pr, FArray1<float>& vsound,
                 FArray2<double>* ekcle);
