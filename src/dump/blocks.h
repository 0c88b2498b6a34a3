// The shared blocks that the dump files carry.  Blocks whose header is not
// yet part of the tree get a minimal stand-in with the same members, which
// gives way to the real header as soon as it exists.
#pragma once
#include <cstdint>

#include "commons/abundances.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/dtmaxin.h"
#include "commons/ener1.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/expan.h"
#include "commons/farray.h"
#include "commons/files.h"
#include "commons/fracg.h"
#include "commons/gradhterms.h"
#include "commons/gtdble.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/rotat.h"
#include "commons/sort.h"
#include "commons/stepopt.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/unitsin.h"
#include "commons/xforce.h"

#if __has_include("commons/savernd.h")
#include "commons/savernd.h"
#else
struct savernd_t {
  int32_t iyr = 0;
  FSmall<int32_t, 32> iv{};
  int32_t idum = 0;
};
inline savernd_t savernd;
#endif

#if __has_include("commons/polyk2.h")
#include "commons/polyk2.h"
#else
struct polyk2_t {
  double rhozero = 0;
  double RK2 = 0;
  double rhogam1 = 0;
  double rhogam2 = 0;
  double rhogam3 = 0;
  double uzero_n2 = 0;
};
inline polyk2_t polyk2;
#endif

#if __has_include("commons/units.h")
#include "commons/units.h"
#else
struct units_t {
  double umass = 0;
  double udist = 0;
  double udens = 0;
  double utime = 0;
  double uenerg = 0;
  double uenvol = 0;
  double umagfd = 0;
};
inline units_t units;
#endif

#if __has_include("commons/inactive.h")
#include "commons/inactive.h"
#else
struct inactive_t {
  FArray1<int32_t> listinactive{idim};
  int32_t nlistinactive = 0;
};
inline inactive_t inactive;
#endif

#if __has_include("commons/mpi.h")
#include "commons/mpi.h"
#else
struct mpi_t {
  int32_t ierr = 0;
  int32_t numproc = 0;
  int32_t iproc = 0;
};
inline mpi_t mpi;
#endif

// The particle total of the exchange bookkeeping (block mpiint).
#if __has_include("commons/mpiint.h")
#include "commons/mpiint.h"
#elif __has_include("sph/mpiexch.h")
#include "sph/mpiexch.h"
#else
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
#endif

// Wall-clock seconds since the start of the run.
#if __has_include("driver/clock.h")
#include "driver/clock.h"
inline double dump_clock() {
  double t = 0;
  getused(t);
  return t;
}
#else
#include <chrono>
inline double dump_clock() {
  using clk = std::chrono::steady_clock;
  static const clk::time_point t0 = clk::now();
  return std::chrono::duration<double>(clk::now() - t0).count();
}
#endif
