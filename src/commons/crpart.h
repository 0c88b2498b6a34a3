// Block crpart: the shell of the shell boundary.
#pragma once
#include <cstdint>

struct crpart_t {
  double Rshell = 0;      // shell radius
  int32_t Nshell = 0;     // wanted number of particles inside the shell
  int32_t ninshell = 0;   // number found inside it
};
inline crpart_t crpart;
