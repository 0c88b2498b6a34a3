// Block radtran3: the drag table on a spherical grid around a planet and the
// nine parameters of its axes.
#pragma once
#include "commons/farray.h"

struct radtran3_t {
  FArray3<double> dragtab{100, 100, 100};
  double draglogrmax = 0;
  double draglogrmin = 0;
  double dragphimin = 0;
  double dragphimax = 0;
  double dragthmin = 0;
  double dragthmax = 0;
  double dragdlogr = 0;
  double dragdphi = 0;
  double dragdth = 0;
};
inline radtran3_t radtran3;
