// Domain decomposition: owner of a position, and the migration of particles
// and point masses to their owners after every interval.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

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
// particle on process 0.  Every process calls it at the start of a run,
// after the run-parameter file has been read.
void check_decomposition();

// Moves particles and point masses to the processes owning their positions,
// then rebuilds ghosts, time bins and the tree.  Collective.
void balance();

// Puts the particles of slots 1..npart in memory along a Morton curve of
// their positions, the removed slots last, each particle carrying its state
// and its dump position; renumbers the lists of sinks, removed slots and
// accreted slots.  The order depends on the particle state alone (position,
// then identity), not on the slots before.  The evaluations' results do not
// depend on the order; the neighbours' data just lie closer in memory.  Done
// after each migration and at the start of a run.
void memory_order();

namespace decomp {
// Test switch: leaves the particles in their slots (to check that the order
// changes no result).
inline bool keep_slot_order = false;
}  // namespace decomp

// Cuts a dump written as one block down to this process's particles: the
// nblk slots offset+1 .. offset+nblk read from the block keep, in their order,
// those whose position this process owns ("d", "p", "r" by the owner rule,
// "s" by fixed spherical partitions), packed from slot offset+1 on; the
// point masses and the removed-slot list follow their slots.  On return
// npart and offset are the slots in use.  No message passes: every process
// applies the same rule to the same block.
void split(int32_t& npart, int32_t& nptmass, int32_t& offset, int32_t nblk, int32_t& nlistinactive,
           FArray1<int32_t>& isteps, FArray1<int8_t>& iphase, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
           FArray1<float>& rho, FArray1<float>& potenadd, FArray2<float>& gradhs, FArray1<float>& alphaMM,
           FArray1<int64_t>& iunique, FSmall<int32_t, iptdim>& listpm, FSmall<double, iptdim>& spinx,
           FSmall<double, iptdim>& spiny, FSmall<double, iptdim>& spinz, FSmall<double, iptdim>& angaddx,
           FSmall<double, iptdim>& angaddy, FSmall<double, iptdim>& angaddz, FSmall<double, iptdim>& spinadx,
           FSmall<double, iptdim>& spinady, FSmall<double, iptdim>& spinadz, FArray1<int32_t>& listinactive);

// Owner of (x, y, z) under the spherical partition of a one-block dump
// among numproc processes (2, 4, 8 by signs; 10 .. 128 by latitude zones and
// azimuth cells); -1 for a count without a partition.
int32_t split_sphere_owner(int32_t numproc, double x, double y, double z);
