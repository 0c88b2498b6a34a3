// Blocks out1 and out2: this process's statistics of object 1 and object 2
// of a set-up (centre of mass, extent, smoothing lengths, densities,
// temperatures and viscosity coefficients), recomputed by every output cycle.
// Temperatures in kelvin, everything else in code units.
#pragma once
#include <cstdint>

struct out_t {
  double cmx = 0, cmy = 0, cmz = 0;     // centre of mass
  double cmvx = 0, cmvy = 0, cmvz = 0;  // velocity of the centre of mass
  double distmax = 0;   // largest distance from the decomposition centre
  double zdistmax = 0;  // largest |z - zcentre|
  double hsmin = 0;     // smallest smoothing length (1e30 when none counted)
  double hsmax = 0;     // largest smoothing length
  double rhoav = 0;     // mean density
  double rhocen = 0;    // density of the central particle
  double tempav = 0;    // mean gas temperature
  double tempmx = 0;    // largest gas temperature
  double tempcen = 0;   // gas temperature of the central particle (object 1)
  double tradav = 0;    // mean radiation temperature
  double tradmx = 0;    // largest radiation temperature
  double tradcen = 0;   // radiation temperature of the central particle
  float rhomx = 0;      // largest density
  float viscmax = 0;    // largest viscosity coefficient (-1 when none counted)
  float viscmin = 0;    // smallest viscosity coefficient (10 when none counted)
  int32_t nobj = 0;     // particles counted
};
inline out_t out1;
inline out_t out2;
