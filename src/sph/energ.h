// Energy equation of one gas particle: replaces the work sum in dvxyzu(4, ipart)
// by the rate of the energy variable.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void energ(int32_t ipart, int32_t npart, int32_t ntot, double t, const FArray2<double>& vxyzu,
           FArray2<double>& dvxyzu, const FArray2<double>& xyzmh, const FArray1<float>& rho);

// The thermal-equilibrium cooling curve: net heating per unit mass in code
// units for a particle of specific energy u and density rho.
double cooling_curve_rate(double u, double rho);
