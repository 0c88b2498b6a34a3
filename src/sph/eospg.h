// Equation of state of one gas particle: pressure and sound speed from its
// density and energy variable, by the equation-of-state letter.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Sets pr(ipart) and vsound(ipart) from rho(ipart) and vxyzu(4,ipart) (the
// specific internal energy, or the entropy constant with the "entropy"
// variable).  The barotropic ("v", "x") and polytropic ("p") laws also write
// the energy that follows from the density into vxyzu(4,ipart).  ekcle is the
// radiation-transport array of the caller; the laws of this configuration do
// not read it, so it may be null.  Safe to call for different particles from
// several threads at once.
void eospg(int32_t ipart, FArray2<double>& vxyzu, const FArray1<float>& rho, FArray1<float>& pr,
           FArray1<float>& vsound, const FArray2<double>* ekcle = nullptr);
