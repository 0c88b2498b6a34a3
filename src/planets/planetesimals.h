// Solid bodies placed on random Keplerian orbits about a star of unit mass
// at the origin.
#pragma once
#include <cstdint>

// One body in slot i with elements drawn below eccmax, incmax and a
// semi-major axis between amin and amax; no prompts.
void orbital_elements(int32_t i, double eccmax, double incmax, double amin, double amax);

// The eccentric anomaly from the mean anomaly M by the 20-term power series
// of Kepler's equation E - e sin E = M.
double kepler_series(double e, double M);
// The true anomaly on [0, 2 pi) of eccentric anomaly E.
double true_anomaly(double e, double E);
