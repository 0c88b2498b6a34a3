// The shared blocks that the dump files carry.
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

#include "commons/inactive.h"
#include "commons/mpi.h"
#include "commons/polyk2.h"
#include "commons/savernd.h"
#include "commons/units.h"
#include "base/clock.h"

// The particle total of the exchange bookkeeping (block mpiint).
#include "commons/mpiall.h"

// Wall-clock seconds since the start of the run.
inline double dump_clock() {
  // Holds the result because getused hands its value back through a reference argument, not as a
  // return value; this wrapper lets callers use the time directly inside an expression.
  double t = 0;
  // The reading depends on the clock having been started: startup does that through getdat, after
  // the command line is read and before dispatch runs any command. Time spent in MPI
  // initialisation and the earlier set-up steps therefore comes before that start.
  getused(t);
  return t;
}
