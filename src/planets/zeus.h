// The disc grid of a planet in a disc section and its injection table.
//
// zeusread reads the grid from "outputgrid.dat" (file number 44) into block
// zeus.  The file is free-format text (values separated by blanks, commas or
// line ends); every group below starts on a new line and the rest of the line
// after a group's last value is ignored:
//   nr ntheta                          (2 <= nr <= 150, 2 <= ntheta <= 36)
//   then for each planet mass 3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3 (ten groups):
//     nr radii, increasing (the planet orbits at radius 1)
//     ntheta polar angles in radians from the rotation axis, increasing
//     side 1 (phi = -phirange): density, radial, polar, azimuthal velocity
//     side 2 (phi = +phirange): the same four arrays
// Inside each two-dimensional array of nr x ntheta values the radius runs
// fastest: value number i + nr (j - 1) is cell (i, j), all radii of polar row
// 1 first, then those of row 2, and so on.  The radii and angles are repeated
// for every mass and the last ones read are kept.  Densities are positive
// (any unit: only ratios of mass fluxes are used) and velocities in code
// units.  A missing, short or malformed file, a value that is not finite, an
// axis that does not increase, a density that is not positive, or a grid with
// fewer than 2 or more than 150 x 36 points is refused with an "ERROR - " line
// that names the file.
//
// zeustable derives the cell widths and centres, interpolates the grid to the
// planet's mass hmass and builds block zeustab; it may run any number of times
// after zeusread, each time from scratch.  The normalised cumulative values of
// every build are appended to this process's listing injtab_listing_name().
#pragma once
#include <cstdint>
#include <string>

void zeusread();
void zeustable();

// y1 + (y2 - y1) / (x2 - x1) * dx: the straight line through (x1, y1) and
// (x2, y2) at x1 + dx.
double extrap(double x1, double x2, double y1, double y2, double dx);

// The four-point interpolation between grid masses: through y1 at c = 0 and
// y2 at c = 1, with y0 and y3 the values of the masses below and above.
double zeus_cubic(double y0, double y1, double y2, double y3, double c);

// Density and spherical velocities of grid cell (i, j) on side s at the
// planet mass hmass (block rbnd).
void zeus_cell(int32_t i, int32_t j, int32_t s, double& rho, double& vr, double& vtheta, double& vphi);

// The name of this process's listing of the injection tables (file 33).
std::string injtab_listing_name();
