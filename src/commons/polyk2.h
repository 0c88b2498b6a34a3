// Block polyk2: the reference density, the polytropic constant and the
// critical densities (code units) of the barotropic laws.
#pragma once

struct polyk2_t {
  double rhozero = 0;
  double RK2 = 0;
  double rhogam1 = 0;
  double rhogam2 = 0;
  double rhogam3 = 0;
  double uzero_n2 = 0;
};
inline polyk2_t polyk2;
