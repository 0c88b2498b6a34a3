// Domain decomposition: owner of a position, and the migration of particles
// and point masses to their owners after every interval.
#pragma once
#include <cstdint>

// Owner rank of position (x, y, z) under decomposition letter type.
int32_t classify(char type, double x, double y, double z);
// Owner rank of (x, y, z) by the disc rule (reads mpitype for "p").
int32_t classify_disc(double x, double y, double z);
// Moves particles and point masses to the processes owning their positions,
// then rebuilds ghosts, time bins and the tree.  Collective.
void balance();
