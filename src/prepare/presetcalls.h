// Routines of other subsystems that the pre-run set-up calls besides the
// dump reader: the planet's orbit and the disc-grid injection tables.
#pragma once
#include <cstdint>

#if __has_include("sinks/planetpotential.h")
#include "sinks/planetpotential.h"
#else
// Position of the planet at time t.
void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop, double pmrate,
                     double rorbit_orig, double t);
#endif

#if __has_include("planets/zeus.h")
#include "planets/zeus.h"
#else
// The disc grid from "outputgrid.dat", and the injection table interpolated
// to the planet mass.
void zeusread();
void zeustable();
#endif
