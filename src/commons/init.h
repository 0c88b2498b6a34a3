// Block init: initial time step and the step range in use (clock units).
#pragma once
#include <cstdint>

struct init_t {
  double dtinit = 0;        // initial time step
  int32_t istepmin = 0;     // smallest step of live particles
  int32_t istepmax = 0;     // largest step of live particles
  int32_t istepmingas = 0;  // smallest gas step
};
inline init_t init;
