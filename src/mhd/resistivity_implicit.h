// Implicit Ohmic diffusion of the magnetic field over one particle step:
// backward-Euler equations B_a - dt_a sum_b K_ab (B_b - B_a) = B_a(old) for
// every gas particle of significant resistivity, solved by iteration to a
// tolerance of 1e-6 on the change of the field, across processes.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void resistivity_implicit(int32_t unused1, int32_t nreport1, int32_t unused3, double dt,
                          int32_t nreport2, int32_t npart, int32_t ntot, FArray2<double>& Bxyz,
                          const FArray2<double>& xyzmh, const FArray2<double>& vxyzu,
                          const FArray1<float>& rho, const FArray1<float>& vsound,
                          const FArray1<float>& alphaMM, int32_t& iterres, double& resmax);
