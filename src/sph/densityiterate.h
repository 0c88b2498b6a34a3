// Density and smoothing-length iteration of one derivative evaluation.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Finds for listcur(istart..iend) the h and rho that agree with each other
// (rho + rhominval = m (1.2/h)^3), the grad-h term 1/omega, the gravity (in
// dvxyzu(1..4) during the iteration, then poten) and the neighbour lists in
// block compact; the equation of state of converged gas particles.
void densityiterate_gradh(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                          FArray2<double>& vxyzu, FArray2<double>& dvxyzu, int32_t istart,
                          int32_t iend, FArray1<int32_t>& listcur, int32_t itime,
                          FArray2<double>* ekcle);

// Density sums of one particle at its present h: walks for its neighbours and
// gravity and sets rho, dumrho (drho/dh), nneigh and dvxyzu(1..4) of ipart
// (an imported particle gets the partial sums of this process only).
// Returns the number of own neighbours, listed in neighlist[0..n-1].
int32_t densitygradh(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                     FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist);

// Number of passes of the last density iteration.
int32_t density_passes();
