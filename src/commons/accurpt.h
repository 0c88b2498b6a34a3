// Block accurpt: the stored and the accreted mass and momentum of each own
// sink (indexed by sink number).  A sink's mass is xmassacc + dmassacc and
// its momentum the stored plus the accreted part; the integrator advances the
// stored momentum with the sink's velocity change and folds the accreted mass
// into the stored mass.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct accurpt_t {
  FSmall<double, iptdim> xmassacc{}, dmassacc{};
  FSmall<double, iptdim> xmomaccx{}, xmomaccy{}, xmomaccz{};
  FSmall<double, iptdim> dmomaccx{}, dmomaccy{}, dmomaccz{};
};
inline accurpt_t accurpt;
