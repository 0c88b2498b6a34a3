// Block accurpt: per own sink the stored mass and momentum and the accreted
// parts not yet folded in; the sink's mass is xmassacc + dmassacc.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct accurpt_t {
  FSmall<double, iptdim> xmassacc{}, dmassacc{};
  FSmall<double, iptdim> xmomaccx{}, xmomaccy{}, xmomaccz{};
  FSmall<double, iptdim> dmomaccx{}, dmomaccy{}, dmomaccz{};
};
inline accurpt_t accurpt;
