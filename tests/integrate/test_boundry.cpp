// Boundary corrections of the particles that end their step.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "commons/curlist.h"
#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/eosq.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"
#include "io/fio.h"
#include "base/random.h"

using namespace ghosttest;

namespace {

P at(double x, double y, double z, double h = 1.0) {
  P p;
  p.x = x, p.y = y, p.z = z, p.h = h;
  p.vx = 0.3, p.vy = -0.4, p.vz = 0.5;
  return p;
}

// Treats particles 1..n in slot order; returns imoved.
int32_t correct(int32_t n = -1) {
  if (n < 0) n = part.npart;
  for (int32_t k = 1; k <= n; ++k) curlist.listcur(k) = k;
  int32_t imoved = -1;
  boundry(part.npart, curlist.listcur, n, part.xyzmh, part.vxyzu, imoved);
  return imoved;
}

void box(double lo, double hi) {
  rbnd.xmin = rbnd.ymin = rbnd.zmin = lo;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = hi;
}

std::string outer(int n) { return " number of corrections outer boundary:" + fio::fmtI(n, 6); }
std::string inner(int n) { return " number of corrections inner boundary:" + fio::fmtI(n, 6); }

// Seeds the generator and returns its state.
RanState seeded() {
  ran1(-5);
  return ran_state();
}

// The depths that the next k draws give for smoothing length h, leaving the
// generator as it found it.
std::vector<double> depths(int k, double h) {
  const RanState s = ran_state();
  std::vector<double> d;
  for (int j = 0; j < k; ++j) d.push_back(0.5 * h * (1.3 - ran1(1)));
  set_ran_state(s);
  return d;
}

// The state after k more draws.
RanState after(int k) {
  const RanState s = ran_state();
  for (int j = 0; j < k; ++j) ran1(1);
  const RanState a = ran_state();
  set_ran_state(s);
  return a;
}

TEST(BoxCorrections, CrossedWallsReinjectAtRandomDepth) {
  reset();
  typef.ibound = 1;
  box(0.0, 10.0);
  P p3 = at(5.0, 11.0, 5.0);
  p3.kind = 11;  // a solid is not treated and does not draw
  load({at(0.0, 5.0, 5.0), at(5.0, 5.0, 5.0), p3, at(5.0, 12.0, -1.0, 2.0)});
  seeded();
  const auto d1 = depths(1, 1.0);
  const RanState s = ran_state();
  ran1(1);
  ran1(1);
  const auto d3 = depths(1, 2.0);  // the fourth particle takes the third draw
  set_ran_state(s);
  const RanState want = after(3);
  Print print;
  EXPECT_EQ(correct(), 1);
  EXPECT_TRUE(ran_state() == want);  // one draw per listed gas particle
  // On the wall counts as crossed: back at xmin + delta, vx stopped.
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), d1[0]);
  EXPECT_EQ(part.vxyzu(1, 1), 0.0);
  EXPECT_EQ(part.vxyzu(2, 1), -0.4);
  EXPECT_GT(d1[0], 0.15);
  EXPECT_LT(d1[0], 0.65);
  // Inside: unchanged.
  EXPECT_EQ(part.xyzmh(1, 2), 5.0);
  EXPECT_EQ(part.vxyzu(1, 2), 0.3);
  EXPECT_EQ(part.xyzmh(2, 3), 11.0);
  // Two walls crossed, one depth.
  EXPECT_DOUBLE_EQ(part.xyzmh(2, 4), 10.0 - d3[0]);
  EXPECT_DOUBLE_EQ(part.xyzmh(3, 4), d3[0]);
  EXPECT_EQ(part.vxyzu(2, 4), 0.0);
  EXPECT_EQ(part.vxyzu(3, 4), 0.0);
  EXPECT_EQ(part.vxyzu(1, 4), 0.3);
  EXPECT_EQ(print.lines(), std::vector<std::string>{outer(2)});
}

// In a box thinner than the re-injection depth the upper wall sees the
// coordinate that the lower wall has just set.
TEST(BoxCorrections, ThinBoxCorrectedTwice) {
  reset();
  typef.ibound = 1;
  rbnd.xmin = 0.0, rbnd.xmax = 0.1;
  rbnd.ymin = rbnd.zmin = -1.0, rbnd.ymax = rbnd.zmax = 1.0;
  load({at(-0.05, 0.0, 0.0)});
  seeded();
  const double d = depths(1, 1.0)[0];
  Print print;
  EXPECT_EQ(correct(), 1);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.1 - d);
  EXPECT_EQ(print.lines(), std::vector<std::string>{outer(1)});
}

TEST(BoxCorrections, NothingCrossedNothingPrinted) {
  reset();
  typef.ibound = 1;
  box(0.0, 1.0);
  load({at(0.5, 0.5, 0.5), at(0.2, 0.9, 0.1)});
  seeded();
  const RanState want = after(2);
  Print print;
  EXPECT_EQ(correct(), 0);
  EXPECT_TRUE(ran_state() == want);
  EXPECT_TRUE(print.lines().empty());
}

// Every particle that crossed a wall is inside afterwards.
TEST(BoxCorrections, CorrectedParticlesLieInside) {
  reset();
  typef.ibound = 1;
  rbnd.xmin = -1, rbnd.xmax = 1, rbnd.ymin = 0, rbnd.ymax = 3, rbnd.zmin = -2, rbnd.zmax = 0;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-4.0, 4.0), hh(0.01, 0.5);
  std::vector<P> p(500);
  for (auto& q : p) q = at(u(gen), u(gen), u(gen), hh(gen));
  load(p);
  seeded();
  Print print;
  correct();
  for (int i = 1; i <= part.npart; ++i) {
    EXPECT_GT(part.xyzmh(1, i), rbnd.xmin);
    EXPECT_LT(part.xyzmh(1, i), rbnd.xmax);
    EXPECT_GT(part.xyzmh(2, i), rbnd.ymin);
    EXPECT_LT(part.xyzmh(2, i), rbnd.ymax);
    EXPECT_GT(part.xyzmh(3, i), rbnd.zmin);
    EXPECT_LT(part.xyzmh(3, i), rbnd.zmax);
  }
}

TEST(PeriodicCorrections, WrapAtTheUpperFaceNotAtTheLower) {
  reset();
  typef.ibound = 11;
  box(0.0, 1.0);
  P sink = at(1.2, 0.5, 0.5);
  sink.kind = 1;
  P gone = at(1.2, 0.5, 0.5);
  gone.kind = -1;
  load({at(1.0, 0.5, 0.5), at(0.0, 0.5, 0.5), at(-0.25, 0.5, 1.5), sink, gone});
  seeded();
  const RanState s = ran_state();
  Print print;
  EXPECT_EQ(correct(), 1);
  EXPECT_TRUE(ran_state() == s);  // wrapping draws nothing
  EXPECT_EQ(part.xyzmh(1, 1), 0.0);
  EXPECT_EQ(part.xyzmh(1, 2), 0.0);
  EXPECT_EQ(part.xyzmh(1, 3), 0.75);
  EXPECT_EQ(part.xyzmh(3, 3), 0.5);
  EXPECT_NEAR(part.xyzmh(1, 4), 0.2, 1e-15);  // point masses wrap too
  EXPECT_EQ(part.xyzmh(1, 5), 1.2);           // removed slots do not
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(part.vxyzu(1, i), 0.3);
  EXPECT_EQ(print.lines(), std::vector<std::string>{outer(3)});
}

TEST(CylinderCorrections, OuterInnerAndEnds) {
  reset();
  typef.ibound = 2;
  rbnd.rcyl = 1.0;
  diskbd.rmind = 0.3;
  rbnd.zmin = 0.0, rbnd.zmax = 2.0;
  P out = at(0.0, 1.2, 1.0, 0.1);
  out.vx = 0.2, out.vy = 0.5;  // moving outward
  P in = at(0.2, 0.0, 1.0, 0.1);
  in.vx = -0.6, in.vy = 0.1;  // moving inward
  P axis = at(0.0, 0.0, 1.0, 0.1);  // no radial direction
  P end = at(0.5, 0.0, -0.1, 0.1);
  load({out, in, axis, end, at(0.5, 0.0, 1.0, 0.1)});
  seeded();
  const auto d = depths(5, 0.1);
  const RanState want = after(5);
  Print print;
  EXPECT_EQ(correct(), 1);
  EXPECT_TRUE(ran_state() == want);  // every listed gas particle draws
  EXPECT_NEAR(part.xyzmh(2, 1), 1.0 - d[0], 1e-15);
  EXPECT_NEAR(part.xyzmh(1, 1), 0.0, 1e-15);
  EXPECT_EQ(part.vxyzu(1, 1), 0.2);  // azimuthal part kept
  EXPECT_EQ(part.vxyzu(2, 1), 0.0);  // outward part removed
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 2), 0.3 + d[1]);
  EXPECT_EQ(part.vxyzu(1, 2), 0.0);
  EXPECT_EQ(part.vxyzu(2, 2), 0.1);
  EXPECT_EQ(part.xyzmh(1, 3), 0.0);
  EXPECT_EQ(part.xyzmh(2, 3), 0.0);
  EXPECT_TRUE(std::isfinite(part.vxyzu(1, 3)));
  EXPECT_DOUBLE_EQ(part.xyzmh(3, 4), d[3]);
  EXPECT_EQ(part.vxyzu(3, 4), 0.0);
  EXPECT_EQ(print.lines(), (std::vector<std::string>{inner(1), outer(2)}));
}

TEST(CylinderCorrections, InnerWallAloneDoesNotMarkMoved) {
  reset();
  typef.ibound = 2;
  rbnd.rcyl = 1.0;
  diskbd.rmind = 0.3;
  rbnd.zmin = -1.0, rbnd.zmax = 1.0;
  load({at(0.1, 0.1, 0.0, 0.1)});
  seeded();
  Print print;
  EXPECT_EQ(correct(), 0);
  EXPECT_GT(std::hypot(part.xyzmh(1, 1), part.xyzmh(2, 1)), 0.3);
  EXPECT_EQ(print.lines(), std::vector<std::string>{inner(1)});
}

// The rotating frame: a radius changed by the factor 1/q scales the
// velocity components that the switch names by q.
TEST(CylinderCorrections, RotationCorrection) {
  for (int icor : {0, 1, 2}) {
    reset();
    typef.ibound = 2;
    typef.icoriolis = icor;
    rbnd.rcyl = 1.0;
    rbnd.zmin = -1.0, rbnd.zmax = 1.0;
    P p = at(1.5, 0.0, 0.0, 0.1);
    p.vx = -0.1, p.vy = 0.8, p.vz = 0.4;  // inward: radial part kept
    load({p});
    seeded();
    const double d = depths(1, 0.1)[0];
    const double q = 1.5 / (1.0 - d);
    Print print;
    correct();
    EXPECT_DOUBLE_EQ(part.vxyzu(1, 1), icor == 1 ? -0.1 * q : -0.1) << icor;
    EXPECT_DOUBLE_EQ(part.vxyzu(2, 1), icor == 1 ? 0.8 * q : 0.8) << icor;
    EXPECT_DOUBLE_EQ(part.vxyzu(3, 1), icor == 2 ? 0.4 * q : 0.4) << icor;
  }
}

TEST(SphereCorrections, OnlyParticlesBeyondDraw) {
  for (int code : {3, 6}) {
    reset();
    typef.ibound = code;
    typef.icoriolis = 2;
    rbnd.rmax = 1.0;
    P out = at(0.0, 0.0, 2.0, 0.2);
    out.vx = 0.1, out.vy = 0.2, out.vz = 0.7;
    load({at(0.5, 0.0, 0.0), out, at(0.9, 0.0, 0.0)});
    seeded();
    const RanState s = ran_state();
    const double d = depths(1, 0.2)[0];
    const RanState want = after(1);
    Print print;
    EXPECT_EQ(correct(), 1);
    EXPECT_TRUE(ran_state() == want);
    EXPECT_FALSE(ran_state() == s);
    const double rnew = 1.0 - d, q = 2.0 / rnew;
    EXPECT_DOUBLE_EQ(part.xyzmh(3, 2), rnew);
    EXPECT_EQ(part.vxyzu(1, 2), 0.1);
    EXPECT_DOUBLE_EQ(part.vxyzu(2, 2), 0.2 * q);
    EXPECT_EQ(part.vxyzu(3, 2), 0.0);  // outward part removed (then scaled)
    EXPECT_EQ(part.xyzmh(1, 1), 0.5);
    EXPECT_EQ(print.lines(), std::vector<std::string>{outer(1)});
  }
}

TEST(DiscEdgeCorrections, PressureSupportedCircularSpeed) {
  reset();
  typef.ibound = 103;
  rbnd.rcyl = 2.0;
  diskbd.rmind = 0.5;
  xforce.xmass = 1.0;
  std::vector<P> p{at(1.99, 0.0, 0.1, 0.1), at(0.0, 0.52, 0.0, 0.1), at(1.0, 0.0, 0.0, 0.1),
                   at(0.0, 0.0, 0.0, 0.1), at(0.3, 0.0, 0.0, 0.1)};
  p[0].cs = 0.1f;
  p[1].cs = 0.2f;
  p[4].cs = 2.0f;  // 3 cs^2 > vk^2: no circular speed left
  load(p);
  seeded();
  const RanState s = ran_state();
  Print print;
  EXPECT_EQ(correct(), 0);  // speeds only, never positions
  EXPECT_TRUE(ran_state() == s);
  auto speed = [](double R, double cs) {
    const double vk = 1.0 / std::sqrt(R);
    return vk * std::sqrt(1.0 - 3.0 * (cs / vk) * (cs / vk));
  };
  const double cs0 = static_cast<double>(0.1f), cs1 = static_cast<double>(0.2f);
  EXPECT_NEAR(part.vxyzu(1, 1), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(part.vxyzu(2, 1), speed(1.99, cs0));
  EXPECT_EQ(part.vxyzu(3, 1), 0.5);  // vz kept
  EXPECT_DOUBLE_EQ(part.vxyzu(1, 2), -speed(0.52, cs1));
  EXPECT_NEAR(part.vxyzu(2, 2), 0.0, 1e-15);
  EXPECT_EQ(part.vxyzu(1, 3), 0.3);  // between the edges
  EXPECT_EQ(part.vxyzu(1, 4), 0.3);  // at the star: no direction
  EXPECT_EQ(part.vxyzu(2, 4), -0.4);
  EXPECT_EQ(part.vxyzu(1, 5), 0.0);
  EXPECT_EQ(part.vxyzu(2, 5), 0.0);
  EXPECT_EQ(print.lines(), (std::vector<std::string>{inner(2), outer(1)}));
}

TEST(DiscEdgeCorrections, OverlappingBandsCountTwice) {
  reset();
  typef.ibound = 103;
  rbnd.rcyl = 1.0;
  diskbd.rmind = 0.95;
  xforce.xmass = 1.0;
  load({at(0.96, 0.0, 0.0, 0.1)});
  Print print;
  correct();
  EXPECT_EQ(print.lines(), (std::vector<std::string>{inner(1), outer(1)}));
}

TEST(OtherCorrections, CodesWithoutCorrectionsPassThrough) {
  for (int code : {0, 4, 5, 7, 100, 102}) {
    reset();
    typef.ibound = code;
    box(0.0, 1.0);
    rbnd.rmax = 1.0;
    rbnd.rcyl = 1.0;
    load({at(5.0, 5.0, 5.0)});
    seeded();
    const RanState s = ran_state();
    Print print;
    EXPECT_EQ(correct(), 0) << code;
    EXPECT_TRUE(ran_state() == s);
    EXPECT_EQ(part.xyzmh(1, 1), 5.0);
    EXPECT_EQ(part.vxyzu(1, 1), 0.3);
    EXPECT_TRUE(print.lines().empty());
  }
}

TEST(OtherCorrections, MirrorCylinderWithPeriodicAxis) {
  reset();
  typef.ibound = 12;
  rbnd.rcyl = 1.0;
  rbnd.zmin = 0.0, rbnd.zmax = 1.0;
  P p = at(1.2, 0.0, 0.5);
  p.vx = 0.4;
  load({p, at(0.5, 0.0, 1.25)});
  Print print;
  EXPECT_EQ(correct(), 1);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.8);
  EXPECT_DOUBLE_EQ(part.vxyzu(1, 1), -0.4);  // radial velocity reversed
  EXPECT_DOUBLE_EQ(part.xyzmh(3, 2), 0.25);
  EXPECT_EQ(print.lines(), (std::vector<std::string>{inner(1), outer(1)}));
}

TEST(OtherCorrections, FixedTorusStopsGasOutsideTheTube) {
  reset();
  typef.ibound = 13;
  load({at(1.1, 0.0, 0.1), at(1.0, 0.0, 0.2), at(0.0, 0.5, 0.0)});
  Print print;
  EXPECT_EQ(correct(), 0);
  EXPECT_EQ(part.vxyzu(1, 1), 0.3);
  EXPECT_EQ(part.vxyzu(4, 1), 1.0);
  for (int i : {2, 3}) {  // on the tube surface and outside it
    EXPECT_EQ(part.vxyzu(1, i), 0.0);
    EXPECT_EQ(part.vxyzu(2, i), 0.0);
    EXPECT_EQ(part.vxyzu(3, i), 0.0);
    EXPECT_EQ(part.vxyzu(4, i), 0.0);
  }
  EXPECT_TRUE(print.lines().empty());
}

TEST(OtherCorrections, DebugTrace) {
  reset();
  typef.ibound = 4;
  debug.debugmode = "all";
  load({});
  Print print;
  correct(0);
  EXPECT_EQ(print.lines(),
            (std::vector<std::string>{" entry subroutine boundary", " exit subroutine boundary"}));
}

TEST(CrossingTime, ApproachingWallsAndOthers) {
  reset();
  rbnd.rcyl = 2.0;
  typef.iexf = 10;
  {
    // Moving and accelerated inward: the step itself, nothing printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dtcrossbound(1.0, 0.0, 0.0, -1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.1), 0.1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  {
    // Coasting outward at 2 from 1.0 to 2.0: 0.5 s / vn = 0.25.
    testing::internal::CaptureStdout();
    const double t = dtcrossbound(0.0, 1.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    fio::flush_all();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(t, 0.25, 1e-15);
    EXPECT_NE(out.find("1.0E+00"), std::string::npos) << out;
  }
  // Accelerated outward from rest: 0.5 sqrt(2 a s) / a.
  EXPECT_NEAR(dtcrossbound(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 100.0), 0.5 * std::sqrt(4.0) / 2.0,
              1e-12);
  // Torus: 0.1 from the centre circle, moving away from it at 1.
  typef.iexf = 9;
  EXPECT_NEAR(dtcrossbound(0.0, 1.1, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 10.0), 0.5 * 0.1, 1e-12);
  typef.iexf = 0;
  EXPECT_EQ(dtcrossbound(0.0, 1.1, 0.0, 0.0, 1.0, 0.0, 5.0, 0.0, 0.0, 0.3), 0.3);
}

}  // namespace
