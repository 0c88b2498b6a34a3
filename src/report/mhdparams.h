// Magnetic-field diagnostics of the particles of one process.  Magnetic
// fields take no part in the evolution of this configuration: nothing calls
// these routines.
#pragma once
#include <cstdint>

// Fills block outmhd with the field statistics of the live slots of this
// process and, with a physical resistivity (iresist above 1), block etavar
// with every slot's physical and artificial resistivity.  No messages.
void mhdparams();

namespace report_detail {
// Physical resistivity (code units) of gas of density rho (code units) and
// temperature t (K) for the resistivity option iresist: collision
// coefficients of electrons with neutrals, electron density of the grain
// model plus thermal ionisation above 200 K.  0 for t not above 0.
double physical_resistivity(double rho, double t, int32_t iresist);
}  // namespace report_detail
