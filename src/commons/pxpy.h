// Block pxpy: planet position and prescribed migration.
#pragma once
#include <cstdint>

struct pxpy_t {
  double px = 0, py = 0, pz = 0;  // planet position
  double rorbit_orig = 0;         // initial orbital radius
  double tmigstop = 0;            // time at which migration stops
  double pmrate = 0;              // migration rate, code units, positive outwards
  int32_t imigrate = 0;           // 1: prescribed migration on
};
inline pxpy_t pxpy;
