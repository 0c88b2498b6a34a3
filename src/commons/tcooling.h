// Block tcooling: the thermal-equilibrium table of the constant-heating
// cooling model and its two constants.  Zero until an evolution with that
// cooling model builds it; unchanged afterwards.  Points 35,101 to 35,500 of
// the two tables are never filled.
#pragma once
#include "commons/farray.h"

struct tcooling_t {
  FArray1<double> coolinv{35500};   // number density at which heating balances cooling
  FArray1<double> tempcool{35500};  // temperature of each point, K
  double heatpm = 0;                // heating rate per unit mass, erg/g/s
  double xmh = 0;                   // hydrogen mass, g
};
inline tcooling_t tcooling;
