// Particle re-injection is not part of this build: the evolution refuses the
// configurations that inject before the start dump is read, and these entries
// end the job should anything reach them.
#include "driver/error.h"
#include "planets/phoenix.h"

void phoenix2(int32_t, int32_t, int32_t, int32_t) {
  fail("ERROR - particle re-injection into a disc section is not in this build");
}
void phoenix(int32_t, int32_t, int32_t) {
  fail("ERROR - particle re-injection into a dead-particle sphere is not in this build");
}
