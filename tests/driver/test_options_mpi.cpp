// The run-parameter file on several processes: only the root writes it and
// opens the run's print file; every process reads the same options.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mpiutil.h"
#include "base/runparams.h"
#include "driver/test_options_support.h"
#include "support/shareddir.h"
#include "support/testutil.h"

namespace {

using testutil::SharedDir;

void start_rank() {
  optest::start("evolution", true);
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  if (mpi.iproc != 0) logun.iuprint = 40 + mpi.iproc;
}

TEST(OptionsMpi, RootWritesEveryProcessReads) {
  SharedDir dir;
  start_rank();
  actio.nextrunname = "mpirun01";
  files.dumpfile1 = "mpi0001";
  varet.varet = "intener";
  cgas.encal = "i";
  mpichar.mpitype = "d";
  ptbin.accradtype = "f";
  typef.ibound = 2;
  tming.nstep = 4;
  tming.nfullstep = 2;
  ptdump.nptdumps = 2;
  stepopt.dtmax = 0.25;
  diskbd.rmind = 0.5;
  rbnd.rcyl = 4.0;
  // Different values on the other processes must not reach the file.
  if (mpi.iproc != 0) stepopt.dtmax = 99.0;
  wrinsph();
  mpiu::barrier();
  EXPECT_TRUE(std::filesystem::exists("runopts"));
  EXPECT_FALSE(std::filesystem::exists("runopts.tmp"));

  start_rank();
  options();
  EXPECT_EQ(actio.runname.str(), "mpirun01");
  EXPECT_EQ(actio.nextrunname.str(), "mpirun02");
  EXPECT_EQ(stepopt.dtmax, 0.25);
  EXPECT_EQ(diskbd.rmind, 0.5);
  EXPECT_EQ(rbnd.rcyl, 4.0);
  EXPECT_EQ(mpiu::min_all(stepopt.dtmax), mpiu::max_all(stepopt.dtmax));
  keep_print_files();
  fio::flush_all();
  mpiu::barrier();
  if (mpi.iproc == 0) fio::close(9);
  mpiu::barrier();

  // The root's banner is in the print file of the run, the others' in their
  // own print units.
  const std::string print = testutil::read_file("mpirun01");
  std::size_t first = print.find(" SPH run mpirun01");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(print.find(" SPH run mpirun01", first + 1), std::string::npos);
  for (int p = 1; p < mpi.numproc; ++p)
    EXPECT_NE(testutil::read_file("fort." + std::to_string(40 + p)).find(" SPH run mpirun01"),
              std::string::npos);
  fio::close(logun.iuprint);
}

}  // namespace
