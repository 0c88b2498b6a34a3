// Writes the start of a small evolution of a self-gravitating sphere of gas
// with sink creation on, for the driver tests of test_sinks: with
// TARKU_CLOUD_FIXTURE set ("<directory> <internal energy>") it writes the
// first dump and the run-parameter file there; the run is then started with
// the program under mpirun on the same number of processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "driver/evol_fixture.h"

namespace {

// A lattice sphere of unit radius and unit mass at rest, n across.
void write_cloud(int n, double u) {
  testutil::start_process();
  dumptest::reset_state();
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  debug.debugname = "off";
  debug.debugmode = "off";
  evolfix::options(0.005);  // one interval
  actio.runname = "cloud1";
  actio.nextrunname = "cloud1";
  files.dumpfile1 = "clo0001";
  stepopt.dtmax = 0.01;
  init.dtinit = 0.02;  // one full step per interval
  typef.iselfgrav = 1;
  ptmass.iptcreate = 1;
  ptmass.raccout = 0.6;
  ptmass.raccin = 0.1;
  ptmass.critrad = 1.5;  // wider than the cloud: one sink in the run
  tming.nstep = 100;     // dumps only when a sink forms
  ptmass.critdens = 0.5;
  const double d = 2.0 / n;
  int count = 0;
  for (int ix = 0; ix < n; ++ix)
    for (int iy = 0; iy < n; ++iy)
      for (int iz = 0; iz < n; ++iz) {
        const double x = -1.0 + (ix + 0.5) * d, y = -1.0 + (iy + 0.5) * d, z = -1.0 + (iz + 0.5) * d;
        if (x * x + y * y + z * z <= 1.0) ++count;
      }
  polyk2.rhozero = 3.0 / (4.0 * 3.141592653589793);
  int64_t id = 0;
  int32_t k = 0;
  for (int ix = 0; ix < n; ++ix)
    for (int iy = 0; iy < n; ++iy)
      for (int iz = 0; iz < n; ++iz) {
        const double x = -1.0 + (ix + 0.5) * d, y = -1.0 + (iy + 0.5) * d, z = -1.0 + (iz + 0.5) * d;
        if (x * x + y * y + z * z > 1.0) continue;
        ++id;
        if ((id - 1) % mpi.numproc != mpi.iproc) continue;
        ++k;
        part.xyzmh(1, k) = x;
        part.xyzmh(2, k) = y;
        part.xyzmh(3, k) = z;
        part.xyzmh(4, k) = 1.0 / count;
        part.xyzmh(5, k) = 1.2 * d;
        part.vxyzu(4, k) = u;
        phase.iphase(k) = 0;
        unique.iunique(k) = id;
        timei.isteps(k) = 0;
        densi.rho(k) = 1.0f;
        gradhterms.gradhs(1, k) = 1.0f;
        numpa.alphaMM(k) = 1.0f;
        sort.idumpslot(k) = k;
        sort.idumporder(k) = k;
      }
  part.npart = k;
  unique.iuniquemax = id;
  bodys.n1 = static_cast<int32_t>(id);
  bodys.n2 = 0;
  gtime.gt = 0.0;
  files.dumpfile1 = "clo0000";
  dumptest::write_next_dump();  // clo0001
  fio::close(logun.iudump1);
  mpiu::barrier();
  files.dumpfile1 = "clo0001";
  recor.ifilepos = 1;
  wrinsph();
  fio::flush_all();
  mpiu::barrier();
}

}  // namespace

TEST(CloudStart, StartDumpAndRunParameterFile) {
  const char* setting = std::getenv("TARKU_CLOUD_FIXTURE");
  if (!setting) GTEST_SKIP() << "run by the driver tests of the sinks";
  std::istringstream in(setting);
  std::string dir;
  double u = 0;
  in >> dir >> u;
  std::filesystem::current_path(dir);
  write_cloud(10, u);
}
