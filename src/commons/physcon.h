// Block physcon: physical constants in cgs units, as stored.
#pragma once

struct physcon_t {
  double gravconst = 0.0;  // 6.672041e-8
  double clight = 0.0;     // 2.997924e10
  double rgasconst = 0.0;  // 8.314e7
  double pi = 0.0;         // 3.141592653589
  double radconst = 0.0;   // 7.5646e-15
  double fourpi = 0.0;     // 12.566370614356
};
inline physcon_t physcon;
