// Block varet: the energy variable, "intener" or "entropy".
#pragma once
#include "commons/ftext.h"

struct varet_t {
  FText<7> varet;
};
inline varet_t varet;
