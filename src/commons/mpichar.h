// Block mpichar: the domain-decomposition letter (b, c, d, p, r, s).
#pragma once
#include "commons/ftext.h"

struct mpichar_t {
  FText<1> mpitype;
};
inline mpichar_t mpichar;
