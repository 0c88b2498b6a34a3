// Block cgas: adiabatic index, cooling rate and the equation-of-state letter.
#pragma once
#include "commons/ftext.h"

struct cgas_t {
  double gamma = 0;     // adiabatic index
  double coolrate = 0;  // cooling rate used with encal "c"
  FText<1> encal;       // equation of state: i t a c p v x r m
};
inline cgas_t cgas;
