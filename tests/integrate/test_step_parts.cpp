// The parallel loops of the integrator one by one: the Runge-Kutta-Fehlberg
// update, the prediction, and the step-size control with its limits,
// messages and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commons/accurpt.h"
#include "commons/fullstep.h"
#include "commons/outneigh.h"
#include "commons/timeextra.h"
#include "integrate/stepparts.h"
#include "io/fio.h"
#include "step_harness.h"

namespace {

using namespace steptest;

constexpr int32_t imax = 1 << 29;

// One gas particle in slot 1 that ends a step of `steps` clock units at
// clock itime (dtmax = 4: a quarter interval is one time unit), listed alone.
void one_particle(int32_t steps, int64_t itime, int kind = 0) {
  reset_run(1.0);
  load({{0.5, -1.0, 2.0, 2.0, 0.25, 1.0, 2.0, -3.0, 1.5, kind}});
  timei.isteps(1) = steps;
  timei.it0(1) = static_cast<int32_t>(itime - steps);
  timei.it1(1) = timei.imaxstep;
  timeextra.it2(1) = static_cast<int32_t>(itime);
  curlist.listcur(1) = 1;
  curlist.nlst = 1;
  curlist.nlstfull = 1;
  for (int c = 1; c <= 3; ++c) f2.vxyzhalf(c, 1) = part.vxyzu(c, 1);
  numpa.alpha = 0.0;  // the Courant signal is the sound speed alone
  numpa.beta = 0.0;
  densi.rho(1) = 1.0f;
  divve.divv(1) = 0.0f;
  eosq.vsound(1) = 0.0f;
  outneigh.nhabove = 0;
  current.iscurrent(1) = 0;
  fullstep.isfullstep(1) = 0;
}

TEST(StepUpdate, NoRatesMoveAParticleWithItsVelocity) {
  one_particle(imax / 4, imax / 2);
  rkf_update(4.0, imax / 2);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 1.5);
  EXPECT_DOUBLE_EQ(part.xyzmh(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(part.xyzmh(3, 1), -1.0);
  EXPECT_EQ(timei.it0(1), imax / 2);
  EXPECT_TRUE(current.iscurrent(1));
  EXPECT_TRUE(fullstep.isfullstep(1));
}

TEST(StepUpdate, WeightsStartAndHalfStepRates) {
  one_particle(imax / 4, imax / 2);  // dt = 1
  for (int c = 1; c <= 4; ++c) {
    f1.f1vxyzu(c, 1) = 256.0;
    f2.f2vxyzu(c, 1) = 512.0;
  }
  f1.f1ha(1, 1) = 0.0f;
  f2.f2ha(1, 1) = 0.5f;
  for (int c = 1; c <= 3; ++c) f2.vxyzhalf(c, 1) = 10.0;
  rkf_update(4.0, imax / 2);
  // v1 = v0 + 1 + 510; x1 = x0 + v0/256 + 10 * 255/256; the start velocity kept.
  EXPECT_DOUBLE_EQ(part.vxyzu(1, 1), 1.0 + 511.0);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.5 + 1.0 / 256.0 + 10.0 * 255.0 / 256.0);
  EXPECT_DOUBLE_EQ(f2.vxyzhalf(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(f2.vxyzhalf(3, 1), -3.0);
  EXPECT_DOUBLE_EQ(part.vxyzu(4, 1), 1.5 + 511.0);
  EXPECT_DOUBLE_EQ(part.xyzmh(5, 1), 0.25 + 0.5 * 255.0 / 256.0);
}

TEST(StepUpdate, ParticlesNotDueOrRemovedAreLeftAlone) {
  one_particle(imax / 4, imax / 2);
  rkf_update(4.0, imax / 2 + 2);  // its step does not end now
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.5);
  EXPECT_FALSE(current.iscurrent(1));
  one_particle(imax / 4, imax / 2);
  phase.iphase(1) = -1;
  rkf_update(4.0, imax / 2);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.5);
  EXPECT_FALSE(fullstep.isfullstep(1));
}

TEST(StepUpdate, EnergyLawsFloorAndSmoothingLengthCap) {
  struct Case {
    const char* encal;
    int ipdvwork;
    double f1u, hmax, f1h;
    double u, h;
    int capped;
  };
  const Case cases[] = {
      {"a", 0, -4.0, 0.0, 1.0, 1.5 - 4.0 / 256.0, 0.25 + 1.0 / 256.0, 0},  // no cap with hmax = 0
      {"a", 2, -1024.0, 0.0, 0.0, 0.15, 0.25, 0},                            // floor of u exactly 0.15
      {"a", 0, -1024.0, 0.0, 0.0, 1.5 - 4.0, 0.25, 0},                       // a negative u stays
      {"m", 0, -1024.0, 0.3, 12.8, 7.0, 0.3, 1},       // u of the evaluated state; h capped
      {"a", 0, 0.0, 0.3, 12.8 * 0.999999, 1.5, 0.25 + 0.05 * 0.999999, 0},   // below hmax
  };
  for (const Case& c : cases) {
    one_particle(imax / 4, imax / 2);
    cgas.encal = c.encal;
    typef.ipdvwork = c.ipdvwork;
    useles.hmax = c.hmax;
    f1.f1vxyzu(4, 1) = c.f1u;
    f1.f1ha(1, 1) = static_cast<float>(c.f1h);
    dum.dumvxyzu(4, 1) = 7.0;
    rkf_update(4.0, imax / 2);
    EXPECT_NEAR(part.vxyzu(4, 1), c.u, 1e-12) << c.encal << c.ipdvwork;
    EXPECT_NEAR(part.xyzmh(5, 1), c.h, 1e-7) << c.encal << c.hmax;
    EXPECT_EQ(outneigh.nhabove, c.capped);
  }
}

TEST(StepUpdate, SinkMomentumFollowsItsVelocity) {
  one_particle(imax / 4, imax / 2, 3);
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  accurpt.xmomaccx(1) = accurpt.xmomaccy(1) = accurpt.xmomaccz(1) = 0.0;
  f1.f1vxyzu(1, 1) = 256.0;
  f2.f2vxyzu(2, 1) = 256.0;
  rkf_update(4.0, imax / 2);
  EXPECT_DOUBLE_EQ(accurpt.xmomaccx(1), 2.0 * 1.0);
  EXPECT_DOUBLE_EQ(accurpt.xmomaccy(1), 2.0 * 255.0);
  ptmass.nptmass = 0;
}

TEST(StepUpdate, NegativeSmoothingLengthIsReportedAndNegativeViscosityStops) {
  one_particle(imax / 4, imax / 2);
  f1.f1ha(1, 1) = -1000.0f;
  rkf_update(4.0, imax / 2);
  EXPECT_LT(part.xyzmh(5, 1), 0.0) << "reported, kept";
  auto r = testutil::run_child([] {
    one_particle(imax / 4, imax / 2);
    typef.iartvisc = 6;
    numpa.alphamin = -1.0;
    f1.f1ha(2, 1) = -1000.0f;
    rkf_update(4.0, imax / 2);
  });
  EXPECT_TRUE(testutil::failed_with(r, " UPDATE "));
}

TEST(StepPredict, ExtrapolatesFromTheStepStart) {
  one_particle(imax / 4, imax / 2);  // step from imax/4
  f1.f1vxyzu(1, 1) = 2.0;
  f1.f1vxyzu(4, 1) = -8.0;
  f1.f1ha(1, 1) = 0.5f;
  typef.ipdvwork = 2;
  predict_all(4.0, 3 * (imax / 8));  // half way: tau = 0.5
  EXPECT_DOUBLE_EQ(dum.dumxyzmh(1, 1), 0.5 + 0.5 * 1.0);
  EXPECT_DOUBLE_EQ(dum.dumvxyzu(1, 1), 1.0 + 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(dum.dumxyzmh(5, 1), 0.25 + 0.25);
  EXPECT_DOUBLE_EQ(dum.dumvxyzu(4, 1), 0.15) << "negative predicted u floored";
  EXPECT_DOUBLE_EQ(part.vxyzu(4, 1), 1.5) << "stored u untouched";
  timei.it0(1) = imax / 2;
  predict_all(4.0, imax / 2);  // a particle just updated is copied
  EXPECT_DOUBLE_EQ(dum.dumxyzmh(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(dum.dumvxyzu(4, 1), 1.5);
  // Viscosity coefficient clamped without a message.
  typef.iartvisc = 6;
  numpa.alphaMM(1) = 0.9f;
  f1.f1ha(2, 1) = 10.0f;
  timei.it0(1) = imax / 4;
  predict_all(4.0, imax / 2);
  EXPECT_FLOAT_EQ(dum.dumalpha(1), 1.0f);
  useles.hmax = 0.3;
  cap_predicted_h(1);
  EXPECT_DOUBLE_EQ(dum.dumxyzmh(5, 1), 0.3);
}

// The step chosen for the particle of one_particle after the pass at clock
// imax/2 (its update done), with clock units left r.
int32_t chosen_step(int64_t r) {
  timei.it0(1) = imax / 2;
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, 1) = part.xyzmh(c, 1);
  for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, 1) = part.vxyzu(c, 1);
  init.istepmin = timei.imaxstep;
  init.istepmingas = timei.imaxstep;
  init.istepmax = 0;
  end_of_step_pass(0, 4.0, r, 0.0, 0);
  return timei.isteps(1);
}

TEST(StepControl, FactorBandsKeepHalveOrDoubleTheStep) {
  // dt = 1, h = 2.5, alpha = 0: the Courant factor is 0.75/cs.
  struct Case {
    float cs;
    int64_t r;  // clock units left
    int32_t step;
  };
  const int32_t s = imax / 4;
  const Case cases[] = {
      {0.375f, imax / 2, 2 * s},                 // F = 2.0 with an aligned clock: doubles
      {0.375f, 3 * (imax / 4), s},               // F = 2.0, clock not aligned: stays
      {0.75f / 0.97f * 0.9999f, imax / 2, s},   // just above 0.97: stays
      {0.75f / 1.9999f, imax / 2, s},            // just below 2: stays
      {0.75f / 0.96f, imax / 2, s / 2},          // below 0.97: the next power of two down
      {0.75f / 0.3f, imax / 2, s / 4},           // 0.3: a quarter (0.25 <= 0.3)
      {std::numeric_limits<float>::quiet_NaN(), imax / 2, s},  // no number: the step stays
  };
  for (const Case& c : cases) {
    one_particle(s, imax / 2);
    part.xyzmh(5, 1) = 2.5;
    eosq.vsound(1) = c.cs;
    EXPECT_EQ(chosen_step(c.r), c.step) << "cs " << c.cs << " r " << c.r;
    EXPECT_EQ(timeextra.it2(1), imax / 2 + timei.isteps(1));
    EXPECT_EQ(timei.it1(1), imax / 2 + timei.isteps(1) / 2);
    EXPECT_FALSE(current.iscurrent(1));
  }
}

TEST(StepControl, NoErrorGivesFactorHundredAndGrowthByOneDoubling) {
  // A sink: the error factor alone, 1/sqrt(1e-4) = 100 with no error.
  one_particle(imax / 8, imax / 2, 2);
  EXPECT_EQ(chosen_step(imax / 2), imax / 4);
  EXPECT_EQ(init.istepmin, imax / 4);
  EXPECT_EQ(init.istepmingas, timei.imaxstep) << "a sink is not gas";
  // A planetesimal has no Courant limit: sound speed zero does not matter.
  one_particle(imax / 8, imax / 2, 11);
  eosq.vsound(1) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(chosen_step(imax / 2), imax / 4);
  // The start derivatives of the next step are the end derivatives.
  one_particle(imax / 8, imax / 2);
  f2.f2vxyzu(4, 1) = 1e-9;
  f2.f2ha(1, 1) = 1e-9f;
  chosen_step(imax / 2);
  EXPECT_EQ(f1.f1vxyzu(4, 1), 1e-9);
  EXPECT_EQ(f1.f1ha(1, 1), 1e-9f);
}

TEST(StepControl, ToleranceIncreaseBelowTwoClockUnits) {
  // A sink whose error asks for a step between one and two clock units:
  // the tolerance is raised for it, its step is 2 units, with a report.
  testutil::TempDir dir;
  one_particle(imax / 4, imax / 2, 1);
  print_to_file();
  f1.f1vxyzu(1, 1) = 5e15;  // E = 5e18 with tol 1e-3: a step of 1.4 clock units wanted
  EXPECT_EQ(chosen_step(imax / 2), 2);
  bool found = false;
  for (const std::string& l : print_lines()) found = found || l.rfind("  R-K tolerance increased: ", 0) == 0;
  EXPECT_TRUE(found);
  logun.iuprint = 6;
  fio::close(8);
  // Dominated by the smoothing-length rate, and raised too far: stops.
  auto r = testutil::run_child([] {
    one_particle(imax / 4, imax / 2, 1);
    f1.f1ha(1, 1) = 1e30f;
    chosen_step(imax / 2);
  });
  EXPECT_TRUE(testutil::failed_with(r, " Tolerance increase too high"));
  EXPECT_NE(r.out.find("**** R-K TOLERANCE TEMPORALLY INCREASED FOR dh ****"), std::string::npos);
  EXPECT_NE(r.out.find("STEP : Step too small ! Nothing can help!"), std::string::npos);
  // The last line of the report ends with 3 |f1ha - f2ha| itself, not over tolh.
  const std::string dh3 = fio::free_real(3.0 * static_cast<double>(1e30f));
  EXPECT_NE(r.out.find(dh3 + "\n"), std::string::npos) << dh3 << "\n" << r.out;
  // Gas held by its Courant limit (not the error) below two units: stops
  // after the line of the halving count above 30.
  auto r2 = testutil::run_child([] {
    one_particle(imax / 4, imax / 2);
    eosq.vsound(1) = 1e18f;
    chosen_step(imax / 2);
  });
  EXPECT_TRUE(testutil::failed_with(r2, "STEP : Step too small ! Nothing can help!"));
  EXPECT_NE(r2.out.find("ERROR - ibin.LT.0 .OR. ibin.GT.30  "), std::string::npos);
}

TEST(StepControl, CoolingLimitNeedsASink) {
  auto r = testutil::run_child([] {
    one_particle(imax / 4, imax / 2);
    cgas.encal = "c";
    chosen_step(imax / 2);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - nptmass.LE.0 for encal.EQ.c"));
}

TEST(StepControl, CommonStepForEveryParticleStartingNow) {
  reset_run(1.0);
  load({{0, 0, 0, 1, 1, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0, 1}});
  for (int32_t i = 1; i <= 3; ++i) {
    timei.it0(i) = i < 3 ? 64 : 0;
    timei.isteps(i) = 1 << 10;
  }
  init.istepmin = 32;
  common_step(64);
  EXPECT_EQ(timei.isteps(1), 32);
  EXPECT_EQ(timei.it1(2), 64 + 16);
  EXPECT_EQ(timeextra.it2(2), 64 + 32);
  EXPECT_EQ(timei.isteps(3), 1 << 10) << "in the middle of its step: keeps it";
}

}  // namespace
