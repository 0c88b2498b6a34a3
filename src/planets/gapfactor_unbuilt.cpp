// The gap table of a planet in a disc section is not part of this build: the
// evolution refuses that configuration before the start dump is read, and
// this entry ends the job should anything reach it.
#include "planets/gapfactor.h"

#include "driver/error.h"

void gapfactor(double, double, double&) { fail("ERROR - the gap-factor table is not in this build"); }
