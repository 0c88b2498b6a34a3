// The disc grid of a planet in a disc section is not part of this build: the
// evolution refuses that configuration before the start dump is read, and
// this entry ends the job should anything reach it.
#include "planets/zeus.h"

#include "driver/error.h"

void zeusread() { fail("ERROR - the disc grid (outputgrid.dat) reader is not in this build"); }
