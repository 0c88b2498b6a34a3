// Time integration: one synchronisation interval of every particle on its
// own power-of-two step, and the first smoothing lengths of a new set.
#pragma once
#include <cstdint>

// Advances every particle of this process through one synchronisation
// interval of length dtmax (time units).  Collective: every process calls it
// once per interval and takes part in every event.
void step(double dtmax);

// Initial smoothing lengths and densities of a new particle set: ghosts, a
// tree build and a first derivative evaluation (call 1).  Collective.
void hcalc();
