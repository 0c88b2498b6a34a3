// Block latti: the box of the particles of a set-up.
#pragma once

struct latti_t {
  double xmaxl = 0, xminl = 0, ymaxl = 0, yminl = 0, zmaxl = 0, zminl = 0;
};
inline latti_t latti;
