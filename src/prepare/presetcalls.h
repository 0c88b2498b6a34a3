// Routines of other subsystems that the pre-run set-up calls: the start
// dump's positioning and reader, the planet's orbit and the disc-grid
// injection tables.
#pragma once
#include <cstdint>

// Positions an opened dump unit at record ipos (9999: the last record, before
// it when iback is 1); nread gets the record read next.
void place(int32_t& idisk, int32_t& ipos, int32_t& nread, int32_t& iback);
// Reads one dump image from unit idisk and prepares the restart; iendfile is
// 1 when the file ended inside the image.
void rdump_wrapper(int32_t& idisk, int32_t& iendfile, int32_t& itool);
// Position of the planet at time t.
void planetpotential(double& px, double& py, double& pz, int32_t& imigrate, double& tmigstop, double& pmrate,
                     double& rorbit_orig, double& t);
// The disc grid from "outputgrid.dat", and the injection table interpolated
// to the planet mass.
void zeusread();
void zeustable();
