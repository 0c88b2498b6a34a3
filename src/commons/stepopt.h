// Block stepopt: the synchronisation interval.
#pragma once

struct stepopt_t {
  double dtmax = 0;
};
inline stepopt_t stepopt;
