// Block bodys: the particle counts of the two objects of a set-up and this
// process's masses of the two objects.
#pragma once
#include <cstdint>

struct bodys_t {
  double bmass1 = 0;  // mass of object 1 on this process
  double bmass2 = 0;  // mass of object 2 on this process
  int32_t n1 = 0;     // particles of object 1 as set up
  int32_t n2 = 0;     // particles of object 2 as set up
};
inline bodys_t bodys;
