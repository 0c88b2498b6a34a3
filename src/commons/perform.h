// Block perform: wall-clock phase timers (accumulator, start and end stamps).
#pragma once
#include "commons/farray.h"

struct perform_t {
  FArray1<double> tperf{142};
};
inline perform_t perform;
