// The particle-injection table of a planet run is not part of this build:
// a run that needs it (a disc section with the planet potential) is refused.
#include "driver/error.h"
#include "planets/zeus.h"

void zeustable() {
  fail("ERROR - the particle-injection table of a planet run (zeustable) is not available in this build");
}
