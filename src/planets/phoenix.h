// Re-injection of a particle into a free slot during an evolution.
//
// phoenix2 serves a planet in a disc section: gas enters through one of the
// section's azimuthal boundary planes with a place and velocity drawn from the
// disc-grid injection table; a planetesimal (itype 11) gets a random orbit and
// is moved onto the plane through which the flow enters at its radius.
// phoenix serves the constant-number infall spheres (ibound 90 and 91): gas is
// placed just inside the dead-particle radius with a rotating, infalling
// velocity.
//
// Both clear the slot's first derivatives and added potential, set its phase,
// count it in nreassign and give it the largest power-of-two step of at most
// istepmax/2 that divides the time left in the interval (itimeleft), starting
// at itime.
#pragma once
#include <cstdint>

void phoenix2(int32_t ipart, int32_t itimeleft, int32_t itime, int32_t itype);
void phoenix(int32_t ipart, int32_t itimeleft, int32_t itime);
