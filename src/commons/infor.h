// Block infor: the version text of the program.
#pragma once
#include "commons/ftext.h"

struct infor_t {
  FText<40> versiontext;
};
inline infor_t infor;
