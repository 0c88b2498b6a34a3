// Block files: dump-file names.
#pragma once
#include "commons/ftext.h"

struct files_t {
  FText<11> dumpfile1;  // the current dump file
  FText<11> dumpfile2;  // second input of a two-body merge
  FText<11> dumpfile3;  // result of a two-body merge
};
inline files_t files;
