// Block useles: smallest and largest smoothing length (hmax 0: no limit).
#pragma once

struct useles_t {
  double hmin = 0;
  double hmax = 0;
};
inline useles_t useles;
