// Block rbnd: boundary geometry and the options of implicit radiative transfer.
#pragma once
#include <cstdint>

struct rbnd_t {
  double rmax = 0;         // radius of the spherical boundary
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;  // the box
  double rcyl = 0;         // radius of the cylinder, also the outer disc radius
  double boundtemp = 0;    // boundary temperature (radiative transfer)
  double bounddens = 0;    // boundary density (radiative transfer)
  double opdivisor = 0;    // opacity divisor (radiative transfer)
  double hmass = 0;        // planet Hill mass of the injection table
  double metallicity = 0;
  int32_t iopmodel = 0;    // opacity model
};
inline rbnd_t rbnd;
