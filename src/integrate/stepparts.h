// The parallel loops of the interval integrator: prediction of the other
// particles, the Runge-Kutta-Fehlberg update, the end-of-full-step pass
// (half-step completion, removal, adoption, new steps, derivative
// carry-over) and the common step.  Each is one OpenMP work-sharing loop (or
// region) started and finished by the caller's master thread.
#pragma once
#include <cstdint>

#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/f2.h"
#include "commons/timei.h"

// ---------------------------------------------------------------- prediction
// First-order prediction y(itime) = y0 + (itime - it0) f1 of the particles
// into block dum, for every slot 1..npart, the particles of bin b, or the
// sinks (fullstep: their h is copied, at a half step it is left).
void predict_all(double dtmax, int64_t itime);
void predict_bin(double dtmax, int64_t itime, int32_t b);
void predict_sinks(double dtmax, int64_t itime, bool fullstep);
// Ghost slots npart+1..npart+nghost, from their own state with the rates of
// their real particles.
void predict_ghosts(double dtmax, int64_t itime);
// Predicted smoothing lengths of slots 1..ntot above hmax cut to hmax.
void cap_predicted_h(int32_t ntot);

// Closes the half step of particle i once its half-step derivatives exist:
// not current, it1 = imaxstep, the predicted half-step velocity kept.
inline void complete_half_step(int32_t i) {
  current.iscurrent(i) = 0;
  timei.it1(i) = timei.imaxstep;
  f2.vxyzhalf(1, i) = dum.dumvxyzu(1, i);
  f2.vxyzhalf(2, i) = dum.dumvxyzu(2, i);
  f2.vxyzhalf(3, i) = dum.dumvxyzu(3, i);
}
// listcur entries from..to, in parallel.
void complete_half_steps(int32_t from, int32_t to);

// ---------------------------------------------------------------- update
// The Runge-Kutta-Fehlberg update of listcur(1..nlstfull) to clock itime.
void rkf_update(double dtmax, int64_t itime);

// ---------------------------------------------------------------- new steps
// The end-of-full-step pass over the particles of the event (nhalf half-step
// entries after the first nlstfull); r: clock units left in the interval
// (imax when none); tnow: simulation time of the event; istepmin_old: the
// smallest step before this event, for a message.  Leaves this process's
// step extremes in block init.
void end_of_step_pass(int32_t nhalf, double dtmax, int64_t r, double tnow, int32_t istepmin_old);
// Every particle that starts a step at itime takes the common step
// istepmin (reduced over all processes).
void common_step(int64_t itime);
