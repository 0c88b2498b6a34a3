// One derivative evaluation for the particles of the current list.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// dt: the synchronisation interval; itime: the integer clock of the event;
// xyzmh, vxyzu: the predicted state; dvxyzu, dha: the derivative set to fill;
// dumalpha: the predicted viscosity coefficients; ekcle: the radiation
// variables of the predicted state (may be null: not used in this
// configuration).
void derivi(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
            FArray2<double>& dvxyzu, FArray2<float>& dha, int32_t npart, int32_t ntot,
            FArray1<float>& dumalpha, FArray2<double>* ekcle);

// The option combinations under which the evaluation would divide by zero
// are refused once, with a message, before the first evaluation of a run.
void derivi_check_options();

// Seconds of the phases of the last evaluation (density iteration,
// divergence, equation of state, forces), for the benchmarks.
struct DeriviTimes {
  double density = 0, divv = 0, eos = 0, forces = 0, other = 0;
};
const DeriviTimes& derivi_times();
