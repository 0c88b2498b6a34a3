// Divergence cleaning of the magnetic field by sub-cycling: the field per
// unit mass B/rho (Bevol 1..3) and the cleaning scalar psi (Bevol 4) are
// advanced under the cleaning terms alone over nsubcycle short sub-steps,
// on the neighbour lists and imports of the current derivative evaluation.
// Every process makes the same calls (they exchange and reduce).
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Runs the cleaning with the sub-cycles of block divbcontrol; when the
// result is unusable (largest |div B| above 1e10, or not a number) the
// field of the listed particles is put back as it was.
void divbclean_subcycle(double dt, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                        const FArray1<float>& rho, FArray2<double>& Bevol);

void divbsubcycle(int32_t nsubcycle, double dt, int32_t npart, int32_t ntot,
                  const FArray2<double>& xyzmh, const FArray1<float>& rho, FArray2<double>& Bevol,
                  double& divbmax);

// Rates of B/rho (values 1..3) and div B (value 4) of every listed particle
// into the slot work array, contributions of other processes included.
void divb_dbpsi(const FArray2<double>& Bevol, int32_t ntot);

// The slot values of the last rates (value c of slot a), for inspection.
double divb_rate(int32_t c, int32_t a);
