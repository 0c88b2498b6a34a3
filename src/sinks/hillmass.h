// Mass of a planet (isel = 0) or of point mass number isink (isel = 1) together
// with the gas of this process inside its Hill sphere about the central mass
// xmass, the sphere growing as gas mass is added.
#pragma once
#include <cstdint>

double hillmass(double mass, int32_t isel, double xmass, int32_t isink);

// The planet's Hill mass (the object of isel = 0) with the gas of all
// processes: the sphere grows with the gas inside it summed over every
// process at every step.  Collective: every process calls it and gets the
// same mass.
double hillmass_planet_all(double mass, double xmass);
