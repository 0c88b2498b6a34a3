// Block units: the code units in cgs (mass one solar mass, length 5.2 au,
// time such that the gravitational constant is 1).
#pragma once

struct units_t {
  double umass = 0;   // g
  double udist = 0;   // cm
  double udens = 0;   // g/cm^3
  double utime = 0;   // s
  double uenerg = 0;  // erg/g
  double uenvol = 0;  // erg/cm^3
  double umagfd = 0;  // G
};
inline units_t units;
