// Block planetesimal: the planetesimal types and the placed planetesimals.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct planetesimal_t {
  FSmall<double, nplanetesimal_maxtype> prad{};  // radius of each type, code units
  FSmall<double, nplanetesimal_maxtype> prho{};  // material density of each type, code units
  double min_rplan = 0, max_rplan = 0;  // semi-major-axis range of the placed planetesimals
  double eccmax = 0;                    // largest eccentricity
  double incmax = 0;                    // largest inclination
  double planetesimalmass = 0;          // mass of one planetesimal particle
  FArray1<double> dminplan{idim};
};
inline planetesimal_t planetesimal;
