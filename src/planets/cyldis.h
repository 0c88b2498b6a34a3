// Gas particles of a disc at set-up, and two small geometric helpers of the
// planet-in-disc runs.
#pragma once
#include <cstdint>

#include "commons/idim.h"

// Places npartwanted gas particles of a disc in slots nptmass+1 ... and sets
// npart := nptmass + npartwanted.  igeom 9: a section of radii 1 +- radvar
// and azimuths +-phirange about a planet on the x axis; igeom 10: a whole
// disc from rmind to rcyl.  Writes x, y, z and h only and sets sortkey to 1
// for the placed slots; every random number comes from ran1(1) and gasdev.
void cyldis(int32_t igeom, int32_t npartwanted);

// Draws that one particle or body may take before the placement is given
// up: reached only when the geometry admits (almost) no position.
inline constexpr int64_t max_placement_draws = max_random_draws;

// A random radius at a uniform cumulative mass fraction of cumradtab.
double findradius();

// Distance r from the planet (px, py, pz), azimuth phi about it measured
// from its outward radial direction, and polar angle theta from the z axis.
void sphericalpos(double x, double y, double z, double& r, double& phi, double& theta);
