// Block zeus: the disc grid of a planet in a disc section, read from
// "outputgrid.dat": for six planet masses, density and the three spherical
// velocity components on a grid of radius i and polar angle j at both
// azimuthal boundary planes s of the section (s = 1 at phi = -phirange, s = 2
// at phi = +phirange).  The cell widths and centres are derived by the table
// builder.
#pragma once
#include <cstdint>

#include "commons/farray.h"

constexpr int32_t nrzeusmax = 150;     // radial grid points
constexpr int32_t nthetazeusmax = 36;  // polar grid rows
constexpr int32_t nmasszeus = 6;       // planet masses of the grid

struct zeus_t {
  FArray1<double> rzeus{nrzeusmax};          // radius of point i (the planet orbits at 1)
  FArray1<double> thetazeus{nthetazeusmax};  // polar angle of row j from the rotation axis
  FArray1<double> drzeus{nrzeusmax};         // radial cell width rzeus(i+1) - rzeus(i)
  FArray4<double> rhozeus{nmasszeus, nrzeusmax, nthetazeusmax, 2};     // (mass, i, j, side)
  FArray4<double> vrzeus{nmasszeus, nrzeusmax, nthetazeusmax, 2};      // spherical radial velocity
  FArray1<double> masszeus{nmasszeus};       // the planet masses (the star has mass 1)
  FArray4<double> vthetazeus{nmasszeus, nrzeusmax, nthetazeusmax, 2};  // polar-angle velocity
  FArray4<double> vphizeus{nmasszeus, nrzeusmax, nthetazeusmax, 2};    // azimuthal velocity
  int32_t nr = 0;                            // radial points in use
  int32_t ntheta = 0;                        // polar rows in use
  FArray1<double> rmidzeus{nrzeusmax};       // radial cell centre
  FArray1<double> thetamidzeus{nthetazeusmax};  // polar cell centre (the last row reaches pi/2)
};
inline zeus_t zeus;
