// Block rotat: angular velocity of the rotating frame (code units).
#pragma once

struct rotat_t {
  double omega = 0;
};
inline rotat_t rotat;
