// Block prdrag: radiation pressure and Poynting-Robertson drag of the grains.
#pragma once
#include <cstdint>

struct prdrag_t {
  double grainbeta = 0;  // ratio of radiation pressure to gravity
  int32_t rordrag = 0;   // logical 0/1: radiation pressure and drag on
};
inline prdrag_t prdrag;
