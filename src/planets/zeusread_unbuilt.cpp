// The disc grid of a planet run is not part of this build: a run that needs
// it (a disc section with the planet potential) is refused.  One routine per
// file, so that a program that brings its own definition of the other one
// keeps it.
#include "driver/error.h"
#include "planets/zeus.h"

void zeusread() {
  fail("ERROR - the disc grid of a planet run (zeusread) is not available in this build");
}
