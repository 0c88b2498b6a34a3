// Block sightlines: the directions along which column densities of the
// interstellar radiation field are taken, read from the sightline table.
#pragma once
#include "commons/farray.h"

constexpr int32_t nsightlinesmax = 48;

struct sightlines_t {
  FArray2<double> sightline{3, nsightlinesmax};  // direction of sightline k (three components)
  int32_t nsightlines = 0;                       // sightlines read
};
inline sightlines_t sightlines;
