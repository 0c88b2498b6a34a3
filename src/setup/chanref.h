// Change of reference frame between the output frame of dumps and reports
// and the working frame of a rotating (and expanding) run.
#pragma once
#include <cstdint>

// direction 1: working frame to output frame; any other value: output frame
// to working frame.  Acts only when icoriolis is 1 (axis z) or 2 (axis x).
void chanref(int32_t direction);
