// Blocks optbl and opvals: the opacity tables and the axes of the
// metallicity-dependent grid.
//   optbl(95,16): low-temperature table; column 1 (rows 2..95) log10 T,
//     row 1 (columns 2..16) log10 rho = -14..0, interior opacities (cm^2/g).
//   fergtbl(86,20,16): slice k the grid of metallicity k; column 1 log10 T,
//     row 1 log10 R (R = rho/(T/1e6)^3), interior log10 of the opacity.
//   zgrid(16): log10 of the slices' metal mass fractions.
#pragma once
#include <cstdint>

#include "commons/farray.h"

struct optbl_t {
  FArray2<double> optbl{95, 16};
  FArray3<double> fergtbl{86, 20, 16};
  FSmall<double, 16> zgrid{};
};
inline optbl_t optbl;

struct opvals_t {
  double logrmax = 0.0;
  double logrmin = 0.0;
  double dlogr = 0.0;
  double logtmax = 0.0;
  double logtmin = 0.0;
  double dlogt = 0.0;
  double logzmet = 0.0;
  int32_t izmet = 0;
};
inline opvals_t opvals;
