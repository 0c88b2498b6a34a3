// The disc-grid reader of a planet in a disc section is not part of this
// build: the evolution refuses that configuration before the start dump is
// read, and this entry ends the job should anything reach it.  (The table
// builder has a file of its own, so that each entry can be replaced alone.)
#include "driver/error.h"
#include "planets/zeus.h"

void zeusread() { fail("ERROR - the disc grid (outputgrid.dat) reader is not in this build"); }
