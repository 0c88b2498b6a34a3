// Block debug: the debug switch, a routine name and a mode ("all" traces
// every routine's entry).  Start-up sets both to "off".
#pragma once
#include "commons/ftext.h"

struct debug_t {
  FText<7> debugname;
  FText<3> debugmode;
};
inline debug_t debug;
