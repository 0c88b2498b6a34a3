// Block logun: the file units of the run.
#pragma once
#include <cstdint>

struct logun_t {
  int32_t iuin = 0;       // 5: dialogue input
  int32_t iuprint = 0;    // 9 (6 outside evolution; 40+rank off the root): print unit
  int32_t iuoptions = 0;  // 19: run-parameter file
  int32_t iudump1 = 0;    // 11
  int32_t iudump2 = 0;    // 12
  int32_t iudump3 = 0;    // 13
  int32_t maxreclen = 0;  // 25025000
  int32_t iudrag = 0;     // 31
};
inline logun_t logun;
