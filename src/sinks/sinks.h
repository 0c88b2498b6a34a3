// Sink particles: the accretion pass of the integrator's full-step events,
// the state checks of the sink tables, and the accretion radii of a binary.
#pragma once
#include <cstdint>
#include <string>

// Accretion of gas by the sinks of every process, sink creation and mergers
// at a full-step event at clock time itime (simulation time tnow);
// iptrecord = 1 when a point-mass record is due.  ntot: own particles plus
// ghosts.  Collective: every process calls it at the same events.
void accrete(double dtmax, double tnow, int32_t iptrecord, int32_t ntot, int32_t itime);

// The invariants of the sink tables between passes: every own sink's particle
// is a sink that points back to its entry and whose mass is its stored plus
// accreted mass, nptmass <= nptmasstot <= 10, no accretion mark is open, no
// own sink is current, every slot on the removal list is removed.  Returns
// false with the first broken one in why.
bool sink_invariants(std::string* why = nullptr);
// Stops the job with the broken invariant when the checks are on.  They are
// on in debug builds; tests switch them on with sink_checks_on.
void check_sink_invariants(const char* where);
void sink_checks_on(bool on);

// After the end-of-step removal tests: own sinks that a test removed leave the
// sink table (which closes its gaps) and the total count is agreed.
// Collective; call at the same event on every process while sinks exist.
void drop_removed_sinks();

// Accretion radii of a process holding exactly two sinks (Roche lobes or the
// separation) and the prescribed early orbit of the binary; called by the
// integrator at the end of every full-step event.
void binary_accretion_radii();
