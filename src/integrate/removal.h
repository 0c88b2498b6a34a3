// Removal of particles at the end of their full step: outside the dead
// radius, the disc section or the radial limits of a disc run, or inside the
// planet.
#pragma once
#include <cstdint>

// Tests particle slot i, which has just ended its full step at simulation
// time tnow, and removes it when it lies outside the run's limits.  Called
// from the parallel end-of-step pass; shared updates are made under the
// "killparticle" critical section.  Returns true when the particle was removed.
bool removal_test(int32_t i, double tnow);

// Appends the killed-particle records gathered during this event to the one
// killed-particle file, in rank order and, within a process, in list order.
// Collective: every process calls it once after each full-step pass, outside
// any parallel region.
void write_killed_records();
