// Re-injection of a particle into a free slot during an evolution.
//
// phoenix2 serves a planet in a disc section: gas enters through one of the
// section's azimuthal boundary planes with a place and velocity drawn from the
// disc-grid injection table; a planetesimal (itype 11) gets a random orbit and
// is moved onto the plane through which the flow enters at its radius, its
// velocity turned with it.
// phoenix serves the constant-number infall spheres (ibound 90 and 91): gas is
// placed just inside the dead-particle radius with a rotating, infalling
// velocity, and given the mass, internal energy and smoothing-length guess of
// the infall reference below.
//
// Both clear the slot's first derivatives and added potential, set its phase,
// count it in nreassign and give it the largest power-of-two step of at most
// istepmax/2 that divides the time left in the interval (itimeleft), starting
// at itime.  Draws that no particle can pass are given up after
// max_placement_draws random numbers; every stop ends the whole job.
#pragma once
#include <cstdint>

void phoenix2(int32_t ipart, int32_t itimeleft, int32_t itime, int32_t itype);
void phoenix(int32_t ipart, int32_t itimeleft, int32_t itime);

// What a particle refilled into the infall sphere takes from the gas already
// in the run: the mass and specific internal energy of the reference particle
// (particle slot 3), and the particle count among which the dead radius's
// volume is shared for its first smoothing length, deadrad / npart^(1/3).
// With several processes these must not depend on how the particles are
// spread: a process may hold fewer than three particles, or none.
struct InfallReference {
  double mass = 0.0;
  double u = 0.0;
  int64_t npart = 0;
};

// The reference of this process alone: its slot 3 and npart.  Stops through
// the failure path when the process holds fewer than three particles.
InfallReference local_infall_reference();
// The reference agreed by all processes: slot 3 of the lowest rank that
// holds at least three particles, and the particle count of the whole run
// (on one process the same as local_infall_reference).  Collective; stops
// every process through the failure path when no process holds three.
InfallReference agree_infall_reference();
// The reference phoenix uses from now on; nullptr (the start) makes each
// call take local_infall_reference.  The value is copied.
void set_infall_reference(const InfallReference* r);

// The checks of a run that will re-inject particles, for run preparation:
// gas injected into a disc section needs gamma other than 1 (its internal
// energy divides by gamma - 1).  Stops the job through the failure path;
// returns when the run can inject.  (The largest step istepmax, which the new
// particle's step halves, is known only inside the integrator: each call of
// phoenix2 and phoenix refuses an istepmax below 2 before it draws.)
void check_reinjection_start();
