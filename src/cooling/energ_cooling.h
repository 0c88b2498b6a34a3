// The per-particle interstellar model: the rate of change of the energy
// variable of one particle from the terms of the energy equation (pressure
// work, expansion, shock heating, the cooling options) with, for the
// interstellar cooling type 4, the update of its molecular-hydrogen,
// carbon-monoxide and ionisation fractions over the step and the energy rate
// of the net interstellar cooling.  No command calls it in this build; its
// caller must set words 1, 2, 3, 5, 6 and 10 of block h2 first.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Arguments as the energy equation's, with the five per-slot abundance
// arrays, the step dt and the 4-byte densities.  dvxyzu(4, ipart) holds the
// pressure-work sum on entry and the rate on return.  Words 11 to 14 of block
// h2 are left with this call's columns, attenuation exponent and shielding.
void energ_cooling(const int32_t& ipart, const int32_t& unused, const int32_t& npart, const double& time,
                   const FArray2<double>& vxyzu, FArray2<double>& dvxyzu, const FArray2<double>& xyzmh,
                   FArray1<double>& h2ratio, const double& dt, FArray1<double>& abhpq, FArray1<double>& abeq,
                   FArray1<double>& abHIq, FArray1<double>& abco, const FArray1<float>& rho);

// Hydrogen recombination rate r (cm^-3 s^-1) and ionisation rate per atom
// ion (1/s) at temperature t (K), hydrogen-nucleus density n (cm^-3),
// neutral column nhi (cm^-2) and electron and proton fractions xe, xp.
void hchem(const double& t, const double& n, const double& nhi, const double& xe, const double& xp, double& r,
           double& ion);

// The inner physics, one piece each.
namespace ism {

// Self-shielding factor of H2 at the H2 column colh2 (cm^-2).
double h2_self_shielding(double colh2);

// The sub-step count of the molecular update from the first estimate of the
// net molecular rate r (cm^-3 s^-1) at H2 fraction x, hydrogen density n and
// step length dts (s): 5000 at a zero rate, else at least 201, more when
// destruction is fast; tau and q are the time scale and ratio shown by the
// diagnostics.  The count is held at most kMaxSubsteps.
constexpr int32_t kMaxSubsteps = 10000000;
int32_t h2_substeps(double r, double x, double n, double dts, double& tau, double& q);

// The step count of the carbon-monoxide update on one sub-step of length
// delta: from the density rho (code units) when there is no CO yet (it may be
// 0: nothing forms), else from the time scale of the current rate v (at
// least 1).  Formed in double precision and held at most kMaxCoSteps.
constexpr int32_t kMaxCoSteps = 100000;
int32_t co_steps(double c, float rho, double delta, double v);

}  // namespace ism
