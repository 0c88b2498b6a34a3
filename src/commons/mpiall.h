// The blocks of the MPI exchange code.  Further exchange blocks are added
// here beside the ones below.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mpidebug.h"

// Block mpiblk: the block lengths handed to every indexed MPI datatype built
// over a particle list (one particle per block).  All 1 after start-up.
struct mpiblk_t {
  FArray1<int32_t> iblocklen{idim};
};
inline mpiblk_t mpiblk;

// Blocks mpilog, mpiint and mpiarri: which own particles go to which process in
// a derivative evaluation and which processes send particles here; rebuilt
// by every density iteration.
constexpr int32_t ineighproc = 500500;  // entries of one per-peer send list

struct mpilog_t {
  FSmall<int32_t, nummaxproc, 0> lexchange{};  // logical: send particles to p
  int32_t lexchangeany = 0;                    // logical: some lexchange(p) set
};
inline mpilog_t mpilog;

struct mpiint_t {
  int32_t nparttot = 0;
  int32_t nactivetot = 0;
  int32_t iunused3 = 0;
  int32_t iunused4 = 0;
  int32_t iproccand = 0;
  int32_t maxnneighsentback = 0;
  int32_t inumofreturns = 0;
  int32_t inumbertotal = 0;
  int32_t nsendpeers = 0;
};
inline mpiint_t mpiint;

struct mpiarri_t {
  FArray1<int32_t> listsend{idim};
  FArray1<int32_t> listreturn{idim};
  FSmall<int32_t, nummaxproc, 0> nneighsentback{};
  FSmall<int32_t, nummaxproc, 0> irecvfrom{};
  FArray2<int32_t> ineighsend{ineighproc, nummaxproc, 1, 0};
  FSmall<int32_t, nummaxproc> inumblock{};
  FSmall<int32_t, nummaxproc> istartblock{};
  FSmall<int32_t, nummaxproc> iprocblock{};
  FSmall<int32_t, 3> nsplit{};
};
inline mpiarri_t mpiarri;
