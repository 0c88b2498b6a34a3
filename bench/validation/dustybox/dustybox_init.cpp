// First dump of the dust-gas box: reads the gas of a periodic box made by
// "initial", lays one dust particle beside every gas particle (the same
// lattice shifted by half a mean spacing along each axis, wrapped into the
// box, so the dust is as uniform as the gas), gives the gas and the dust
// opposite uniform velocities along x and one grain type (radius and
// material density), and writes the new dump and the run-parameter file that
// names it, through the program's own dump writer.  The set-up dialogue can
// lay dust and gas with different velocities in no way.
//   dustybox_init <run-parameter file> <input dump> <output dump> <dust-to-gas
//                 ratio> <gas vx> <dust vx> <grain radius (cm)> <grain density (g/cm^3)>
// (velocities in code units).  One process.
#include <cmath>
#include <cstdlib>
#include <string>

#include "commons/bodys.h"
#include "commons/densi.h"
#include "commons/files.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_c.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/prdrag.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "base/error.h"
#include "base/runparams.h"
#include "driver/startup.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "tools/tools.h"

namespace {

constexpr int out_unit = 7;
constexpr int in_unit = 8;

// x wrapped into [lo, hi).
double wrap(double x, double lo, double hi) {
  const double len = hi - lo;
  while (x >= hi) x -= len;
  while (x < lo) x += len;
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    fio::write_free(6, {"usage: dustybox_init <run-parameter file> <input dump> <output dump>"
                        " <dust-to-gas ratio> <gas vx> <dust vx> <grain radius (cm)> <grain density (g/cm^3)>"});
    return 2;
  }
  const std::string optfile = argv[1], inname = argv[2], outname = argv[3];
  const double ratio = std::atof(argv[4]), vgas = std::atof(argv[5]), vdust = std::atof(argv[6]);
  const double grainrad = std::atof(argv[7]), grainrho = std::atof(argv[8]);
  // The start-up of a post-processing command reading and writing dumps.
  char prog[] = "dustybox_init", word[] = "makedust";
  std::string opt = optfile;
  char* args[] = {prog, word, opt.data(), nullptr};
  startup(3, args);
  if (mpi.numproc > 1) fail("ERROR - dustybox_init runs on one process only");
  if (!(ratio > 0) || !(grainrad > 0) || !(grainrho > 0))
    fail("ERROR - dustybox_init needs a positive dust-to-gas ratio, grain radius and grain density");

  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  for (int32_t i = 1; i <= idim; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
  tools::open_input_dump(in_unit, inname);
  options();
  files.dumpfile1 = outname;
  int32_t ierr = 0;
  rdump_wrapper(in_unit, ierr, 1);
  if (ierr == 1) fail("ERROR READING DUMP FILE " + inname);

  const int32_t ngas = part.npart;
  if (2 * static_cast<int64_t>(ngas) > idim) fail("ERROR - dustybox_init: no room for the dust", {ngas});
  for (int32_t i = 1; i <= ngas; ++i)
    if (phase.iphase(i) != 0) fail("ERROR - dustybox_init expects a dump of gas only", {i});
  const double lx = rbnd.xmax - rbnd.xmin, ly = rbnd.ymax - rbnd.ymin, lz = rbnd.zmax - rbnd.zmin;
  const double a = std::cbrt(lx * ly * lz / ngas);
  for (int32_t i = 1; i <= ngas; ++i) {
    const int32_t s = ngas + i;
    part.xyzmh(1, s) = wrap(part.xyzmh(1, i) + 0.5 * a, rbnd.xmin, rbnd.xmax);
    part.xyzmh(2, s) = wrap(part.xyzmh(2, i) + 0.5 * a, rbnd.ymin, rbnd.ymax);
    part.xyzmh(3, s) = wrap(part.xyzmh(3, i) + 0.5 * a, rbnd.zmin, rbnd.zmax);
    part.xyzmh(4, s) = ratio * part.xyzmh(4, i);
    part.xyzmh(5, s) = part.xyzmh(5, i);
    part.vxyzu(1, s) = vdust;
    part.vxyzu(2, s) = part.vxyzu(3, s) = 0.0;
    part.vxyzu(4, s) = part.vxyzu(4, i);
    part.vxyzu(1, i) = vgas;
    part.vxyzu(2, i) = part.vxyzu(3, i) = 0.0;
    phase.iphase(s) = 11;
    densi.rho(s) = static_cast<float>(ratio * densi.rho(i));
    timei.isteps(s) = timei.isteps(i);
    sort.idumpslot(s) = sort.idumporder(s) = s;
    unique.iunique(s) = ++unique.iuniquemax;
  }
  part.npart = 2 * ngas;
  bodys.n1 = part.npart;
  bodys.n2 = 0;
  inactive.nlistinactive = 0;

  // One grain type for the drag.
  planetesimal_c.cplanetesimal = "p";
  planetesimal_i.n_planetesimal_types = 1;
  planetesimal.prad(1) = grainrad / units.udist;
  planetesimal.prho(1) = grainrho / units.udens;
  planetesimal_l.lgasdrag = 0;
  prdrag.rordrag = 0;

  fio::open_or_die(out_unit, outname,
                   {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
  tming.nfullstep = 1;
  recor.nimage = 0;
  recor.nsincefull = 0;
  wdump_wrapper(out_unit);
  fio::close(out_unit);
  recor.ifilepos = 1;
  wrinsph();
  fio::close(in_unit);
  fio::write_free(6, {"dustybox_init: ", ngas, " gas and ", ngas, " dust particles written to ", outname});
  fio::flush_all();
  quit(0);
}
