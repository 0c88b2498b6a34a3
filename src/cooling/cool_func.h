// The net interstellar cooling of gas at a given temperature, density and
// composition, from the rate table of block coolr, and the level populations
// of the three-level fine-structure systems.  Both read only their arguments
// and the table, so they may run for many particles on separate threads.
#pragma once

constexpr int ncool_abund = 9;   // H2, H, e, H+, O, C, C+, Si, Si+ per hydrogen nucleus
constexpr int ncool_terms = 11;  // the terms of the net cooling

// t: temperature (K); n: number density of hydrogen nuclei (cm^-3); length:
// column length of the dust attenuation (cm; half of it is used); ab: the
// nine abundances.  Writes the net cooling lambda (erg cm^-3 s^-1, positive
// when the gas loses energy) and its eleven terms: 1 gas-grain exchange, 2 H2
// lines, 3 atomic cooling, 4 cosmic-ray heating, 5 photoelectric heating,
// 6 recombination cooling on grains, 7 O I, 8 C I, 9 Si I, 10 C II, 11 Si II.
// A temperature that is not a number stops the job with "Fatal error in
// cool_func".
void cool_func(const double& t, const double& n, const double& length, const double* ab, double& lambda,
               double* terms);

// Steady-state fractional populations f0, f1, f2 of a three-level system
// from the upward rates r01, r02, r12 and the downward rates r10, r20, r21
// (s^-1).  With no upward rate the system sits in its ground level.
void three_level_pops(const double& r01, const double& r02, const double& r12, const double& r10,
                      const double& r20, const double& r21, double& f0, double& f1, double& f2);
