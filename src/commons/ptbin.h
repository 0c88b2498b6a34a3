// Block ptbin: variable accretion radii of point masses.
#pragma once
#include "commons/ftext.h"

struct ptbin_t {
  double rochefrac = 0;  // fraction of the Roche lobe (or separation)
  FText<1> accradtype;   // v Roche lobe, s separation, f fixed
};
inline ptbin_t ptbin;
