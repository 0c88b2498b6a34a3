// The steps of a derivative evaluation that exchange particles and partial
// sums with the other processes: the ring of the density passes, the import
// after agreement, the sink-candidate agreement and the three exchanges of
// the evaluation itself.  Each is called at its place in the evaluation; on
// one process each reduces to its local bookkeeping.
#pragma once
#include <cstdint>

#include "commons/farray.h"

namespace sphx {

// Running count of neighbour indices stored in compneigh in this evaluation
// (taken by every thread as it stores a list: on a cache line of its own).
struct alignas(64) CompactCount {
  int64_t n = 0;
};
inline CompactCount compact_count;
inline int64_t& icompacttot = compact_count.n;

int32_t nprocs();
int32_t sum_all(int32_t v);
void barrier();

// Start of a density iteration: the exchange bookkeeping is cleared.
void density_begin();
// The exchange ring of one density pass (nothing to exchange on one process;
// checks the point-mass count in pass 1).  With `gravity` the partial sums of
// the other processes include gravity; `gravity_answer` sends the gravity
// answer all the same (that of the point masses).
void density_ring(int32_t iteration, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                  FArray2<double>& vxyzu, FArray2<double>& dvxyzu, int32_t nlstsend,
                  int32_t ntotlist, bool gravity, bool gravity_answer);
// After agreement, the partial gravity of the other processes on the own gas
// and solid particles displs(1..n) (slot - 1), added to their cleared
// dvxyzu(1..4).  Returns true when it has also added their own gravity
// (density_gravity), false when that is left to the caller.
bool density_gravity_exchange(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                              FArray2<double>& dvxyzu, const int32_t* displs, int32_t n);
// Drops the send-list entries of this pass of particles that are sent again.
void density_prune(int32_t nlstsend);
// The detail lines of the pass-limit report for particle ipart (unit 65).
void density_fail_report(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh);
// Import of the neighbour particles of other processes after agreement, with
// their compact entries; sets inumbertotal.
void density_import(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                    FArray1<int32_t>& listcur, int32_t iend, int32_t itime);
// The sink-creation candidate test and its agreement.
void sink_candidate(int32_t istart, int32_t iend, const FArray1<int32_t>& listcur, int32_t npart,
                    int32_t ntot, FArray2<double>& xyzmh, int32_t itime);

// Return of the divergence sums of imported particles to their owners.
void divv_return(int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 const FArray2<double>& vxyzu);
// Import of the quantities known after the density iteration.
void derivi_import(int32_t npart, int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle);
// Second import after the equation-of-state stage.
void derivi_second_import(int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle);
// Return of accelerations, energy rates and potentials to the owners.
void derivi_return(int32_t ntot, FArray2<double>& dvxyzu);
// Ring exchange of the point masses before the pair forces.
void forcei_ptmass_ring(int32_t ntot, FArray2<double>& xyzmh);

}  // namespace sphx
