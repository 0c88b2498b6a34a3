// Block new: the particle request and thermal value of a set-up from
// scratch.  ("new" is a keyword in C++, so the instance is new_.)
#pragma once
#include <cstdint>

struct new_t {
  int32_t npartwanted = 0;  // particles asked for, then the lattice count
  int32_t idist = 0;        // 1 cubic, 2 close packed, 3 random, 4 body centred, 5 custom, 6 rings
  double uinit = 0;         // thermal value of the set-up (code units)
};
inline new_t new_;
