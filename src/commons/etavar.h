// Block etavar: the physical and the artificial resistivity of every
// particle slot (code units), from the magnetic-field diagnostics, which
// size it for every slot when they run (one slot until then).
#pragma once
#include <memory>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mhdslots.h"

struct etavar_t {
  std::unique_ptr<FArray2<float>> etavar_p = std::make_unique<FArray2<float>>(2, imhd);
  FArray2<float>& etavar() { return *etavar_p; }
  void size_slots(int64_t nslots) { mhdslots::grow(etavar_p, nslots); }
};
inline etavar_t etavar;
