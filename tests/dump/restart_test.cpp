// The restart preparation after a read: one step for every particle, the
// sort by step bin and position with the dump order kept in the two maps,
// the change of the synchronisation interval, the unit checks and the frame
// conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dumpfixture.h"
#include "base/chanref.h"
#include "support/testutil.h"

using namespace dumptest;

namespace {

// Puts a known state through a dump and the restart that follows its reading, then compares the
// global blocks with what was written. The usual path is make_state, optional edits, then
// restart(), which writes tst0001, clears the blocks, sets the run options and reads the file.
// Clearing in between means a value seen afterwards came from the file, the options or the
// restart, not from leftovers. Tests that need other settings between writing and reading spell
// out these steps themselves.
class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_state(); }
  testutil::TempDir dir;

  // Writes the state as tst0001, clears everything, and reads it back with
  // the given run options.
  void restart(double dtmax = 0.125) {
    write_next_dump();
    reset_state();
    run_options(dtmax);
    ASSERT_EQ(read_dump("tst0001"), 0);
  }
};

}  // namespace

TEST_F(RestartTest, SortsByStepThenPositionAndKeepsTheDumpOrder) {
  make_state(8, 1, {4, 7}, 0);
  // Entry 0 is a filler for 1-based slots. With x falling as the slot number rises, the live
  // particles must come out in the order 6, 2, 8, 5, 3, 1: bin 18 first, then 19, then 20, with x
  // rising inside a bin.
  const int32_t steps[9] = {0, 1 << 20, 1 << 18, 1 << 20, 1 << 20, 1 << 19, 1 << 18, 1 << 20, 1 << 19};
  std::map<int64_t, double> xof;  // identity -> x
  std::map<int64_t, int32_t> stepof;
  std::map<int64_t, std::pair<float, float>> gradhof;
  for (int32_t i = 1; i <= 8; ++i) {
    timei.isteps(i) = steps[i];
    xof[unique.iunique(i)] = part.xyzmh(1, i);
    stepof[unique.iunique(i)] = steps[i];
    gradhterms.gradhs(1, i) = 1.0f + 0.125f * static_cast<float>(i);
    gradhterms.gradhs(2, i) = -100.0f * static_cast<float>(i);
    gradhof[unique.iunique(i)] = {gradhterms.gradhs(1, i), gradhterms.gradhs(2, i)};
  }
  part.xyzmh(5, 1) = 0.3;  // the point mass's h is reset to raccout
  restart();
  ASSERT_EQ(part.npart, 8);
  double xlow = 1e30, xhigh = -1e30;
  for (auto& [id, x] : xof) xlow = std::min(xlow, x), xhigh = std::max(xhigh, x);
  double prev = -1;
  for (int32_t j = 1; j <= 8; ++j) {
    EXPECT_EQ(sort.idumporder(sort.idumpslot(j)), j);
    EXPECT_EQ(sort.idumpslot(sort.idumporder(j)), j);
    // Identities stay in dump order while positions are sorted, so the identity of slot j is
    // looked up through idumpslot. Slot 1 holds the particle written sixth, hence idumpslot(1) is
    // 6.
    int64_t id = unique.iunique(sort.idumpslot(j));
    EXPECT_EQ(part.xyzmh(1, j), xof[id]) << j;  // the particle moved with its identity
    // So did its grad-h terms, which nothing recomputes for a point mass.
    EXPECT_EQ(gradhterms.gradhs(1, j), gradhof[id].first) << j;
    EXPECT_EQ(gradhterms.gradhs(2, j), gradhof[id].second) << j;
    EXPECT_EQ(timei.isteps(j), 1 << 18);        // the smallest live step
    // The bin's exponent plus x scaled to 0..1: particle 6 has step 2**18 and x 0.25 in the range
    // 0 to 0.875, giving about 18.29. Removed particles take 30, above the largest live key here,
    // 21.
    double key = phase.iphase(j) == -1 ? 30.0 : std::log2(static_cast<double>(stepof[id])) + (xof[id] - xlow) / (xhigh - xlow);
    EXPECT_GE(key, prev) << j;
    prev = key;
  }
  // The removed particles, written from slots 4 and 7, end up behind the live ones. The inactive
  // and point mass lists must be renumbered to the new slots.
  EXPECT_EQ(phase.iphase(7), -1);
  EXPECT_EQ(phase.iphase(8), -1);
  for (int32_t v = 1; v <= inactive.nlistinactive; ++v) EXPECT_EQ(phase.iphase(inactive.listinactive(v)), -1);
  EXPECT_EQ(phase.iphase(ptmass.listpm(1)), 1);
  EXPECT_EQ(part.xyzmh(5, ptmass.listpm(1)), 0.05);
  EXPECT_EQ(gtdble.gtd, 2.5);
}

TEST_F(RestartTest, AtTimeZeroTheKeyIsPositionAlone) {
  make_state(6, 0, {}, 0);
  gtime.gt = 0;
  // Steps grow with the slot number while x falls, so a key that still used the step would give
  // the opposite order to the one checked below.
  for (int32_t i = 1; i <= 6; ++i) timei.isteps(i) = 1 << (14 + i);
  restart(1.0);  // no comparison of the interval at time zero
  for (int32_t j = 2; j <= 6; ++j) EXPECT_LT(part.xyzmh(1, j - 1), part.xyzmh(1, j));
  for (int32_t j = 1; j <= 6; ++j) EXPECT_EQ(timei.isteps(j), 1 << 15);
}

TEST_F(RestartTest, OneParticleGetsAFiniteKey) {
  make_state(1, 0, {}, 0);
  restart();
  EXPECT_EQ(part.npart, 1);
  EXPECT_EQ(sort.idumpslot(1), 1);
  // With one particle the x range is zero, and scaling x by it would be 0/0.
  EXPECT_TRUE(std::isfinite(sort.sortkey(1)));
}

TEST_F(RestartTest, ChangedIntervalRescalesSteps) {
  struct Case {
    double ratio;  // run's dtmax / dump's dtmax
    int32_t step, want;
  };
  // Steps are counted in fractions of dtmax, so doubling the interval halves them to keep the same
  // physical length. The change goes by whole powers of two: 3.0 acts as 2 and 1.5 as 1. Steps do
  // not grow past 2**29.
  const std::vector<Case> cases = {
      {2.0, 1 << 20, 1 << 19}, {4.0, 1 << 20, 1 << 18}, {0.5, 1 << 20, 1 << 21},
      {0.5, 1 << 29, 1 << 29}, {1.5, 1 << 20, 1 << 20}, {3.0, 1 << 20, 1 << 19}, {1.00005, 1 << 20, 1 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    reset_state();
    make_state(3, 0, {2}, 0);
    for (int32_t i = 1; i <= 3; ++i) timei.isteps(i) = c.step;
    restart(0.125 * c.ratio);
    for (int32_t j = 1; j <= 3; ++j) {
      if (phase.iphase(j) != -1) {
        EXPECT_EQ(timei.isteps(j), c.want);
      }
    }
    // The run's interval stays in force; the 0.125 stored in the dump does not replace it.
    EXPECT_EQ(stepopt.dtmax, 0.125 * c.ratio);
  }
}

TEST_F(RestartTest, FailedChecksStopTheRun) {
  struct Case {
    const char* name;
    void (*edit)();
    const char* message;
  };
  const std::vector<Case> cases = {
      {"step too short for a longer interval", [] { stepopt.dtmax = 0.25; },
       " Attempt to increase synchron time beyond range  4"},
      {"mass unit", [] { units.umass *= 1.0001; }, " incompatible units between code and binary file"},
      {"length unit", [] { units.udist *= 0.9; }, "   Units: udist"},
      {"interval change beyond the clock", [] { stepopt.dtmax = 0.125 * std::ldexp(1.0, 31); },
       "ERROR - dtmax change beyond 2**29 in rdump_wrapper"},
  };
  make_state(3, 0, {}, 0);
  // A step of 2 has almost no room to shrink, which the first case needs: twice the interval would
  // halve it to 1.
  for (int32_t i = 1; i <= 3; ++i) timei.isteps(i) = 2;
  write_next_dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testutil::run_child([&c] {
      reset_state();
      run_options();
      // The edit must follow reset_state and run_options, which would otherwise overwrite the
      // altered units or dtmax.
      c.edit();
      read_dump("tst0001");
    });
    EXPECT_TRUE(testutil::failed_with(r, c.message));
  }
}

TEST_F(RestartTest, UnusableValuesOfTheFileAreRefused) {
  struct Case {
    const char* name;
    void (*edit)();  // applied to the state that is written
    const char* message;
  };
  // NaN makes ordered comparisons false, so a unit check that merely asks whether a difference is
  // too large would accept it.
  const std::vector<Case> cases = {
      {"length unit not a number", [] { units.udist = std::nan(""); }, "   Units: udist"},
      {"mass unit not a number", [] { units.umass = std::nan(""); }, "   Units: umass"},
      {"no gap factor at the start of a disc section",
       [] {
         gtime.gt = 0;
         typef.ibound = 100;
         planet2.gapfac = 0;
       },
       "ERROR - gapfac.LE.0 in rdump_wrapper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testutil::run_child([&c] {
      reset_state();
      make_state(3, 0, {}, 0);
      c.edit();
      write_next_dump();
      // ibound has to be carried over the reset by hand because it acts here as a setting of the
      // run, and the gap factor case depends on it during the read.
      const int32_t ibound = typef.ibound;
      reset_state();
      typef.ibound = ibound;
      run_options();
      read_dump("tst0001");
    });
    EXPECT_TRUE(testutil::failed_with(r, c.message));
  }
}

TEST_F(RestartTest, FrameConversionRules) {
  struct Case {
    int32_t icoriolis, iexpansion, ibound;
    double gt;
    int32_t icoriolis_after;
    bool converted;
  };
  // Modes 3 and 4 mean the velocities are taken as they stand, and the mode drops to 1 or 2
  // afterwards; with expansion on, 3 stays 3. Mode 1 converts, except at time zero with ibound
  // 100.
  const std::vector<Case> cases = {
      {3, 0, 0, 2.5, 1, false}, {4, 0, 0, 2.5, 2, false}, {1, 0, 0, 2.5, 1, true},
      {2, 0, 0, 2.5, 2, true},  {1, 0, 100, 0.0, 1, false}, {1, 1, 0, 2.5, 1, true},
      {3, 1, 0, 2.5, 3, false}, {0, 0, 0, 2.5, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icoriolis * 1000 + c.iexpansion * 100 + c.ibound);
    reset_state();
    make_state(3, 0, {}, 0);
    gtime.gt = c.gt;
    write_next_dump();
    reset_state();
    run_options();
    planet2.gapfac = 1.0;
    typef.icoriolis = c.icoriolis;
    typef.iexpansion = c.iexpansion;
    typef.ibound = c.ibound;
    rotat.omega = 0.5;
    // No expansion gives a scale factor of 1, leaving just the rotation term to check.
    expan.vexpan = 0.0;
    ASSERT_EQ(read_dump("tst0001"), 0);
    EXPECT_EQ(typef.icoriolis, c.icoriolis_after);
    // The slot order is reversed by the sort: slot 1 holds the particle of
    // the lowest x, which was written from slot 3.
    const double vx_written = 0.1 - 0.03, y = 1.5;
    double vx = part.vxyzu(1, 1);
    if (c.converted && c.icoriolis == 1) {
      // Rotation adds omega times y: 0.07 + 0.5 * 1.5 = 0.82.
      EXPECT_DOUBLE_EQ(vx, vx_written + 0.5 * y);
    } else if (!c.converted) {
      EXPECT_DOUBLE_EQ(vx, vx_written);
    }
  }
}

TEST(Chanref, DirectionTwoUndoesDirectionOne) {
  for (int32_t ic : {1, 2}) {
    SCOPED_TRACE(ic);
    part.npart = 3;
    for (int32_t i = 1; i <= 3; ++i) {
      for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = 0.3 * k + i;
      for (int k = 1; k <= 4; ++k) part.vxyzu(k, i) = 0.2 * k - i;
      densi.rho(i) = 2.0f;
      ener1.poten(i) = -1.0f;
    }
    typef.icoriolis = ic;
    rotat.omega = 0.7;
    expan.vexpan = 0.05;
    gtime.gt = 2.0;
    chanref(1);
    // The scale factor is 1 + vexpan * gt = 1 + 0.05 * 2. Lengths grow with it, density falls with
    // its cube and the potential with its first power.
    const double a = 1.1;
    EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), a * 1.3);
    EXPECT_FLOAT_EQ(densi.rho(1), static_cast<float>(2.0 / (a * a * a)));
    EXPECT_FLOAT_EQ(ener1.poten(1), static_cast<float>(-1.0 / a));
    if (ic == 1) {
      // For particle 1, x is 1.3, y is 1.6 and vx is -0.8, so the result is -0.88 + 0.065 - 1.232
      // = -2.047. The rotation term has the opposite sign to the one a restart adds.
      EXPECT_DOUBLE_EQ(part.vxyzu(1, 1), a * -0.8 + 0.05 * 1.3 - 0.7 * a * 1.6);
    }
    chanref(2);
    for (int32_t i = 1; i <= 3; ++i) {
      for (int k = 1; k <= 5; ++k) EXPECT_NEAR(part.xyzmh(k, i), 0.3 * k + i, 1e-12);
      for (int k = 1; k <= 4; ++k) EXPECT_NEAR(part.vxyzu(k, i), 0.2 * k - i, 1e-12);
      // Density is held in single precision, hence the wider tolerance.
      EXPECT_NEAR(densi.rho(i), 2.0f, 1e-6);
    }
  }
  // Mode 3 must leave the positions untouched even though omega and vexpan are still set.
  typef.icoriolis = 3;
  double x = part.xyzmh(1, 1);
  chanref(1);
  EXPECT_EQ(part.xyzmh(1, 1), x);
  // No fixture clears the globals for this test, so it puts back the ones that would turn on a
  // frame change elsewhere.
  typef.icoriolis = 0;
  gtime.gt = 0;
  rotat.omega = expan.vexpan = 0;
  part.npart = 0;
}
