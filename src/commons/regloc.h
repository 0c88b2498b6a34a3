// Block regloc: the axis-aligned regions of the Cartesian variations of a
// set-up (mass, distribution, pressure and velocity), region 1 ... 10.
#pragma once

#include "commons/farray.h"

struct regloc_t {
  FSmall<double, 10> regxmin{}, regxmax{};  // x bounds of each region
  FSmall<double, 10> regymin{}, regymax{};  // y bounds
  FSmall<double, 10> regzmin{}, regzmax{};  // z bounds
  FSmall<double, 10> regvx{}, regvy{}, regvz{};  // constant velocity (units of the mean sound speed)
  FSmall<double, 10> regpres{};             // relative pressure
  FSmall<double, 10> regdens{};             // relative density
};
inline regloc_t regloc;
