// Block planet2: the disc and planet of a planet-in-disc run.
#pragma once
#include "commons/farray.h"

struct planet2_t {
  double radvar = 0;        // half-width in radius of the disc section
  double phirange = 0;      // azimuthal extent of the section
  double flowrate = 0;      // particle inflow rate through the section edges
  double signorm = 0;       // surface-density normalisation at unit radius
  double HoverR = 0;        // disc aspect ratio
  double partmass = 0;      // mass of one disc particle
  double planetradius = 0;  // radius of a potential planet
  FSmall<double, 10> rplanet{};  // per point mass: enlarged / true planet radius
  double gapfac = 0;        // gap factor of the disc section
  double uniformtsrad = 0;  // radius (in Hill radii) of the common time step
  double uniformtsrad2 = 0; // its square
  double tprof = 0;         // exponent of the temperature profile
  double sdprof = 0;        // exponent of the surface-density profile
  double coremass_orig = 0;
  double coremass = 0;
};
inline planet2_t planet2;
