// Sink particles: the accretion pass of the integrator's full-step events.
#pragma once
#include <cstdint>

// Accretion of gas by the sinks of every process, sink creation and mergers
// at a full-step event at clock time itime (simulation time tnow);
// iptrecord = 1 when a point-mass record is due.  ntot: own particles plus
// ghosts.  Collective: every process calls it at the same events.
void accrete(double dtmax, double tnow, int32_t iptrecord, int32_t ntot, int32_t itime);
