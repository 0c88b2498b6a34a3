// Block planetesimalr4: the sums from which the integrator derives the drag
// time-step limit of gas and solid particles.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct planetesimalr4_t {
  FArray1<float> dragtsnum{idim2};
  FArray1<float> dragtsden{idim2};
};
inline planetesimalr4_t planetesimalr4;
