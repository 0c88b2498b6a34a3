// The output cycle on several processes: a point mass formed on one process
// forces the dump on all of them, and the constant-number boundaries move
// every process's particles by the centre of mass of the whole object.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "commons/actio.h"
#include "dump/dumpfixture.h"
#include "base/mpiutil.h"
#include "report/report.h"
#include "report/reportfix.h"
#include "support/shareddir.h"

namespace {

void start() {
  testutil::start_process();
  dumptest::reset_state();
  reporttest::reset_state();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  logun.iuprint = mpi.iproc == 0 ? 6 : 40 + mpi.iproc;
  cgas.encal = "a";
  cgas.gamma = 5.0 / 3.0;
  typef.ipdvwork = typef.ishockheat = 1;
}

TEST(CycleMpi, PointMassOnOneProcessForcesTheDumpEverywhere) {
  testutil::SharedDir dir;
  start();
  dumptest::make_state(4, 0, {}, mpi.iproc);
  dumptest::run_options();
  files.dumpfile1 = "tst0000";
  actio.optfile = "runopts";
  // The rewrite of the run-parameter file checks its values as the reader does.
  actio.runname = actio.nextrunname = "tstrun";
  ptdump.nptdumps = 1;
  tming.nstep = 3;
  tming.nfullstep = 1;
  tming.icountstep = 1;  // not a regular dump
  ptdump.iptdumpflag = mpi.iproc == mpi.numproc - 1 ? 1 : 0;
  FText<7> where("save   ");
  inform(where);
  EXPECT_EQ(recor.ndumprun, 1);
  EXPECT_EQ(ptdump.iptdumpflag, 0);
  mpiu::barrier();
  EXPECT_TRUE(std::filesystem::exists("tst0001"));
  if (mpi.iproc == 0) {
    EXPECT_TRUE(std::filesystem::exists("runopts"));
  }
  // The next interval is not due on any process.
  ++tming.icountstep;
  inform(where);
  EXPECT_EQ(recor.ndumprun, 1);
}

TEST(CycleMpi, ShiftUsesTheWholeObjectsCentre) {
  testutil::SharedDir dir;
  start();
  typef.ibound = 95;
  bodys.n1 = 2 * mpi.numproc;
  // Process r holds two particles of mass r + 1 at x = r and x = r + 1,
  // moving with vy = r: the centres differ from process to process.
  double mx = 0, mvy = 0, m = 0;
  for (int r = 0; r < mpi.numproc; ++r) {
    mx += (r + 1.0) * (2.0 * r + 1.0);
    mvy += (r + 1.0) * 2.0 * r;
    m += 2.0 * (r + 1.0);
  }
  for (int k = 0; k < 2; ++k) {
    reporttest::P p;
    p.m = mpi.iproc + 1.0;
    p.x = mpi.iproc + k;
    p.vy = mpi.iproc;
    p.id = 2 * mpi.iproc + k + 1;
    reporttest::put(k + 1, p);
  }
  FText<7> where("newrun ");
  inform(where);
  for (int k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(part.xyzmh(1, k + 1), mpi.iproc + k - mx / m);
    EXPECT_DOUBLE_EQ(part.vxyzu(2, k + 1), mpi.iproc - mvy / m);
  }
  // After the shift the whole object's centre of mass is at rest at the origin.
  double c[2] = {0, 0};
  for (int k = 1; k <= 2; ++k) {
    c[0] += part.xyzmh(4, k) * part.xyzmh(1, k);
    c[1] += part.xyzmh(4, k) * part.vxyzu(2, k);
  }
  EXPECT_NEAR(mpiu::sum_all(c[0]), 0.0, 1e-12);
  EXPECT_NEAR(mpiu::sum_all(c[1]), 0.0, 1e-12);
}

}  // namespace
