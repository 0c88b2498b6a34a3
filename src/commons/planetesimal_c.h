// Block planetesimal_c: "p" when the run-parameter file has a planetesimal section.
#pragma once
#include "commons/ftext.h"

struct planetesimal_c_t {
  FText<1> cplanetesimal;
};
inline planetesimal_c_t planetesimal_c;
