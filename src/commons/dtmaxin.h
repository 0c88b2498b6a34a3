// Block dtmaxin: the synchronisation interval found in the dump just read
// (the run's own dtmax is not touched by the reader).
#pragma once

struct dtmaxin_t {
  double dtmaxin = 0;
};
inline dtmaxin_t dtmaxin;
