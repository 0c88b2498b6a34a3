// Block setbf: total mass of a new set-up in code units.
#pragma once

struct setbf_t {
  double totmas = 0;
};
inline setbf_t setbf;
