// Two-fluid dust drag: solid particles (kinds 11 to 20) and gas exchange
// momentum through the analytic solution of the linear drag law over each
// solid particle's step, pair by pair, conserving momentum exactly.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Adds to the predicted velocities of the particles of compact entries
// istart..iend the velocity change of the drag over their step, and sends the
// new velocities to the copies held by other processes.  itime is not used.
void dust_implicit(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                   FArray2<double>& vxyzu, int32_t istart, int32_t iend, int32_t itime);

// Kernel normalisation dustnorm of the solid particles of compact entries
// kfirst..klast over their gas neighbours (0 for every other particle).
void dust_norm_rhog(int32_t kfirst, int32_t klast, int32_t npart, int32_t ntot,
                    const FArray2<double>& xyzmh);

// Pairwise velocity changes of the solid particles of compact entries
// kfirst..klast and of their gas neighbours, added into dragxyzu.
void dust_drag(int32_t kfirst, int32_t klast, int32_t npart, int32_t ntot,
               const FArray2<double>& xyzmh, const FArray2<double>& vxyzu, double dt);

namespace dustphys {

// Stopping time of a solid of radius s and material density rhos in gas of
// sound speed c, with rhosum the sum of the two densities and fv the
// thermal-speed factor.
inline double stopping_time(double rhos, double s, double c, double fv, double rhosum) {
  return rhos * s / (c * fv) / rhosum;
}

// The pair's impulse factor S: with E the relaxation factor over the step,
// the relative normal velocity dvn relaxes towards the drift that the
// difference of the other accelerations (dan, along the pair) sustains.
inline double pair_impulse(double mj, double wd, double dustnorm, double ts, double dt,
                           double E, double rhosum, double rhoj, double dvn, double dan) {
  const double A = (1.0 - E) / rhosum;
  const double B = (ts + dt) * A - rhoj * dt / rhosum;
  return 3.0 * mj * wd * (A * dvn - B * dan) / dustnorm;
}

}  // namespace dustphys
