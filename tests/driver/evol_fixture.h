// The start of a small evolution, written by the processes that will run it:
// a cube of isothermal gas on a lattice with a gentle shear flow, shared out
// among the processes, its first dump (one section per process) and the
// run-parameter file that names it.  The run itself is then started with the
// program under mpirun on the same number of processes.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "commons/actio.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/files.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/numpa.h"
#include "commons/ptdump.h"
#include "commons/useles.h"
#include "commons/varet.h"
#include "dump/dumpfixture.h"
#include "base/runparams.h"
#include "support/testutil.h"

namespace evolfix {

// The options of the run: dtmax per interval, a dump (full) after every
// interval, the given end time; self-gravity when gravity is set.
inline void options(double tstop, bool gravity = false) {
  actio.command = "evolution";
  actio.optfile = "runopts";
  actio.runname = "cube01";
  actio.nextrunname = "cube01";
  files.dumpfile1 = "cub0001";
  recor.ifilepos = 1;
  varet.varet = "intener";
  cgas.encal = "i";
  cgas.gamma = 1.0;
  typef = typef_t{};
  typef.ipresgrad = 1;
  typef.iselfgrav = gravity ? 1 : 0;
  typef.iartvisc = 1;
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  mpichar.mpitype = "d";
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;
  mpireal.rhocentre = 1.0;
  tming.nstep = 1;
  tming.nfullstep = 1;
  ptdump.nptdumps = 1;
  integ.tolgas = 1.0e-1;
  integ.tolptm = 1.0e-1;
  integ.tolh = 1.0e-1;
  tming.tmax = 60.0;
  tming.tstop = tstop;
  stepopt.dtmax = 0.0625;
  init.dtinit = 0.0625;
  useles.hmax = 0.0;
  rbnd.rmax = 10.0;
  rbnd.rcyl = 10.0;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -10.0;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 10.0;
}

// Gas slot k, particle id id: at rest in the step bins, unit density,
// gradient term and viscosity switch, dumped in slot order.
inline void gas_slot(int32_t k, int64_t id) {
  phase.iphase(k) = 0;
  unique.iunique(k) = id;
  timei.isteps(k) = 0;
  densi.rho(k) = 1.0f;
  gradhterms.gradhs(1, k) = 1.0f;
  numpa.alphaMM(k) = 1.0f;
  sort.idumpslot(k) = k;
  sort.idumporder(k) = k;
}

// The k gas slots of this process, of id particles in all, written as the
// dump prefix + "0001" (one section per process) with the run-parameter file
// that starts from it.
inline void write_dump_and_parameters(int32_t k, int64_t id, const std::string& prefix) {
  part.npart = k;
  unique.iuniquemax = id;
  bodys.n1 = static_cast<int32_t>(id);
  bodys.n2 = 0;
  gtime.gt = 0.0;
  files.dumpfile1 = prefix + "0000";
  dumptest::write_next_dump();  // prefix + "0001"
  fio::close(logun.iudump1);
  mpiu::barrier();
  files.dumpfile1 = prefix + "0001";
  recor.ifilepos = 1;
  wrinsph();
  fio::flush_all();
  mpiu::barrier();
}

// n^3 particles in the unit cube about the origin, dealt out to the processes
// in turn; slot order differs from lattice order on every process.  With
// gravity the cube of unit mass collapses under its own weight.
inline void write_start(int n, double tstop, bool gravity = false) {
  testutil::start_process();
  dumptest::reset_state();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  debug.debugname = "off";
  debug.debugmode = "off";
  options(tstop, gravity);
  const double d = 1.0 / n;
  int64_t id = 0;
  int32_t k = 0;
  for (int ix = 0; ix < n; ++ix)
    for (int iy = 0; iy < n; ++iy)
      for (int iz = 0; iz < n; ++iz) {
        ++id;
        if ((id - 1) % mpi.numproc != mpi.iproc) continue;
        ++k;
        const double x = -0.5 + (ix + 0.5) * d, y = -0.5 + (iy + 0.5) * d, z = -0.5 + (iz + 0.5) * d;
        part.xyzmh(1, k) = x;
        part.xyzmh(2, k) = y;
        part.xyzmh(3, k) = z;
        part.xyzmh(4, k) = 1.0 / (static_cast<double>(n) * n * n);
        part.xyzmh(5, k) = 1.2 * d;
        part.vxyzu(1, k) = 0.05 * std::sin(6.283185307179586 * y);
        part.vxyzu(2, k) = 0.05 * std::cos(6.283185307179586 * z);
        part.vxyzu(3, k) = 0.02 * x;
        part.vxyzu(4, k) = 1.0e-3;
        gas_slot(k, id);
      }
  write_dump_and_parameters(k, id, "cub");
}

}  // namespace evolfix
