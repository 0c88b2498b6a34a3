// Block new: values of a set-up that its report prints: the specific
// internal energy (or entropy constant) given, the centres of mass of the two
// bodies of a merge and the distribution code.  ("new" is a C++ keyword, so
// the instance is newset.)
#pragma once
#include <cstdint>

#include "commons/farray.h"

struct new_t {
  double uinit = 0;                  // specific internal energy or entropy constant
  FSmall<double, 6> body1cm{};       // x, y, z, vx, vy, vz of body 1
  FSmall<double, 6> body2cm{};       // the same for body 2
  int32_t idist = 0;                 // distribution code
  int32_t npartwanted = 0;           // particles asked for
  double rotangle = 0;               // rotation of body 2 about z in a merge (rad)
};
inline new_t newset;
