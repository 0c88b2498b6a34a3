// The evolution driver's interval and the run-control files.
#pragma once

// One synchronisation interval: step, time advance, load balance, statistics,
// poll of "message" and "synctcontrol".  Collective.
void integs();
// Poll of "message" and "synctcontrol" between intervals.  Collective.
void mesop();
// Poll of "secret" from inside the integrator; no communication.
void secmes();
