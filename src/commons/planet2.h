// Block planet2: disc and planet parameters.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct planet2_t {
  double HoverR = 0.0;          // disc aspect ratio
  double planetradius = 0.0;    // radius scale of the analytic planet
  FSmall<double, iptdim> rplanet{};  // surface radius of a planet sink, in units of its h
  double tprof = 0.0;           // power of the radial temperature profile
  double radvar = 0.0;          // half-width of the radial range around 1
  double signorm = 0.0;         // surface-density normalisation
  double coremass_orig = 0.0;   // initial core mass
};
inline planet2_t planet2;
