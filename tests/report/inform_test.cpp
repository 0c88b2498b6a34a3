// The output cycle: dump cadence, rewrite of the run-parameter file, the
// set-up path, and the statistics of the two objects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "commons/actio.h"
#include "commons/ptdump.h"
#include "dump/dumpfixture.h"
#include "report/report.h"
#include "report/report_detail.h"
#include "report/reportfix.h"

using reporttest::P;
using reporttest::put;

namespace {

class Cycle : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    dumptest::reset_state();
    reporttest::reset_state();
    dumptest::make_state(6, 0, {}, 0);
    dumptest::run_options();
    files.dumpfile1 = "tst0000";
    actio.optfile = "runopts";
    // The rewrite of the run-parameter file checks its values as the reader does.
    actio.runname = actio.nextrunname = "tstrun";
    tming.nfullstep = 1;
    ptdump.nptdumps = 1;
    cgas.encal = "a";
    typef.ipdvwork = typef.ishockheat = 1;
    varet.varet = "intener";
    reporttest::capture_print();
  }
  void TearDown() override { fio::close_all(); }

  struct Interval {
    bool dumped, full, rewritten;
  };
  // One interval as the driver closes it: the counter, then the cycle.
  Interval close_interval(bool sink_formed) {
    ++tming.icountstep;
    if (tming.nstep - tming.icountstep <= 0) tming.icountstep = 0;
    if (sink_formed) ptdump.iptdumpflag = 1;
    std::filesystem::remove("runopts");
    const int32_t before = recor.ndumprun;
    FText<7> where("save   ");
    inform(where);
    EXPECT_EQ(where, "inform ");
    EXPECT_EQ(ptdump.iptdumpflag, 0);
    return {recor.ndumprun != before, recor.nsincefull == 0, std::filesystem::exists("runopts")};
  }
  testutil::TempDir dir;
};

TEST_F(Cycle, ForcedDumpKeepsTheRegularCadence) {
  tming.nstep = 3;
  std::set<int> dumps;
  for (int j = 1; j <= 9; ++j)
    if (close_interval(j == 4).dumped) dumps.insert(j);
  EXPECT_EQ(dumps, (std::set<int>{3, 4, 6, 9}));
  EXPECT_EQ(files.dumpfile1, "tst0004");
}

TEST_F(Cycle, StepBelowOneDumpsEveryInterval) {
  for (int nstep : {0, -2}) {
    tming.nstep = nstep;
    tming.icountstep = 0;
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(close_interval(false).dumped) << nstep;
    EXPECT_EQ(tming.nstep, 1);
  }
}

TEST_F(Cycle, EverySecondDumpFullAndTheRewritePattern) {
  // Dumps after intervals 2, 4 and 6: small, full, small.  The file is
  // rewritten while the latest dump is full (or none was written yet).
  tming.nstep = 2;
  tming.nfullstep = 2;
  recor.nsincefull = 0;
  std::set<int> dumps, full, rewritten;
  for (int j = 1; j <= 6; ++j) {
    Interval r = close_interval(false);
    if (r.dumped) dumps.insert(j);
    if (r.dumped && r.full) full.insert(j);
    if (r.rewritten) rewritten.insert(j);
  }
  EXPECT_EQ(dumps, (std::set<int>{2, 4, 6}));
  EXPECT_EQ(full, (std::set<int>{4}));
  EXPECT_EQ(rewritten, (std::set<int>{1, 4, 5}));
}

TEST_F(Cycle, EveryDumpFullRewritesAfterEveryInterval) {
  tming.nstep = 2;
  tming.nfullstep = 1;
  for (int j = 1; j <= 4; ++j) {
    Interval r = close_interval(false);
    EXPECT_EQ(r.dumped, j % 2 == 0);
    if (r.dumped) {
      EXPECT_TRUE(r.full);
    }
    EXPECT_TRUE(r.rewritten) << j;
  }
}

TEST_F(Cycle, NewRunWritesNoDumpAndKeepsTheFlag) {
  tming.nstep = 1;
  ptdump.iptdumpflag = 1;
  FText<7> where("newrun ");
  inform(where);
  EXPECT_EQ(where, "inform ");
  EXPECT_EQ(recor.ndumprun, 0);
  EXPECT_EQ(ptdump.iptdumpflag, 1);
  EXPECT_FALSE(std::filesystem::exists("runopts"));
  // The summary was printed with the totals.
  const auto lines = reporttest::printed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " General properties of system : "), lines.end());
}

TEST(CycleLine, MarkAndSecondNumber) {
  using report_detail::cycle_line;
  EXPECT_EQ(cycle_line(3, 1, 2, 0), " ------> C Y C L E   N O  :    3/ 2 <------");
  EXPECT_EQ(cycle_line(3, 1, 2, 1), " ------> C Y C L E   N O  :    3/ 2  W R I T T E N   O N   D I S K <------");
  EXPECT_EQ(cycle_line(7, 5, 1, 0), " ------> C Y C L E   N O  :    7/ 1  W R I T T E N   O N   D I S K <------");
  EXPECT_EQ(cycle_line(2, 6, 4, 0), " ------> C Y C L E   N O  :    2/ 3 <------");
  // A new run's summary may come with nstep 0: it counts as 1.
  EXPECT_EQ(cycle_line(1, 0, 0, 0), " ------> C Y C L E   N O  :    1/ 1  W R I T T E N   O N   D I S K <------");
}

// ---------------------------------------------------------------- statistics

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    reporttest::reset_state();
    cgas.encal = "a";
    cgas.gamma = 5.0 / 3.0;
    reporttest::capture_print();
  }
  void run_newrun() {
    FText<7> where("newrun ");
    inform(where);
  }
  testutil::TempDir dir;
};

TEST_F(Objects, SecondObjectAbsentKeepsResetValues) {
  bodys.n1 = 2;
  P a, b;
  a.x = 1;
  a.h = 0.2;
  a.alpha = 0.5f;
  a.rho = 2;
  b.x = -3;
  b.z = 2;
  b.h = 0.1;
  b.rho = 3;
  b.alpha = 1.5f;
  b.id = 3;  // above n1: outside object 1
  put(1, a);
  put(2, b);
  run_newrun();
  EXPECT_EQ(out1.nobj, 1);
  EXPECT_EQ(out1.cmx, 1.0);
  EXPECT_EQ(out1.hsmin, 0.2);
  EXPECT_EQ(out1.viscmax, 0.5f);
  EXPECT_EQ(out2.nobj, 0);
  EXPECT_EQ(out2.hsmin, 1e30);
  EXPECT_EQ(out2.viscmax, -1.0f);
  EXPECT_EQ(out2.viscmin, 10.0f);
  EXPECT_EQ(bodys.bmass2, 0.0);
  // The extent of object 2 describes the identities above n1 all the same.
  EXPECT_DOUBLE_EQ(out2.distmax, std::sqrt(13.0));
  EXPECT_EQ(out2.zdistmax, 2.0);
  EXPECT_EQ(out2.rhocen, 3.0);
}

TEST_F(Objects, PointMassJoinsObjectOneMassAndObjectTwoStatistics) {
  bodys.n1 = 2;
  bodys.n2 = 2;
  P g1, g2, g3, sink;
  g1.x = 1;
  g1.m = 1;
  g2.x = -1;
  g2.m = 1;
  g3.y = 4;
  g3.m = 2;
  g3.id = 3;
  sink.kind = 1;
  sink.m = 2;
  sink.x = 3;
  sink.vx = 1;
  sink.id = 4;
  put(1, g1);
  put(2, g2);
  put(3, g3);
  put(4, sink);
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 4;
  run_newrun();
  // Object 1: the two gas particles and the point mass's mass.
  EXPECT_EQ(out1.nobj, 2);
  EXPECT_EQ(bodys.bmass1, 4.0);
  EXPECT_DOUBLE_EQ(out1.cmx, 6.0 / 4.0);
  EXPECT_DOUBLE_EQ(out1.cmvx, 2.0 / 4.0);
  // Object 2: the gas particle and the point mass (identity 4).
  EXPECT_EQ(out2.nobj, 2);
  EXPECT_EQ(bodys.bmass2, 4.0);
  EXPECT_DOUBLE_EQ(out2.cmx, 6.0 / 4.0);
  EXPECT_DOUBLE_EQ(out2.cmy, 8.0 / 4.0);
}

TEST_F(Objects, CentralParticleAndTemperatures) {
  // Two gas particles equally near the decomposition centre: the lower slot
  // is central.  With an ideal-gas letter the central temperature stays 0.
  bodys.n1 = 3;
  mpireal.xcentre = 1.0;
  P a, b, c;
  a.x = 2;
  a.rho = 5;
  a.u = 1.5;
  b.x = 0;
  b.rho = 7;
  b.u = 3.0;
  c.x = 1;
  c.z = 3;
  c.rho = 1;
  c.kind = 1;  // a point mass at the centre is never the central particle
  put(1, a);
  put(2, b);
  put(3, c);
  run_newrun();
  EXPECT_EQ(out1.rhocen, 5.0);
  EXPECT_EQ(out1.tempcen, 0.0);
  EXPECT_EQ(out1.distmax, 3.0);
  EXPECT_EQ(out1.zdistmax, 3.0);
  const double cvt = astrcon.molweight * units.uenerg / physcon.rgasconst * (2.0 / 3.0);
  EXPECT_DOUBLE_EQ(out1.tempav, cvt * 2.25);
  EXPECT_DOUBLE_EQ(out1.tempmx, cvt * 3.0);
  EXPECT_EQ(out1.rhomx, 7.0f);
  EXPECT_EQ(out1.rhoav, 6.0);
}

TEST_F(Objects, EmptyObjectStoresZeros) {
  bodys.n1 = 0;
  bodys.n2 = 5;
  P a;
  a.id = 9;  // outside both objects' statistics ranges
  put(1, a);
  run_newrun();
  for (double v : {out1.cmx, out1.cmy, out1.cmz, out1.cmvx, out1.cmvy, out1.cmvz, out1.rhoav, out1.tempav,
                   out2.cmx, out2.rhoav, out2.tempav}) {
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(std::isnan(v));
  }
}

struct ShiftCase {
  int ibound;
  bool shifts;
};
class Shift : public Objects, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(Shift, ConstantNumberBoundariesCentreObjectOne) {
  typef.ibound = GetParam().ibound;
  bodys.n1 = 2;
  P a, b, c, gone;
  a.x = 2;
  a.vy = 1;
  b.x = 4;
  b.vy = 3;
  c.x = 10;  // object 2: moved as well, not counted
  c.id = 3;
  gone.kind = -1;
  gone.x = 7;
  put(1, a);
  put(2, b);
  put(3, c);
  put(4, gone);
  run_newrun();
  const bool s = GetParam().shifts;
  EXPECT_EQ(out1.cmx, 3.0);  // the centre from before the shift
  EXPECT_EQ(part.xyzmh(1, 1), s ? -1.0 : 2.0);
  EXPECT_EQ(part.xyzmh(1, 3), s ? 7.0 : 10.0);
  EXPECT_EQ(part.vxyzu(2, 2), s ? 1.0 : 3.0);
  EXPECT_EQ(part.xyzmh(1, 4), 7.0);  // a removed slot stays
  const auto lines = reporttest::printed();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " ZERO CENTRE OF MASS"), s ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shift,
                         ::testing::Values(ShiftCase{8, true}, ShiftCase{95, true}, ShiftCase{90, true},
                                           ShiftCase{100, false}, ShiftCase{1, false}));

}  // namespace

namespace {

TEST_F(Objects, ShiftDoesNotDependOnSlotOrder) {
  // The same particles in two slot orders move by bit-identical amounts,
  // although their sums in slot order would round differently.
  typef.ibound = 8;
  const double xs[] = {1e16, 0.1, -1e16, 3.3, 0.7, 1e-3};
  const int n = 6;
  bodys.n1 = n;
  std::vector<double> shifted[2];
  for (int pass = 0; pass < 2; ++pass) {
    reporttest::reset_state();
    typef.ibound = 8;
    bodys.n1 = n;
    for (int k = 0; k < n; ++k) {
      P p;
      p.x = xs[k];
      p.vx = xs[(k + 1) % n];
      p.m = 1.0 + 0.1 * k;
      p.id = k + 1;
      put(pass == 0 ? k + 1 : n - k, p);
    }
    run_newrun();
    shifted[pass].resize(n);
    for (int32_t i = 1; i <= n; ++i) shifted[pass][unique.iunique(i) - 1] = part.xyzmh(1, i) + part.vxyzu(1, i);
  }
  for (int k = 0; k < n; ++k) EXPECT_EQ(shifted[0][k], shifted[1][k]) << k;
}

}  // namespace

namespace {

TEST_F(Objects, DebugLinesWhenNamed) {
  bodys.n1 = 1;
  P a;
  a.x = 2;
  a.vz = -1;
  a.rho = 3;
  a.z = 0.5;
  put(1, a);
  debug.debugmode = "all";
  debug.debugname = "inform";
  run_newrun();
  const auto lines = reporttest::printed();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), " entry subroutine inform");
  EXPECT_EQ(lines[lines.size() - 2], " 2.00000E+00 0.00000E+00 5.00000E-01 0.00000E+00 0.00000E+00");
  EXPECT_EQ(lines.back(), "-1.00000E+00 3.00000E+00 5.00000E-01");
}

}  // namespace
