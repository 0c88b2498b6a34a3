// Block h2: the parameters of the interstellar heating, cooling and
// molecular-hydrogen model (distances in cm).  Only cooling type 4 sets any
// of them (abemetal and the three lengths, at the start of its evolution);
// words 11 to 14 are the last column densities, attenuation exponent and
// self-shielding factor of the per-particle interstellar routine, kept for
// inspection only.
#pragma once

struct h2_t {
  double Rconst = 0;     // rate-of-formation parameter of molecular hydrogen
  double xmassh = 0;     // mass that turns a density into a hydrogen-nucleus density, g
  double dissrate0 = 0;  // unshielded dissociation rate of H2, 1/s
  double heatdist = 0;   // length of the heating and cooling column
  double extcol = 0;     // dust attenuation per unit hydrogen column, cm^2
  double crrate = 0;     // cosmic-ray destruction rate of H2, 1/s
  double abemetal = 0;   // electron fraction given by ionised metals
  double photodist = 0;  // length of the H2 and total columns
  double hicoldist = 0;  // length of the neutral-hydrogen column
  double codiss = 0;     // unshielded dissociation rate of carbon monoxide, 1/s
  double colh2 = 0;      // last H2 column density, cm^-2
  double colh = 0;       // last column density of hydrogen nuclei, cm^-2
  double dustexp = 0;    // last dust attenuation exponent
  double fshield = 0;    // last H2 self-shielding factor
};
inline h2_t h2;
