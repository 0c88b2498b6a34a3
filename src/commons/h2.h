// Block h2: the parameters of the interstellar heating, cooling and
// molecular-hydrogen model (distances in cm).  Only cooling type 4 sets any
// of them; the run header prints them.
#pragma once

struct h2_t {
  double Rconst = 0;     // rate-of-formation parameter of molecular hydrogen
  double h2div = 0;      // divisor that turns a density into a number density
  double dissrate0 = 0;  // unshielded dissociation rate
  double heatdist = 0;   // distance for heating and cooling
  double extcol = 0;     // extinction column, cm^-2
  double crrate = 0;     // cosmic-ray rate
  double h2add = 0;      // additive term of the per-particle interstellar routine
  double photodist = 0;  // photoionisation distance
  double hicoldist = 0;  // distance for the column density of atomic hydrogen
  double codiss = 0;     // dissociation parameter of carbon monoxide
  double h2work1 = 0, h2work2 = 0, h2work3 = 0, h2work4 = 0;  // per-particle intermediates
};
inline h2_t h2;
