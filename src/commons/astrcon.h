// Block astrcon: astronomical constants in cgs units.
#pragma once

struct astrcon_t {
  double msun = 0;
  double rsun = 0;
  double lsun = 0;
  double mearth = 0;
  double rearth = 0;
  double au = 0;
  double parsec = 0;
  double molweight = 0;  // mean molecular weight 1/0.42
};
inline astrcon_t astrcon;
