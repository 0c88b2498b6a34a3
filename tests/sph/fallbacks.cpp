// Stand-ins, for this test binary only, for routines of other subsystems
// that are not yet part of the program: each is a weak definition that a
// real definition replaces as soon as one is linked in.  Failures print their
// line and end the process with status 1, as the real failure path does.
#include <cstdint>

#include "base/error.h"
#include "mhd/fexternalb.h"

#define WEAK __attribute__((weak))

WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
