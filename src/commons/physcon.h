// Block physcon: physical constants in cgs units.
#pragma once

struct physcon_t {
  double gravconst = 0;  // gravitational constant
  double clight = 0;     // speed of light
  double rgasconst = 0;  // gas constant
  double pi = 0;         // pi to 12 decimals (3.141592653589), as the program has always used
  double radconst = 0;   // radiation constant
  double fourpi = 0;     // 4 x pi
};
inline physcon_t physcon;
