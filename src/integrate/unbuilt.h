// Physics that the integrator and the first smoothing lengths cannot run yet:
// particle injection.  Runs that need it are refused at the first call, alike on
// every process (the values tested are the same everywhere).
#pragma once
#include <string_view>

// True when boundary code ibound needs particle injection: the disc section
// (100), and the dead-particle sphere (90..99) while sinks exist or may form.
bool ibound_needs_unbuilt(int ibound);

// Stops the job with a message naming what the run needs and this build does
// not hold; returns when nothing is missing.  caller names the routine.
void refuse_unbuilt_physics(std::string_view caller);
