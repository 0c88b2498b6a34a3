// Working state of one accretion pass, shared by its phases (creation,
// accretion by the own sinks, mergers, the record files).  Nothing of it is
// meaningful between passes except the scratch arrays' storage.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

namespace sinkpass {

struct Pass {
  FSmall<int32_t, iptdim> nacc_local{};  // particles taken whole by own sink i in this pass
  FSmall<float, iptdim> macc_local{};    // their mass (sinks that count it)
  int32_t naccthis = 0;                  // local particles removed in this pass
  FSmall<int32_t, iptdim> iptowner{};    // rank of the owner of each extended-list entry
  int32_t nrecvtot = 0;                  // candidate copies received from other processes
  int32_t nimportcand = 0;               // creation: neighbour copies imported by the holder
  int64_t newsink = 0;                   // creation: identity of the sink made in this pass
  int32_t ntot = 0;                      // own particles plus ghosts: higher slots are copies
};
inline Pass pass;

// Per-slot scratch of the pass, allocated once for the process: the sink
// that took a particle (an own sink index, or the position in iunique of the
// identity received for a remote sink, or -1 for the sink that another
// process created in this pass, whose identity is newsink).
FArray1<int32_t>& iaccsink();

// Sink creation from the agreed candidate (collective when a candidate
// exists anywhere).
void creation(double tnow, int32_t ntot);

// Accretion by the own sinks 1..nptmass, in index order, of the candidates in
// listcur(1..nlstfull + nrecvtot).  dt: the synchronisation interval.
void accrete_own_sinks(double dt, int32_t ntot);

// Mergers of close own sinks; collective (one reduction on every call).
void mergers(double tnow);

// Removes from every per-slot table the own sinks whose particle is no longer
// a sink (1 <= iphase <= 9) and closes the gaps; returns the number removed.
int32_t compact_sink_table();

// Record files.  accreted_records: the particles listacc(nlstacc0+1..nlstacc)
// of every process, in rank order, on the accreted-particle file (collective).
void accreted_records(double tnow, int32_t nlstacc0);
// Merger records of this process (nbytes 0 when it did not merge), in rank
// order, on the point-mass file (collective, called when some process merged).
void merger_records(const void* recs, int32_t nbytes);
// Snapshot of every sink of every process (collective).
void snapshot(double tnow);
// t / t_ff of the reference density (0 when rhozero is 0).
double time_in_freefall(double tnow);

}  // namespace sinkpass

namespace sinkpass {
// Outcome of the energy tests of a creation candidate with virial ratio
// alpha, rotational ratio beta and total energy E: 0 passes, 1 fails on
// alpha, 2 on alpha + beta, 3 on the total energy.  skip: the energy
// equation that passes every candidate.
int creation_verdict(double alpha, double beta, double E, bool skip);
}  // namespace sinkpass
