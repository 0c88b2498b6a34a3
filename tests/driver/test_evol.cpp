// The evolution driver: its stop tests and dump counter, the bookkeeping of
// a run's start, the options it refuses, and the per-interval block with a
// stand-in output cycle.
#include <gtest/gtest.h>

#include <string>

#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/gtime.h"
#include "commons/h2.h"
#include "commons/logun.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/recor.h"
#include "commons/savernd.h"
#include "commons/secret.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "base/clock.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "driver/test_evol_standins.h"
#include "io/fio.h"
#include "base/random.h"
#include "support/testutil.h"

namespace {

using evolsteps::stop_tests;

// Sets a state in which none of the stop tests fires: a wall-clock limit of 1e6 minutes, an end
// time of 1e30 and no accreted particles against a limit of 100. A test then changes just the
// value it is about. The blocks are global, so a test that skipped this call would inherit what
// the previous one left.
void fresh() {
  testutil::start_process();
  standins::reset();
  stop.istop = 0;
  typef = typef_t{};
  tming.nstep = 3;
  tming.icountstep = 0;
  tming.tmax = 1.0e6;
  tming.tstop = 1.0e30;
  tming.tinterval = 1.0;
  binary.naccrete = 0;
  binary.nstop = 100;
  binary.nfastdump = 10;
  gtime.gt = 1.0;
  ptdump.iptdumpflag = 0;
}

}  // namespace

// tmax is in minutes, while tinterval and tused are in seconds. The time left must cover one more
// interval plus one second: with tmax 10 and 580 s used, 600 - 580 = 20 is less than 25 + 1, so
// the run stops. The same extra second stops a run whose times are all zero. The end time and the
// accretion limit are strict comparisons, so equality goes on.
TEST(StopTests, WallClockEndTimeAndAccretedParticles) {
  struct Case {
    double tinterval, tused, tmax, gt, tstop;
    int32_t ibound;
    int64_t naccrete;
    int32_t stop;
    const char* what;
  };
  const Case cases[] = {
      {25.0, 580.0, 10.0, 0.0, 1.0, 0, 0, 1, "20 s left, 26 needed"},
      {25.0, 570.0, 10.0, 0.0, 1.0, 0, 0, 0, "30 s left, 26 needed"},
      {0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 1, "no wall time at all"},
      {1.0, 0.0, 10.0, 1.0, 1.0, 0, 0, 0, "exactly the stop time goes on"},
      {1.0, 0.0, 10.0, 1.0000001, 1.0, 0, 0, 1, "beyond the stop time"},
      {1.0, 0.0, 10.0, 0.0, 1.0, 8, 100, 0, "as many accreted as nstop goes on"},
      {1.0, 0.0, 10.0, 0.0, 1.0, 8, 101, 1, "more accreted than nstop"},
      {1.0, 0.0, 10.0, 0.0, 1.0, 0, 101, 0, "accreted counts only at the dead-particle boundary"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stop_tests(c.tinterval, c.tused, c.tmax, c.gt, c.tstop, c.ibound, c.naccrete, 100), c.stop)
        << c.what;
}

// save_decide advances icountstep and sets it back to 0 when it reaches nstep, so 0 after a call
// means that a dump is due. With nstep 3 the counter reads 1, 2, 0 and repeats.
TEST(StopTests, DumpCounterFallsDueEveryNstepIntervals) {
  fresh();
  clock_fix(true, {}, 0.0);
  std::string due;
  for (int j = 1; j <= 9; ++j) {
    evolsteps::save_decide();
    due += tming.icountstep == 0 ? "D" : std::to_string(tming.icountstep);
  }
  EXPECT_EQ(due, "12D12D12D");
  // The counter stands at 0 here, so with nstep 1 the very next call reaches the limit and is due
  // again.
  tming.nstep = 1;
  evolsteps::save_decide();
  EXPECT_EQ(tming.icountstep, 0);
  // The fixed clock outlasts the test unless it is released, and later tests in the same process
  // would then see it.
  clock_fix(false);
  EXPECT_EQ(stop.istop, 0);
}

// The change to a dump at every interval comes once naccrete exceeds nstop - nfastdump = 100 - 10
// = 90. The 95 of intervals 1 and 2 is passed over because no dump is due, and 90 at interval 3 is
// not yet more than 90. The 91 of intervals 4 and 5 waits until interval 6, which sets nstep to 1.
// After that 100 still goes on and 101 stops.
TEST(StopTests, DeadParticleBoundaryDumpsEveryIntervalThenStops) {
  fresh();
  clock_fix(true, {}, 0.0);
  typef.ibound = 8;
  tming.nstep = 3;
  struct Step {
    int32_t naccrete, nstep_after, stop;
  };
  // Intervals 1..6: the rule looks only at a dump interval (3, then every one).
  const Step steps[] = {{95, 3, 0}, {95, 3, 0}, {90, 3, 0}, {91, 3, 0}, {91, 3, 0}, {91, 1, 0},
                        {100, 1, 0}, {101, 1, 1}};
  int j = 0;
  for (const Step& s : steps) {
    ++j;
    binary.naccrete = s.naccrete;
    evolsteps::save_decide();
    EXPECT_EQ(tming.nstep, s.nstep_after) << "interval " << j;
    EXPECT_EQ(stop.istop, s.stop) << "interval " << j;
  }
  clock_fix(false);
}

TEST(RunStart, RandomSeedOnlyAtTimeZero) {
  fresh();
  part.npart = 0;
  ptmass.nptmass = 0;
  // The state that seeding with -4357 gives.
  savernd = savernd_t{};
  // The expected state comes from the generator itself, started from a cleared block, so the test
  // holds no copied table of numbers.
  ran1(-4357);
  const savernd_t seeded = savernd;
  savernd = savernd_t{};
  // A seed unlike the expected one shows that start_bookkeeping replaces the state instead of
  // finding it already right.
  savernd.idum = 99;
  gtime.gt = 0.0;
  testing::internal::CaptureStdout();
  evolsteps::start_bookkeeping();
  fio::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Random seed:  -4357\n");
  EXPECT_EQ(savernd.idum, seeded.idum);
  EXPECT_EQ(savernd.iyr, seeded.iyr);
  for (int k = 1; k <= 32; ++k) EXPECT_EQ(savernd.iv(k), seeded.iv(k));
  // Later than time 0 the generator goes on from the state of the dump.
  savernd.idum = 12345;
  savernd.iyr = 678;
  // The smallest step past zero already counts as a continued run: 1e-10 must neither reseed nor
  // print the seed line.
  gtime.gt = 1.0e-10;
  testing::internal::CaptureStdout();
  evolsteps::start_bookkeeping();
  fio::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(savernd.idum, 12345);
  EXPECT_EQ(savernd.iyr, 678);
}

// Slot 2 has phase -1 and is left out, so three of the four slots are active and the largest
// density is 5, not 9. Point mass 1 sits in slot 3 with mass 0.5 * 3 = 1.5 and velocity (1, -2,
// 4), which gives the momenta 1.5, -3 and 6. iptpart is the reverse of listpm, leading from a slot
// to its point mass number.
TEST(RunStart, LiveCountMarksAndPointMassBookkeeping) {
  fresh();
  gtime.gt = 2.0;
  part.npart = 4;
  const int8_t kinds[4] = {0, -1, 3, 11};
  const float rhos[4] = {2.0f, 9.0f, 5.0f, 1.0f};
  for (int32_t i = 1; i <= 4; ++i) {
    phase.iphase(i) = kinds[i - 1];
    densi.rho(i) = rhos[i - 1];
    part.xyzmh(4, i) = 0.5 * i;
    part.vxyzu(1, i) = 1.0;
    part.vxyzu(2, i) = -2.0;
    part.vxyzu(3, i) = 4.0;
  }
  syncblk.rhosync = 3.0f;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 3;
  accurpt.dmassacc(1) = 7.0;
  accurpt.dmomaccz(1) = 7.0;
  accurpt.xmassacc(2) = 11.0;  // beyond the point masses: untouched
  // The marks are set at slots far beyond npart, because the clearing has to cover the whole
  // arrays and not just the slots in use.
  timei.it1(idim) = 5;
  accrem.iremove(17) = 1;
  current.iscurrent(1) = 1;
  ptmass.iptpart(2) = 9;
  evolsteps::start_bookkeeping();
  EXPECT_EQ(active.nactive, 3);
  EXPECT_EQ(syncblk.rhosync, 5.0f);  // the removed slot's density does not count
  EXPECT_EQ(timei.it1(idim), 0);
  EXPECT_EQ(accrem.iremove(17), -1);
  EXPECT_EQ(accrem.iremove(idim), -1);
  EXPECT_EQ(current.iscurrent(1), 0);
  EXPECT_EQ(ptmass.iptpart(2), 0);
  EXPECT_EQ(ptmass.iptpart(3), 1);
  EXPECT_EQ(accurpt.xmassacc(1), 1.5);
  EXPECT_EQ(accurpt.xmomaccx(1), 1.5);
  EXPECT_EQ(accurpt.xmomaccy(1), -3.0);
  EXPECT_EQ(accurpt.xmomaccz(1), 6.0);
  EXPECT_EQ(accurpt.dmassacc(1), 0.0);
  EXPECT_EQ(accurpt.dmomaccz(1), 0.0);
  EXPECT_EQ(accurpt.xmassacc(2), 11.0);
  EXPECT_EQ(h2.heatdist, 0.0);

  // Without point masses the accretion sums are left alone, so 42 survives, but iptpart is still
  // cleared of the entry from the first call.
  ptmass.nptmass = 0;
  accurpt.xmassacc(1) = 42.0;
  evolsteps::start_bookkeeping();
  EXPECT_EQ(accurpt.xmassacc(1), 42.0);
  EXPECT_EQ(ptmass.iptpart(3), 0);
}

// The values set beforehand differ from the expected ones, so a counter that was not reset would
// show. tkeep is the exception to the zeros: it starts at 4.
TEST(RunStart, CountersOfANewRun) {
  fresh();
  tming.icountstep = 2;
  nextmpt.iptnew = 1;
  acclist.nlstacc = 5;
  ptdump.iptdumpnext = 8;
  recor.ndumprun = 3;
  secret.tkeep = 1.0;
  evolsteps::reset_counters();
  EXPECT_EQ(tming.icountstep, 0);
  EXPECT_EQ(nextmpt.iptnew, 0);
  EXPECT_EQ(acclist.nlstacc, 0);
  EXPECT_EQ(ptdump.iptdumpnext, 0);
  EXPECT_EQ(recor.ndumprun, 0);
  EXPECT_EQ(secret.tkeep, 4.0);
}

// save ends the process when a stop is set, so the block runs in a child. Status 0 together with
// the closing "SPH run" text shows the orderly end; a stop that was ignored would give status 3.
TEST(IntervalBlock, OutputCycleEveryIntervalAndTheEndOnAStop) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    fresh();
    actio.command = "evolution";
    clock_fix(true, {}, 0.0);
    evolsteps::reset_counters();
    evolsteps::save();
    evolsteps::save();
    // The output cycle receives the driver's word, which it overwrites.
    const auto& w = standins::calls().inform_words;
    fio::write_free(6, {"words:", w.at(0), w.at(1)});
    testutil::write_file("message", "stop\n");
    // mesop reads the message file and sets the stop, but does not end the run itself; the
    // following save acts on it.
    mesop();
    evolsteps::save();
    std::_Exit(3);  // not reached: the stop ends the run
  });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" message  1 read. please wait for stop."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" words: save    inform \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SPH run"), std::string::npos) << r.out;
}

TEST(IntervalBlock, DebugTraceOfTheBlock) {
  auto r = testutil::run_child([] {
    fresh();
    actio.command = "evolution";
    clock_fix(true, {}, 0.0);
    evolsteps::reset_counters();
    // Tracing is switched on after the counters are reset, so the expected text starts with the
    // entry into save.
    debug.debugmode = "all";
    debug.debugname = "save";
    evolsteps::save();
    // std::_Exit skips the usual clean-up at exit, so lines still in the buffers would be lost
    // without this flush.
    fio::flush_all();
    std::_Exit(0);
  });
  EXPECT_EQ(r.status, 0);
  // The trace comes after the output cycle (whose frame changes trace too):
  // the dump counter before its reset, then the wall-clock test's values.
  EXPECT_EQ(r.out, std::string(" entry subroutine save\n") + " entry subroutine chanref\n" +
                       " entry subroutine chanref\n" + "    3    1    2\n" +
                       "  1.00000E+06  6.00000E+07  1.00000E+00  2.00000E+00\n");
}
