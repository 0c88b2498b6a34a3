// The event sequence of the interval integrator: one bin and two bins, a
// half step falling on a full step, the tree rule, the empty interval, the
// progress lines, the poll of the "secret" file, and the runs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commons/ghost.h"
#include "commons/nlim.h"
#include "commons/outneigh.h"
#include "integrate/ghost.h"
#include "step_harness.h"

namespace {

using namespace steptest;

// n bodies on a line, gas, at rest.
std::vector<Body> line_of(int n) {
  std::vector<Body> b;
  for (int i = 0; i < n; ++i) b.push_back({1.0 * i, 0, 0, 1, 1, 0, 0, 0, 1});
  return b;
}

// A sound speed that pins every step at dt through the Courant limit
// (factor 1.4, inside the band that keeps a step), for h = 1 and the
// viscous signal 1.2 alpha cs with alpha = 1.
float pinning_sound_speed(double dt) { return static_cast<float>(0.3 / (1.4 * 2.2 * dt)); }

TEST(StepEvents, OneBinAlternatesHalfAndFullSteps) {
  for (int k : {1, 3, 5}) {
    const double dtmax = 2.0;
    reset_run(dtmax / std::ldexp(1.0, k));  // b0 = k: step imax/2^k
    StandIns s;
    rhs.vsound = pinning_sound_speed(dtmax / std::ldexp(1.0, k));
    load(line_of(4));
    step(dtmax);
    // The first evaluation, then 2 imax/isteps events.
    ASSERT_EQ(events.size(), 1u + (2u << k)) << k;
    const int64_t s0 = int64_t{1} << (29 - k);
    for (std::size_t e = 1; e < events.size(); ++e) {
      EXPECT_EQ(events[e].icall, e % 2 == 1 ? 2 : 3);
      EXPECT_EQ(events[e].itime, static_cast<int64_t>(e) * s0 / 2);
      EXPECT_EQ(events[e].nlst, 4);
      EXPECT_EQ(events[e].nlstfull, e % 2 == 1 ? 0 : 4);
    }
    EXPECT_EQ(timei.isteps(2), s0);
  }
}

TEST(StepEvents, HalfStepOfALongerBinFallsOnAFullStep) {
  // Restart: steps from the dump, bin 28 (slots 1, 3, 5) and bin 29 (2, 4).
  reset_run(0.0);
  gtime.gt = 1.0;
  StandIns s;
  load(line_of(5));
  for (int32_t i = 1; i <= 5; ++i) timei.isteps(i) = i % 2 ? 1 << 28 : 1 << 29;
  step(1.0);
  // Without errors every step wants to grow; the bin-28 steps double at the
  // end of the interval, whose clock is aligned with 2^29.
  EXPECT_EQ(init.istepmin, 1 << 29);
  ASSERT_EQ(events.size(), 5u);
  const Event& e = events[2];  // clock 2^28: bin 28 ends, bin 29 at its half step
  EXPECT_EQ(e.icall, 3);
  EXPECT_EQ(e.itime, 1 << 28);
  EXPECT_EQ(e.nlstfull, 3);
  EXPECT_EQ(e.listed, (std::vector<int32_t>{1, 3, 5, 2, 4}));
  // One evaluation served both; bin 29 has no separate half-step event and
  // its half step is marked done.
  EXPECT_EQ(events[3].itime, 3 << 27);
  EXPECT_EQ(events[3].listed, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(events[3].it1bin[28], 1 << 30);
  EXPECT_EQ(events[4].itime, 1 << 29);
  EXPECT_EQ(events[4].nlstfull, 5);
}

TEST(StepEvents, TreeIsRebuiltForATenthAtHalfStepsAndMoreThanATenthAtFullSteps) {
  reset_run(0.0);
  gtime.gt = 1.0;
  StandIns s(true);
  load(line_of(1000));
  for (int32_t i = 1; i <= 1000; ++i) timei.isteps(i) = i <= 100 ? 1 << 27 : 1 << 29;
  step(1.0);
  ASSERT_GE(treeops.size(), 4u);
  EXPECT_EQ(treeops[0].mode, 1);  // first call
  EXPECT_EQ(treeops[1].itime, 1 << 26);
  EXPECT_EQ(treeops[1].nlst, 100);
  EXPECT_EQ(treeops[1].mode, 1) << "a half-step event listing 100 of 1000 rebuilds";
  EXPECT_EQ(treeops[2].itime, 1 << 27);
  EXPECT_EQ(treeops[2].nlst, 100);
  EXPECT_EQ(treeops[2].mode, 2) << "a full-step event listing 100 of 1000 revises";
  EXPECT_EQ(treeops[4].itime, 1 << 28);
  EXPECT_EQ(treeops[4].nlst, 1000);
  EXPECT_EQ(treeops[4].mode, 1);
}

TEST(StepEvents, AnIntervalWithoutParticlesIsOneEmptyEventAtTheSentinel) {
  reset_run(0.25);
  StandIns s;
  load({});
  run_intervals(2, 1.0);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].icall, 1);
  for (int e = 1; e <= 2; ++e) {
    EXPECT_EQ(events[e].icall, 3);
    EXPECT_EQ(events[e].itime, int64_t{1} << 30);
    EXPECT_EQ(events[e].nlst, 0);
  }
  EXPECT_EQ(nlim.nneightot, 0);
}

TEST(StepEvents, ProgressLinesAndSecretPolls) {
  testutil::TempDir dir;
  reset_run(1.0 / 128.0);
  print_to_file();
  StandIns s;
  rhs.vsound = pinning_sound_speed(1.0 / 128.0);
  load(line_of(3));
  step(1.0);
  // 128 full-step events: polls at the 50th and the 100th.
  EXPECT_EQ(secmes_calls, 2);
  gtime.gt = 1.0;
  step(1.0);
  EXPECT_EQ(secmes_calls, 4) << "the count starts again in every interval";
  std::vector<std::string> progress;
  for (const std::string& l : print_lines())
    if (l.rfind("Dynamic time", 0) == 0) progress.push_back(l);
  ASSERT_EQ(progress.size(), 16u) << "one line per eighth of the interval";
  EXPECT_EQ(progress[0], "Dynamic time =  1.2500000000E-01 Step time =  1.25000E-01 Moved          3");
  EXPECT_EQ(progress[15], "Dynamic time =  2.0000000000E+00 Step time =  1.00000E+00 Moved          3");
  EXPECT_EQ(print_lines()[0], " Integrator: Runga-Kutta-Fehlberg");
  logun.iuprint = 6;
  fio::close(8);
}

TEST(StepEvents, DebugModeTracesEveryEvent) {
  testutil::TempDir dir;
  reset_run(4.0);
  print_to_file();
  debug.debugmode = "all";
  StandIns s;
  load(line_of(2));
  step(1.0);
  const std::vector<std::string> l = print_lines();
  EXPECT_NE(std::find(l.begin(), l.end(), " entry subroutine step"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), " step is doing time      0.50000 268435456"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), " step time      1.00000, particles moved      2 int time  536870912"),
            l.end());
  logun.iuprint = 6;
  fio::close(8);
}

TEST(StepEvents, RestartTakesTheStepExtremesFromTheParticles) {
  reset_run(0.0);
  gtime.gt = 3.0;
  StandIns s;
  load(line_of(3));
  phase.iphase(3) = 11;  // a solid particle: not counted in the gas minimum
  timei.isteps(1) = 1 << 27;
  timei.isteps(2) = 1 << 28;
  timei.isteps(3) = 1 << 26;
  step(1.0);
  EXPECT_EQ(events[0].istepmin, 1 << 26);
  EXPECT_EQ(events[0].istepmingas, 1 << 27);
  EXPECT_EQ(events[0].istepmax, 1 << 28);
  EXPECT_EQ(events[1].itime, 1 << 25) << "the first event is the half step of the shortest bin";
  // Particles join the common step as their own steps end: at the end of
  // the interval all share one.
  for (int32_t i = 2; i <= 3; ++i) EXPECT_EQ(timei.isteps(i), timei.isteps(1));
}

TEST(StepEvents, BoundaryCodesWithoutBuildersMakeNoGhosts) {
  reset_run(0.25);
  load(line_of(3));
  for (int ib : {0, 4, 5, 6, 7, 12}) {
    typef.ibound = ib;
    ghost.nghost = 5;
    int32_t ntot = -1;
    ghostp(ntot, part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
    EXPECT_EQ(ghost.nghost, 0) << ib;
    EXPECT_EQ(ntot, 3) << ib;
  }
  typef.ibound = 0;
}

}  // namespace
