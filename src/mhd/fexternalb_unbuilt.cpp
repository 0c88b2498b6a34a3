// The force of the external magnetic field is not part of this build: a run
// that needs it (external-force code 9) is refused.
#include "driver/error.h"
#include "mhd/fexternalb.h"

void fexternalb(double, double, double, double, double, double&, double&, double&) {
  fail("ERROR - the external magnetic field force (fexternalb, iexf = 9) is not available in this build");
}
