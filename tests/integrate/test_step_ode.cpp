// The integrator on analytic right-hand sides: one Runge-Kutta-Fehlberg step
// of du/dt = lambda u, a harmonic oscillator under the step control, and
// pressureless particles under direct softened gravity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "step_harness.h"

namespace {

using namespace steptest;

TEST(StepOde, OneFullStepOfExponentialDecayMatchesTheScheme) {
  // dtinit = 4 dtmax: the first step is the whole interval, one half-step
  // and one full-step event.
  const double dtmax = 0.1;
  for (double lambda : {-2.0, 0.5, -7.0}) {
    reset_run(4.0 * dtmax);
    integ.tolgas = 1.0;
    StandIns s;
    rhs.kind = Rhs::decay;
    rhs.lambda = lambda;
    const double u0[3] = {1.0, 2.5, 0.3};
    load({{0, 0, 0, 1, 1, 0, 0, 0, u0[0]}, {1, 0, 0, 1, 1, 0, 0, 0, u0[1]}, {0, 1, 0, 1, 1, 0, 0, 0, u0[2]}});
    step(dtmax);
    ASSERT_EQ(events.size(), 3u);  // first set, half step, full step
    EXPECT_EQ(events[1].icall, 2);
    EXPECT_EQ(events[1].itime, 1 << 28);
    EXPECT_EQ(events[2].icall, 3);
    EXPECT_EQ(events[2].itime, 1 << 29);
    const double hl = dtmax * lambda;
    for (int i = 1; i <= 3; ++i) {
      const double want = u0[i - 1] * (1.0 + hl + 255.0 / 512.0 * hl * hl);
      EXPECT_NEAR(part.vxyzu(4, i), want, 4e-16 * std::fabs(want)) << "lambda " << lambda;
      // The end-of-step rate is the start rate of the next step.
      EXPECT_DOUBLE_EQ(f1.f1vxyzu(4, i), lambda * part.vxyzu(4, i));
    }
    // The interval ends with fresh bins at clock 0.
    EXPECT_EQ(timei.it0(1), 0);
    EXPECT_EQ(timei.it1(1), timei.isteps(1) / 2);
  }
}

// Runs the oscillator x'' = -x for `intervals` intervals of length 1 from a
// small initial step; returns the steps of the full-step events of the last
// interval and checks the alignment of every step.
std::vector<int32_t> oscillator_steps(double tol, int intervals) {
  reset_run(1.0 / 1024.0);
  integ.tolgas = tol;
  StandIns s;
  rhs.kind = Rhs::oscillator;
  rhs.omega2 = 1.0;
  load({{1.0, 0, 0, 1, 1e6, 0, 0, 0, 1.0}, {0, -0.5, 0, 1, 1e6, 0.5, 0, 0, 1.0}});
  int64_t last_full = 0;
  std::vector<int32_t> steps;
  for (int k = 0; k < intervals; ++k) {
    events.clear();
    step(1.0);
    gtime.gt += 1.0;
    for (const Event& e : events) {
      if (e.icall == 2) {
        // Every step starts at a multiple of its own length, so a step can
        // only have grown at a clock time aligned to its new length.
        EXPECT_EQ(e.it0_1 % e.isteps1, 0) << "step " << e.isteps1 << " from " << e.it0_1;
        EXPECT_EQ(e.isteps1 & (e.isteps1 - 1), 0) << "power of two";
      }
      if (e.icall == 3) {
        last_full = e.itime;
        if (k == intervals - 1) steps.push_back(e.isteps1);
      }
    }
    EXPECT_EQ(last_full, 1 << 29) << "the last event of an interval is at imax";
  }
  return steps;
}

TEST(StepOde, OscillatorStepsArePowersOfTwoAndScaleWithTheTolerance) {
  // dt^2/(512 tol) = 0.7 at dt = 1/16: the error factor sits inside the
  // band that keeps a step, at every phase of the orbit.
  const double tol = (1.0 / 256.0) / (512.0 * 0.7);
  const std::vector<int32_t> a = oscillator_steps(tol, 6);
  const std::vector<int32_t> b = oscillator_steps(tol / 4.0, 6);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const std::set<int32_t> sa(a.begin(), a.end()), sb(b.begin(), b.end());
  EXPECT_EQ(sa.size(), 1u) << "the step settles";
  EXPECT_EQ(sb.size(), 1u);
  EXPECT_EQ(*sa.begin(), 1 << 25) << "dt = 1/16 of the interval";
  EXPECT_EQ(*sb.begin(), *sa.begin() / 2) << "a four times smaller tolerance halves the step";
  // From the initial 1/1024 the step grew by doublings.
  EXPECT_GT(*sa.begin(), 1 << 19);
}

TEST(StepOde, OscillatorFollowsTheOrbitToFirstOrder) {
  const double tol = (1.0 / 256.0) / (512.0 * 0.7);
  oscillator_steps(tol / 16.0, 3);
  // After t = 3 the first body is at cos 3, the second at -0.5 cos 3 + 0.5 sin 3 in x...
  const double t = 3.0;
  EXPECT_NEAR(part.xyzmh(1, 1), std::cos(t), 2e-3);
  EXPECT_NEAR(part.vxyzu(1, 1), -std::sin(t), 2e-3);
  EXPECT_NEAR(part.xyzmh(1, 2), 0.5 * std::sin(t), 2e-3);
  EXPECT_NEAR(part.xyzmh(2, 2), -0.5 * std::cos(t), 2e-3);
  // Energy of a first-order scheme: drifts, but by little at this tolerance.
  const double e = 0.5 * (std::pow(part.xyzmh(1, 1), 2) + std::pow(part.vxyzu(1, 1), 2));
  EXPECT_NEAR(e, 0.5, 2e-3);
}

// ~100 pressureless particles under direct softened gravity.
struct Cloud {
  std::vector<Body> b;
  explicit Cloud(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    while (static_cast<int>(b.size()) < n) {
      const double x = u(g), y = u(g), z = u(g);
      if (x * x + y * y + z * z > 1.0) continue;
      b.push_back({x, y, z, 1.0 / n * (1.0 + 0.5 * u(g)), 1e3, 0.2 * u(g), 0.2 * u(g), 0.2 * u(g), 1.0});
    }
  }
};

double total_energy(double eps) {
  double e = 0.0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double m = part.xyzmh(4, i);
    e += 0.5 * m * (std::pow(part.vxyzu(1, i), 2) + std::pow(part.vxyzu(2, i), 2) + std::pow(part.vxyzu(3, i), 2));
    for (int32_t j = i + 1; j <= part.npart; ++j) {
      double r2 = eps * eps;
      for (int c = 1; c <= 3; ++c) r2 += std::pow(part.xyzmh(c, j) - part.xyzmh(c, i), 2);
      e -= m * part.xyzmh(4, j) / std::sqrt(r2);
    }
  }
  return e;
}

struct Momentum {
  double p[3] = {0, 0, 0}, scale = 0;
};
Momentum momentum() {
  Momentum m;
  for (int32_t i = 1; i <= part.npart; ++i) {
    double v2 = 0;
    for (int c = 1; c <= 3; ++c) {
      m.p[c - 1] += part.xyzmh(4, i) * part.vxyzu(c, i);
      v2 += part.vxyzu(c, i) * part.vxyzu(c, i);
    }
    m.scale += part.xyzmh(4, i) * std::sqrt(v2);
  }
  return m;
}

// Relative energy change of the cloud over four intervals at tolerance tol.
double cloud_run(double tol, int32_t& settled_step) {
  reset_run(1.0 / 64.0);
  integ.tolgas = tol;
  StandIns s;
  rhs.kind = Rhs::gravity;
  rhs.eps = 0.1;
  Cloud c(100, 7);
  load(c.b);
  const double e0 = total_energy(rhs.eps);
  const Momentum p0 = momentum();
  run_intervals(4, 0.25);
  const Momentum p1 = momentum();
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(p1.p[k], p0.p[k], 1e-13 * p0.scale) << "momentum component " << k;
  settled_step = init.istepmin;
  // Every particle took the common step.
  for (int32_t i = 1; i <= part.npart; ++i) EXPECT_EQ(timei.isteps(i), init.istepmin);
  return std::fabs(total_energy(rhs.eps) - e0) / std::fabs(e0);
}

TEST(StepOde, SelfGravitatingCloudKeepsMomentumAndEnergyToTheTolerance) {
  int32_t s1 = 0, s2 = 0;
  const double d1 = cloud_run(1e-3, s1);
  const double d2 = cloud_run(1e-3 / 16.0, s2);
  EXPECT_LT(d1, 0.1);
  // Sixteen times smaller a tolerance: steps at least four times shorter
  // (the error grows with the step squared), and a first-order scheme's
  // energy error at least that much smaller.
  EXPECT_LE(s2, s1 / 4);
  EXPECT_LT(d2, 0.25 * d1);
  EXPECT_LT(d2, 2e-3);
}

}  // namespace
