// Ghost particles and boundary corrections.
//
// Ghosts are temporary copies of real particles near a boundary, kept in the
// slots npart+1 .. ntot = npart+nghost after the real particles; the tree and
// the derivative evaluation see them as neighbours, the integrator never
// advances them.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Rebuilds every ghost of this process: nghost := 0, then the builder of the
// run's boundary code ibound; returns ntot = npart + nghost.  Boundary codes
// without a builder give no ghosts.  ekcle and Bevol (radiation and magnetic
// variables, not used in this configuration) are handed to the builders and
// may be null.  No communication.
void ghostp(int32_t& ntot, int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
            FArray2<double>* ekcle, FArray2<double>* Bevol);

// Boundary corrections of the first n particles of list (those ending their
// step), for ibound 1 to 6, 11 and 103: particles that crossed a wall are put
// back inside, periodic particles wrapped, disc-edge velocities reset.
// imoved := 1 when a position was changed, else 0.  No communication.
void boundry(int32_t npart, const FArray1<int32_t>& list, int32_t n, FArray2<double>& xyzmh,
             FArray2<double>& vxyzu, int32_t& imoved);
