// Block accurpt: per point mass the stored mass and momentum and the accreted
// mass and momentum not yet folded into them.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct accurpt_t {
  FSmall<double, iptdim> xmassacc{}, dmassacc{};
  FSmall<double, iptdim> xmomaccx{}, xmomaccy{}, xmomaccz{};
  FSmall<double, iptdim> dmomaccx{}, dmomaccy{}, dmomaccz{};
};
inline accurpt_t accurpt;
