// Block gtime: the simulation time in code units, equal on every process.
#pragma once

struct gtime_t {
  double gt = 0;
};
inline gtime_t gtime;
