// Block xforce: masses of the external potentials.
#pragma once

struct xforce_t {
  double xmass = 0;       // central mass of the external potential
  double planetmass = 0;  // mass of the planet potential
  double hzero = 0;
};
inline xforce_t xforce;
