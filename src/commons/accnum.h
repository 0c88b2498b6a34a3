// Block accnum: per point mass the mass and the number of the particles it
// took whole since its last point-mass record.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct accnum_t {
  FSmall<float, iptdim> accsum{};
  FSmall<int16_t, iptdim> naccpt{};
};
inline accnum_t accnum;
