// Writes the start of a small evolution (see evol_fixture.h).  With
// TARKU_EVOL_FIXTURE set ("<directory> <lattice size> <end time>", then
// "gravity" for a self-gravitating run) it writes
// there for a run that a test then starts; otherwise it checks, in a
// directory of its own, that every process's section reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/evol_fixture.h"
#include "support/shareddir.h"

TEST(EvolutionStart, StartDumpAndRunParameterFile) {
  if (const char* setting = std::getenv("TARKU_EVOL_FIXTURE")) {
    std::istringstream in(setting);
    std::string dir;
    int n = 0;
    double tstop = 0;
    std::string gravity;
    in >> dir >> n >> tstop >> gravity;
    std::filesystem::current_path(dir);
    evolfix::write_start(n, tstop, gravity == "gravity");
    return;
  }
  testutil::SharedDir dir;
  evolfix::write_start(4, 1.0);
  const int32_t mine = part.npart;
  EXPECT_EQ(mpiu::sum_all(mine), 64);
  EXPECT_TRUE(std::filesystem::exists("cub0001"));
  EXPECT_TRUE(std::filesystem::exists("runopts"));
  dumptest::reset_state();
  testutil::start_process();  // the program's code units, as written
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  dumptest::run_options(0.0625);
  EXPECT_EQ(dumptest::read_dump("cub0001"), 0);
  EXPECT_EQ(part.npart, mine);
}
