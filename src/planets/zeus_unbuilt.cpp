// The disc-grid injection table of a planet in a disc section is not part of
// this build: the evolution refuses that configuration before the start dump
// is read, and these entries end the job should anything reach them.
#include "planets/zeus.h"

#include "driver/error.h"

void zeusread() { fail("ERROR - the disc grid (outputgrid.dat) reader is not in this build"); }
void zeustable() { fail("ERROR - the disc-grid injection table is not in this build"); }
