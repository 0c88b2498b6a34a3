// Drag coefficients between gas and solid particles of type 1 by the three
// drag laws of the run switch idragscheme.
#pragma once
#include <cstdint>

// Ratio of specific heats of the gas particle k for drag schemes 1 and 2:
// from the gas tables for "r" and for "i" with a temperature profile, gamma
// for "i" otherwise, 0 for the other letters (refused at the start of a run
// with these schemes).
double drag_gamma(int32_t k);

// Scheme 0: drag coefficient of a sphere, continuous in the Reynolds number.
double getcd_dtw(double rho, double dv, double c, double s);
// Scheme 1: free-molecular (Epstein) or Stokes coefficient; regime 1 or 0.
double getcd_qh(double rho, double dv, double c, int32_t& regime, double gam, double s);
// Scheme 2: the pair coefficient K_D itself.
double getcd_ro(double gam, double rho, double dv, double c, double s, double rhop);

// The pair coefficient K_D = 9 |dv| C_D / (8 s rho_p) (schemes 0 and 1) or the
// coefficient of scheme 2, for gas density rho, relative speed dv, sound
// speed c and gas particle k.  Written so that dv = 0 gives the finite limit
// of |dv| C_D, not 0 times infinity.  Any other scheme stops the process with
// "Invalid idragscheme selected".
double getcd(double rho, double dv, double c, int32_t k, int32_t idragscheme);
