// Gas particles at rest filling a torus (ring radius 1 about the z axis,
// tube radius 0.2) at uniform density, with the internal energy of the
// pressure profile of the torus field.
#pragma once
#include <cstdint>

#include "commons/farray.h"

void setup_torus(FArray2<double>& xyzmh, FArray2<double>& vxyzu, double& denszero,
                 double& fourth, int32_t& npart, int32_t& ntot);
