// Block abundances: per-particle chemical abundances of the cooling option
// with chemistry.  Dimensioned per slot so that full dumps written with that
// option carry one value per particle (pages are committed only when used).
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct abundances_t {
  FArray1<double> abeq{idim};
  FArray1<double> abco{idim};
  FArray1<double> abhpq{idim};
  FArray1<double> abHIq{idim};
  FArray1<double> h2ratio{idim};
};
inline abundances_t abundances;
