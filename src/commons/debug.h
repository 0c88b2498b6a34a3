// Block debug: the debug switch (routine name and mode).
#pragma once
#include "commons/ftext.h"

struct debug_t {
  FText<7> debugname;
  FText<3> debugmode;
};
inline debug_t debug;
