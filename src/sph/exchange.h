// Exchanges of one derivative evaluation between the processes, each owning
// the particles of its own region.  A particle near a region border has
// neighbours on other processes: they hold a copy of it, sum what their own
// particles contribute to it and send the partial sums back.
//
// Every function here is called by every process at the same place of the
// evaluation (all of them take part in every turn or ring step), from the
// master thread outside parallel regions.  With one process each one does
// nothing but its local bookkeeping.
//
// Message tags are fixed per quantity (see each function), so that the
// phases cannot be confused.  Every receive learns the size of its message
// first and stops with its failure line when the message does not fit the
// room left in the receiving array.
#pragma once
#include <cstdint>

#include "commons/farray.h"

namespace exch {

// The partial density sums of one received particle by this process's own
// particles (rho, dumrho = drho/dh, nneigh and gravity in dvxyzu(1..4) of the
// slot); returns the number of own neighbours found.  The density iteration
// hands its per-particle sum routine.
using PartialSums = int32_t (*)(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                                FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                                int32_t* neighlist);
// density_only of a received gas or solid particle whose neighbours here,
// those of its walk without gravity, are already at neighlist[0..nlisted).
using ListedSums = int32_t (*)(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                               FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist,
                               int32_t nlisted);
// The partial gravity of one received particle by this process's particles,
// nodes and point masses, into dvxyzu(1..4) of its slot.
using PartialGravity = void (*)(int32_t ipart, int32_t npart, int32_t ntot,
                                FArray2<double>& xyzmh, FArray2<double>& dvxyzu);
// The same for the particles list[0..n) (slot - 1, at most 16; own particles
// consecutive in the tree's walk order, or received ones in the order they
// arrived), walked together.
using GroupGravity = void (*)(const int32_t* list, int32_t n, int32_t npart, int32_t ntot,
                              FArray2<double>& xyzmh, FArray2<double>& dvxyzu);
// The neighbour walk of one particle (gravity switched off when igrav = 0):
// its own neighbours into neighlist[0..n-1]; returns n.
using NeighbourWalk = int32_t (*)(int32_t ipart, int32_t npart, int32_t ntot,
                                  const FArray2<double>& xyzmh, int32_t igrav,
                                  int32_t* neighlist, double g[4]);

// ------------------------------------------------------ density iteration
// Start of a density iteration: the exchange bookkeeping is cleared.
void exchange_density_begin();

// The exchange ring of one density pass: for k = 1 .. numproc-1 every process
// sends its still-iterating particles listsend(1..nlstsend) to
// dest = iproc + k and receives those of source = iproc - k (tags 0, 1, and 9
// in pass 1 for the point-mass identities), sums its own contributions to them
// with `sums`, and the two answer with the density sums of the particles that
// have neighbours (tags 10 to 13), which are added to the owners' sums, and
// the gravity that `sums` put in dvxyzu of all of them (tag 15).  With
// `density_only` given, gas and solid particles are summed by it instead of
// `sums` (point masses always by `sums`), and the gravity answer travels only
// when `gravity_answer` is set.  With `listed` given as well, received gas
// and solid particles that arrive one after another walk for their
// neighbours together, up to 16 at once, and `listed` sums them.  Records
// which own particles have neighbours on which process (the send lists).
void exchange_density_pass(int32_t iteration, int32_t npart, int32_t ntot,
                           FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t nlstsend,
                           int32_t ntotlist, PartialSums sums, PartialSums density_only = nullptr,
                           bool gravity_answer = true, ListedSums listed = nullptr);

// After agreement: every process sends the gas and solid particles
// displs(1..n) (slot - 1) at their final h to every other (positions tag 14,
// kinds tag 16), sums its gravity on those it receives with `grav` as they
// arrive and returns it (tag 15); the owner adds the answers of processes
// iproc + 1, iproc + 2, ... in this order to dvxyzu(1..4), which it has
// cleared.  So every particle gets the gravity of all processes.  With `own`
// given (a sum that adds the own gravity of a particle to its cleared
// dvxyzu, such that adding the answers afterwards gives the same sums), the
// own particles are summed by it while the messages travel, and true is
// returned; false means the own gravity is still to be added.  (When the
// particles of all peers do not fit the slots at once, a ring takes one peer
// at a time and `own` is not used.)
bool exchange_density_gravity(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                              FArray2<double>& dvxyzu, const int32_t* displs, int32_t n,
                              GroupGravity grav, GroupGravity own = nullptr);
// The tests set this to take the ring although the peers' particles fit, to
// compare it with the exchange that posts every message at once; nothing
// else does.
inline bool gravity_ring_only = false;

// After a pass without agreement, once listsend(1..nlstsend) holds the
// particles sent again: their entries of this pass leave the send lists.
void exchange_density_prune(int32_t nlstsend);

// After agreement: every process posts its sends to all its peers at once
// and receives, from the senders in rank order, copies of the other
// processes' particles that neighbour its own (positions, velocities,
// densities and kinds, tags 40 to 43) into slots ntot+1 .. ntot+inumbertotal,
// lists them in listcur(iend+k) and gives each of them a compact entry from
// `walk`, counting the stored neighbour indices in icompacttot.  When `walk`
// is sph_walk, gas and solid particles that arrive one after another walk
// together, up to 16 at once, for the same lists.
void import_after_agreement(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                            FArray2<double>& vxyzu, FArray1<int32_t>& listcur, int32_t iend,
                            int64_t& icompacttot, NeighbourWalk walk);

// The agreement on one sink-creation candidate among the local candidates
// (icandlocal) of all processes, with the test of the candidate against the
// other processes' own particles within its kernel (tags 60 and 61).
void sink_agreement(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, int32_t itime);

// ------------------------------------------------------ derivative evaluation
// Return of the divergence, curl and softening grad-h sums of the imported
// particles to their owners (tags 50 to 52), added there.  The curl travels
// as the partial curl vector (three 8-byte reals per particle, tag 51), so
// that the owner's curl is the magnitude of the whole sum, as on one process.
void return_divv_sums(int32_t ntot, int32_t npart, const FArray2<double>& xyzmh,
                      const FArray2<double>& vxyzu);

// Import of the quantities of the copies known after the density iteration:
// divergence, identity, pressure, sound speed, grad-h terms, and when needed
// the curl (viscosity form 2, tag 27), the viscosity coefficient (iartvisc >=
// 6) and the radiation variables (radiative law) (tags 23 to 26, 29, 200,
// 230).  Recounts the import blocks.
void import_remaining(int32_t npart, int32_t ntot, FArray2<double>& vxyzu,
                      FArray1<float>& dumalpha, FArray2<double>* ekcle);

// Second import after the equation-of-state stage: energies, radiation
// variables, pressures and sound speeds (tags 210 to 213).
void import_second(int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle);

// Return of the accelerations, energy rates (dvxyzu(1..4)) and potentials of
// the imported particles to their owners (tags 98, 30, 31), added there; with
// gas drag on, also the two drag time-step sums (tags 32, 33).
void return_forces(int32_t ntot, FArray2<double>& dvxyzu);

// Ring of the point masses before the pair forces (tags 110, 111): every
// process receives the point masses of all others into the position array
// after the imported particles and lists their entries in listpm.
void ptmass_ring(int32_t ntot, FArray2<double>& xyzmh);

// ------------------------------------------------------ bytes sent
// Bytes this process sent in exchanges since the last reset (for the
// benchmarks), and the seconds spent in their MPI calls; per phase of the
// evaluation also the whole time spent in it (its MPI calls and the sums
// done for the other processes between them).
// phase_vote: the agreement votes of the density passes (collectives, whose
// time is the wait for the slowest process; not in `seconds`).
enum Phase : int {
  phase_ring,
  phase_gravity,
  phase_import,
  phase_sink,
  phase_derivi,
  phase_vote,
  nphases
};
struct Traffic {
  int64_t bytes = 0;
  double seconds = 0;
  double phase_seconds[nphases] = {};
  double phase_mpi[nphases] = {};
  int32_t passes = 0;   // density rings run
  int current = -1;     // the phase being timed
};
Traffic& traffic();

// Times one phase of the exchanges from construction to destruction.
class PhaseTimer {
 public:
  explicit PhaseTimer(Phase p);
  ~PhaseTimer();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  int before_;
  double t0_;
};

}  // namespace exch
