// Block rhominval: offset of the density relation rho + rhominval = m (1.2/h)^3;
// set to 0 at every density iteration.
#pragma once

struct rhominval_t {
  double rhominval = 0;
};
inline rhominval_t rhominval;
