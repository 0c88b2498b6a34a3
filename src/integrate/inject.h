// Particle injection at a full-step event of the interval integrator.
//
// Disc injection (ibound 100): particles enter a disc section at the rate
// flowrate, in batches of at least 100 (200 with planetesimals), placed by
// the root process with phoenix2 in the slots of removed particles first.
// Shell refill (ibound 90..99, while sinks exist): a process that counts
// fewer than Nshell gas particles beyond Rshell adds the difference with
// phoenix in new slots at the end of its arrays and iterates their
// smoothing lengths; the mass, internal energy and first smoothing length of
// the new particles are agreed by all processes first, so that they do not
// depend on how the particles are spread.
//
// Both give the new particles ghosts, a rebuilt tree and derivative call 4
// (into the first derivative set), one record each in the injection file,
// and then bin them.  Each new particle takes the interval's common step
// istepmin, so that it shares the one bin of the particles that started
// their step at the event.  Both are collective: every process calls them at
// the same events and takes part in the same collective operations.
#pragma once
#include <cstdint>

// Disc injection at the full-step event at clock itime; r: the clock units
// left in the interval (imax when none).  ninjected: the particles injected
// since the start of the interval, grown by this batch.  ntot is updated.
void disc_injection(double dtmax, int64_t itime, int64_t r, int32_t& ninjected, int32_t& ntot);

// Shell refill at the full-step event at clock itime (the integrator calls it
// only while sinks exist or form).  The refill is agreed by a maximum
// reduction: when any process refills, every process evaluates derivative
// call 4, with an empty list where nothing was added.  The new particles get
// identities from ranges allocated in rank order above the largest identity
// of the run.  ntot is updated.
void shell_refill(double dtmax, int64_t itime, int64_t r, int32_t& ntot);

// The smoothing lengths of the listed new particles listcur(1..m) by
// neighbour counts of tree walks (the tree holds them; a count is of the
// particles within the particle's own kernel): each doubles while it has at
// most one neighbour, and otherwise moves towards the length that
// would give the middle neighbour number, with a growing average of the
// earlier values, until its count lies within the margins of the wanted
// range.  More than 500 passes end the run.
void refill_smoothing_lengths(int32_t m, int64_t itime, int32_t ntot);

// Appends the injection records of listcur(1..n) of this process (n may be
// 0) to the one injection file of the run, in rank order, and clears the
// particles' current marks.  tnow: the simulation time of the event.
// Collective.
void write_injected_records(int32_t n, double tnow);

// Bins the new particles listcur(1..m) and checks that none of them is
// listed in a second bin.
void bin_injected(int32_t m, int64_t itime);
