// Block gtdble: the running sum of the interval lengths from which the
// simulation time is taken.
#pragma once

struct gtdble_t {
  double gtd = 0;
};
inline gtdble_t gtdble;
