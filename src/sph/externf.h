// External and rotating-frame forces on one particle.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Per-evaluation preparation of the external forces at time t, made once by
// the master thread before the particle loop: the planet position of the
// moving-planet option and the barrier constant of option 3, so that the
// loop only reads shared state.
void externf_prepare(double t, int32_t iexf, int32_t irotpot);

// Adds the external acceleration of option iexf to (ax, ay, az) for particle
// ipart <= n; options with a potential lower poten(ipart), or, when dpot is
// given, add the (negative) potential to *dpot instead (the pair forces add
// it to poten under the particle's lock, as other threads may be adding to
// the same slot).
void externf(int32_t ipart, int32_t n, double t, const FArray2<double>& xyzmh,
             const FArray2<double>& vxyzu, double& ax, double& ay, double& az,
             const FArray1<float>& rho, int32_t iexf, int32_t ibound, int32_t irotpot,
             double* dpot = nullptr);

// Wall acceleration magnitude at radius rr of a wall at rwall (negative:
// towards the inside); stops the run when h0 <= 0 or rr > rwall.
double fbound(double rr, double rwall, double h0, double p);

// Coriolis and centrifugal forces of a rotating (and expanding) frame.
void coriol(int32_t ipart, int32_t n, double t, const FArray2<double>& xyzmh,
            const FArray2<double>& vxyzu, double& ax, double& ay, double& az);

// The spiral-arm potential of the galactic option at (x, y, z), time t.
double spiral_potential(double x, double y, double z, double t);
