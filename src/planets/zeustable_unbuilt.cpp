// The disc-grid injection table of a planet in a disc section is not part of
// this build: the evolution refuses that configuration before the start dump
// is read, and this entry ends the job should anything reach it.
#include "driver/error.h"
#include "planets/zeus.h"

void zeustable() { fail("ERROR - the disc-grid injection table is not in this build"); }
