// Block task: the kind of initialisation answered in the set-up dialogue.
#pragma once
#include "commons/ftext.h"

struct task_t {
  FText<7> inittype;  // "scratch" or "s": from scratch; "exist" or "e": from dumps
};
inline task_t task;
