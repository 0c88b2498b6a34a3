// The integer clock and the time bins: the bin of a step, the initial step
// of a new run, the fresh schedule, the schedule of a full-step event, and
// the bookkeeping checker.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/init.h"
#include "base/bins.h"
#include "step_fixture.h"

namespace {

using steptest::particles_with_step;
using steptest::reset_clock;

TEST(Bins, EveryPowerOfTwoMapsToItsBin) {
  for (int k = 1; k <= 30; ++k) EXPECT_EQ(bin_of_step(int64_t{1} << k), k) << "step 2^" << k;
  // log10(3)/0.30103 + 0.5 = 2.08.
  EXPECT_EQ(bin_of_step(3), 2);
  EXPECT_EQ(bin_of_step(1), 0);
  EXPECT_EQ(bin_of_step(0), 0);
}

TEST(Bins, InitialStepFromTheRatioOfIntervalToInitialStep) {
  struct Case {
    double ratio;  // dtmax/dtinit
    int b0;
    int64_t isteps;
  };
  const Case cases[] = {
      {8.0, 3, int64_t{1} << 26},    // exactly dtinit
      {1.0, 1, int64_t{1} << 28},    // half the interval
      {0.25, 0, int64_t{1} << 29},   // the whole interval
      {5.0, 3, int64_t{1} << 26},    // the next shorter power-of-two fraction
      {std::ldexp(1.0, 28), 28, 2},  // two clock units
  };
  for (const Case& c : cases) {
    reset_clock();
    particles_with_step(3, 0);
    phase.iphase(2) = -1;
    init.dtinit = 1.0 / c.ratio;
    EXPECT_EQ(initial_bin(1.0, init.dtinit), c.b0) << c.ratio;
    initial_steps(1.0);
    EXPECT_EQ(timei.isteps(1), c.isteps) << c.ratio;
    EXPECT_EQ(timei.isteps(3), c.isteps);
    EXPECT_EQ(timei.isteps(2), 0) << "a removed slot keeps its step";
    EXPECT_EQ(init.istepmin, c.isteps);
    EXPECT_EQ(init.istepmax, c.isteps);
    EXPECT_EQ(init.istepmingas, c.isteps);
  }
}

TEST(Bins, InitialStepsOutsideTheBinsAreRefused) {
  // 1/8: b0 = -1; 1.5*2^28: b0 = 29, a step of one clock unit; 0: no number.
  for (double ratio : {0.125, 1.5 * std::ldexp(1.0, 28), 0.0}) {
    auto r = testutil::run_child([ratio] {
      reset_clock();
      particles_with_step(1, 0);
      init.dtinit = ratio == 0.0 ? 0.0 : 1.0 / ratio;
      initial_steps(ratio == 0.0 ? 0.0 : 1.0);
    });
    EXPECT_TRUE(testutil::failed_with(r, "Error with initial timesteps")) << ratio;
  }
}

TEST(Bins, FreshScheduleFillsOneBinAndRestartsAll) {
  reset_clock();
  particles_with_step(5, 1 << 20);
  phase.iphase(3) = -1;
  fresh_schedule(BinPlace::first);
  for (int b = 1; b <= 30; ++b) {
    EXPECT_EQ(timeextra.it1bin(b), int64_t{1} << (b - 1));
    EXPECT_EQ(timeextra.it2bin(b), int64_t{1} << b);
    EXPECT_EQ(timeextra.nlstbins(b), b == 20 ? 4 : 0) << b;
  }
  const int listed[] = {1, 2, 4, 5};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(timeextra.listbins(k + 1, 20), listed[k]);
  EXPECT_EQ(timei.it1(4), 1 << 19);
  EXPECT_EQ(timeextra.it2(4), 1 << 20);
  check_bins_start();
}

TEST(Bins, AStepOfThreeFailsTheBinTimeCheck) {
  auto r = testutil::run_child([] {
    reset_clock();
    particles_with_step(1, 3);
    fresh_schedule(BinPlace::first);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - it1bin"));
  auto r1 = testutil::run_child([] {
    reset_clock();
    particles_with_step(1, 1);
    fresh_schedule(BinPlace::interval);
  });
  EXPECT_TRUE(testutil::failed_with(r1, "ERROR - ibin.LT.1 5"));
}

TEST(Bins, FullStepScheduleRestartsDueAndPassedBinsOnly) {
  reset_clock();
  fresh_bin_times();
  timeextra.nlstbins(5) = 7;  // due at 32
  timeextra.nlstbins(6) = 3;  // due later, at 64
  advance_bin_schedule(32);
  // Bins 1 to 4 had passed (empty) and bin 5 was due: all restart at 32.
  for (int b = 1; b <= 5; ++b) {
    EXPECT_EQ(timeextra.it1bin(b), 32 + (1 << (b - 1))) << b;
    EXPECT_EQ(timeextra.it2bin(b), 32 + (1 << b)) << b;
    EXPECT_EQ(timeextra.nlstbins(b), 0);
  }
  EXPECT_EQ(timeextra.it2bin(6), 64);
  EXPECT_EQ(timeextra.nlstbins(6), 3);
  // The empty event at imaxstep: clock sums past 32 bits stay the latest time.
  timeextra.nlstbins(6) = 0;
  advance_bin_schedule(int64_t{1} << 30);
  EXPECT_EQ(timeextra.it1bin(1), (1 << 30) + 1);
  EXPECT_EQ(timeextra.it2bin(30), 2147483647);
  EXPECT_EQ(timeextra.it1bin(30), (int64_t{1} << 30) + (int64_t{1} << 29));
  // A passed bin that still lists particles is an error.
  auto r = testutil::run_child([] {
    reset_clock();
    fresh_bin_times();
    timeextra.nlstbins(2) = 1;
    advance_bin_schedule(16);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - nlstbins(i).NE.0"));
}

TEST(Bins, CheckerFindsBrokenBookkeeping) {
  struct Case {
    const char* what;
    void (*spoil)();
  };
  const Case cases[] = {
      {"particle listed twice", [] { timeextra.listbins(++timeextra.nlstbins(4), 4) = 2; }},
      {"live particle in no bin", [] { phase.iphase(4) = 0; }},
      {"it2 differs", [] { timeextra.it2(1) = 8; }},
      {"it1 differs", [] { timei.it1(2) = 3; }},
      {"step is not the bin's power of two", [] { timei.isteps(3) = 8; }},
  };
  for (const Case& c : cases) {
    auto r = testutil::run_child([&c] {
      reset_clock();
      particles_with_step(4, 16);
      phase.iphase(4) = -1;
      fresh_schedule(BinPlace::first);
      check_bins_start();
      c.spoil();
      check_bins_event(0, false);
    });
    EXPECT_TRUE(testutil::failed_with(r, c.what)) << c.what;
  }
  // Event times may not go back.
  auto r = testutil::run_child([] {
    reset_clock();
    fresh_schedule(BinPlace::first);
    check_bins_start();
    check_bins_event(8, false);
    check_bins_event(4, false);
  });
  EXPECT_TRUE(testutil::failed_with(r, "event time decreased"));
}

}  // namespace
