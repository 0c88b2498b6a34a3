#include "driver/error.h"
#include "sinks/sinks.h"

// The accretion pass is not part of this build.  Runs with sinks (or sink
// creation) are refused when the integrator starts, so this is reached only
// by a fault of the caller.
void accrete(double, double, int32_t, int32_t, int32_t) {
  fail("ERROR - accrete: sink-particle physics (accretion, creation, mergers) is not built in this program");
}
