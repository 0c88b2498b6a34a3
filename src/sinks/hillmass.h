// Mass of a planet (isel = 0) or of point mass number isink (isel = 1) together
// with the gas of this process inside its Hill sphere about the central mass
// xmass, the sphere growing as gas mass is added.
#pragma once
#include <cstdint>

double hillmass(double mass, int32_t isel, double xmass, int32_t isink);
