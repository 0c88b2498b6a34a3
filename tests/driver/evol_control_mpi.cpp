// The driver's decisions on several processes: a stop asked for by one
// process ends all of them after the same interval, the lines of the
// run-control files reach every process, and the standing rules decide alike
// everywhere on the shared density and the root's wall time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commons/binary.h"
#include "commons/densi.h"
#include "commons/ftext.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/stepopt.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "base/clock.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "base/mpiutil.h"
#include "driver/runcontrol.h"
#include "io/fio.h"
#include "report/report.h"
#include "support/shareddir.h"
#include "support/testutil.h"

// The output cycle is not part of these tests.
__attribute__((weak)) void inform(FText<7>& where) { where = "inform "; }

namespace {

// Process state at the end of an interval: one gas particle on a step of
// 2^20 clock units, a print file of its own.
void prepare() {
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  logun.iuprint = 9;
  fio::OpenMode m;
  m.status = fio::Status::Replace;
  fio::open(9, "print" + std::to_string(mpi.iproc) + ".txt", m);
  typef = typef_t{};
  stop.istop = 0;
  tming.nstep = 3;
  tming.icountstep = 0;
  tming.tmax = 10.0;
  tming.tstop = 1.0e30;
  tming.tinterval = 25.0;
  gtime.gt = 0.01;
  stepopt.dtmax = 0.01;
  timei.imax = int32_t{1} << 29;
  timei.iskipcheck = 0;
  part.npart = 1;
  phase.iphase(1) = 0;
  timei.isteps(1) = int32_t{1} << 20;
  timei.it1(1) = timei.isteps(1) / 2;
  timeextra.it2(1) = timei.isteps(1);
  init.istepmin = init.istepmax = timei.isteps(1);
  densi.rho(1) = 1.0f;
  syncblk.rhosync = 1.0f;
}

// Runs f with this process's standard output captured.
template <class F>
std::string out_of(F f) {
  fio::flush_all();
  testing::internal::CaptureStdout();
  f();
  fio::flush_all();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(DriverAgreement, WallClockOfOneProcessStopsAllAfterTheSameInterval) {
  testutil::SharedDir dir;
  prepare();
  // 600 s of wall time; intervals of 25 s.  Process 1 (or the only one) has
  // used 590 s by the end of interval 3, the others only 100 s.
  const int late = mpiu::size() > 1 ? 1 : 0;
  int stopped_at = 0;
  for (int j = 1; j <= 5 && stopped_at == 0; ++j) {
    clock_fix(true, {}, (mpi.iproc == late && j >= 3) ? 590.0 : 100.0);
    if (evolsteps::save_decide() == 1) stopped_at = j;
  }
  clock_fix(false);
  EXPECT_EQ(stopped_at, 3);
  EXPECT_EQ(mpiu::min_all(int32_t{stopped_at}), mpiu::max_all(int32_t{stopped_at}));
  fio::close(9);
}

TEST(DriverAgreement, DeadParticleCountIsTheRunsTotal) {
  testutil::SharedDir dir;
  prepare();
  typef.ibound = 8;
  binary.nstop = 100;
  binary.nfastdump = 10;
  tming.nstep = 1;
  clock_fix(true, {}, 0.0);
  // 101 accreted in all, on the root alone or spread over the processes.
  const int n = mpiu::size();
  binary.naccrete = 101 / n + (mpi.iproc == 0 ? 101 % n : 0);
  EXPECT_EQ(evolsteps::save_decide(), 1);
  stop.istop = 0;
  binary.naccrete = 100 / n + (mpi.iproc == 0 ? 100 % n : 0);
  EXPECT_EQ(evolsteps::save_decide(), 0);
  clock_fix(false);
  fio::close(9);
}

TEST(DriverAgreement, MessageLinesReachEveryProcessAndTheFileGoesOnce) {
  testutil::SharedDir dir;
  prepare();
  if (mpi.iproc == 0) testutil::write_file("message", "nstep  5\nsynct -1\nstop\n");
  mpiu::barrier();
  const std::string out = out_of(mesop);
  EXPECT_EQ(out, std::string(" message  1 read. nstep set to :  5\n") +
                     " message  2 read. synct changed by :  -1\n" + " message  3 read. please wait for stop.\n");
  EXPECT_EQ(tming.nstep, 5);
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.005);
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 21);
  EXPECT_EQ(stop.istop, 1);
  mpiu::barrier();
  EXPECT_FALSE(std::filesystem::exists("message"));
  EXPECT_FALSE(std::filesystem::exists(runcontrol::message_taken));
  mpiu::barrier();  // everyone has looked before the root writes again

  // A pending "at" keeps the file on every poll, for every process alike.
  if (mpi.iproc == 0) testutil::write_file("message", "at 50.0\nnstep  9\n");
  mpiu::barrier();
  EXPECT_EQ(out_of(mesop), " message  1 read. waiting to process.\n");
  EXPECT_EQ(tming.nstep, 5);
  mpiu::barrier();
  EXPECT_TRUE(std::filesystem::exists("message"));
  mpiu::barrier();

  // The secret file alike, and it stays.
  if (mpi.iproc == 0) testutil::write_file("secret", "tkeep 5.0\n");
  mpiu::barrier();
  EXPECT_EQ(out_of(secmes), " message  1 read. tkeep changed to :  5.00000E+00\n");
  mpiu::barrier();
  EXPECT_TRUE(std::filesystem::exists("secret"));
  fio::close(9);
}

TEST(DriverAgreement, StandingRulesDecideOnSharedValues) {
  testutil::SharedDir dir;
  prepare();
  // The densest particle lives on the last process only.
  densi.rho(1) = mpi.iproc == mpiu::size() - 1 ? 1000.0f : 1.0f;
  if (mpi.iproc == 0) testutil::write_file("synctcontrol", "auto 0.1\n");
  mpiu::barrier();
  out_of(mesop);
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.00125);
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 23);

  // The density rule on the root's wall time: 800 minutes there halves the
  // interval everywhere, whatever the others took.
  prepare();
  densi.rho(1) = 1.1f;
  tming.tinterval = mpi.iproc == 0 ? 800.0 * 60.0 : 1.0;
  if (mpi.iproc == 0) testutil::write_file("synctcontrol", "dens 2.0 1.0\n");
  mpiu::barrier();
  out_of(mesop);
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.005);
  prepare();
  densi.rho(1) = 1.1f;
  gtime.gt = 0.02;
  tming.tinterval = mpi.iproc == 0 ? 1.0 : 800.0 * 60.0;
  out_of(mesop);
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.02);  // lengthened everywhere, at a sync time
  EXPECT_TRUE(std::filesystem::exists("synctcontrol"));
  fio::close(9);
}
