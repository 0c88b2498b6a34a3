// Domain decomposition: owner of a position, and the migration of particles
// and point masses to their owners after every interval.
#pragma once
#include <cstdint>

// Owner rank of position (x, y, z) under decomposition letter type.
int32_t classify(char type, double x, double y, double z);
// Owner rank of (x, y, z) by the disc rule (reads mpitype for "p").
int32_t classify_disc(double x, double y, double z);
// The binary-bisection, cartesian-slab and sphere rules on their own.
int32_t classify_binary(double x, double y, double z);
int32_t classify_cartesian(double x, double y, double z);
int32_t classify_sphere(double x, double y, double z);

// Refuses, before any interval is spent, a decomposition that the process
// count cannot carry: an unknown letter, "b" or "c" on a count that is not a
// power of two, "c" on fewer than 4 processes.  Warns that "s" gathers every
// particle on process 0.  Every process calls it at the start of a run.
void check_decomposition();

// Moves particles and point masses to the processes owning their positions,
// then rebuilds ghosts, time bins and the tree.  Collective.
void balance();
