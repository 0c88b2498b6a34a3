// Block actio: the command word, the run name, the next run name and the
// run-parameter file name.
#pragma once
#include "commons/ftext.h"

struct actio_t {
  FText<11> command;      // command-line word 1
  FText<20> runname;
  FText<20> nextrunname;
  FText<11> optfile;      // command-line word 2: the run-parameter file
};
inline actio_t actio;
