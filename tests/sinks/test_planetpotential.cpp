// Planet orbit: the circular orbit, the migrating orbit against the integral
// of the Kepler angular velocity along r(t), continuity at the stop of the
// migration, a rate of 0; the spiral-arm potential's symmetries.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/physcon.h"
#include "commons/trunits.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "sinks/planetpotential.h"
#include "sinks/potential.h"

namespace {

struct Pos {
  double x, y, z;
};

Pos planet_at(int imig, double tstop, double rate, double r0, double t) {
  Pos p{7, 7, 7};
  planetpotential(p.x, p.y, p.z, imig, tstop, rate, r0, t);
  return p;
}

// Phase swept up to time t: Simpson's rule over sqrt(M/r^3) along
// r(s) = r0 + rate min(s, tstop).
double phase_integral(double m, double r0, double rate, double tstop, double t) {
  auto omega = [&](double s) {
    const double r = r0 + rate * std::min(s, tstop);
    return std::sqrt(m / (r * r * r));
  };
  auto simpson = [&](double a, double b) {
    const int n = 2000;
    const double h = (b - a) / n;
    double s = omega(a) + omega(b);
    for (int k = 1; k < n; ++k) s += omega(a + k * h) * (k % 2 ? 4 : 2);
    return s * h / 3;
  };
  if (t <= tstop) return simpson(0, t);
  return simpson(0, tstop) + simpson(tstop, t);
}

// Angle between the planet's direction and the phase phi, in (-pi, pi].
double angle_off(const Pos& p, double phi) {
  return std::remainder(std::atan2(p.y, p.x) - phi, 2 * M_PI);
}

TEST(PlanetOrbit, CircularOrbitWithoutMigration) {
  struct Case {
    double m, r0, t;
    int imig = 0;
  } cases[] = {{1, 1, 0}, {1, 1, 2.5}, {2, 2.5, 40}, {0.5, 0.7, -3}, {1, 1, 7.0, 2}};
  for (const Case& c : cases) {
    xforce.xmass = c.m;
    const Pos p = planet_at(c.imig, 1e30, 0.3, c.r0, c.t);
    EXPECT_DOUBLE_EQ(std::hypot(p.x, p.y), c.r0);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_NEAR(angle_off(p, c.t * std::sqrt(c.m / (c.r0 * c.r0 * c.r0))), 0, 1e-13) << c.t;
  }
}

TEST(PlanetOrbit, MigratingPhaseIsTheIntegralOfTheKeplerRate) {
  struct Case {
    double m, r0, rate, tstop, t;
  } cases[] = {
      {1, 1, 1e-3, 100, 50},     // outwards, before the stop
      {1, 1, 1e-3, 100, 180},    // after the stop
      {1, 1, -2e-3, 200, 150},   // inwards
      {1, 1, -2e-3, 200, 260},
      {2, 1.5, 5e-4, 30, 30},    // at the stop
      {1, 1, 1e-9, 1e3, 900},    // very slow: no loss of digits
  };
  for (const Case& c : cases) {
    xforce.xmass = c.m;
    const Pos p = planet_at(1, c.tstop, c.rate, c.r0, c.t);
    const double r = c.r0 + c.rate * std::min(c.t, c.tstop);
    EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-13 * r);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_NEAR(angle_off(p, phase_integral(c.m, c.r0, c.rate, c.tstop, c.t)), 0, 2e-9)
        << c.rate << " " << c.t;
  }
}

TEST(PlanetOrbit, ContinuousAcrossTheStopOfMigration) {
  xforce.xmass = 1.0;
  for (double rate : {1e-3, -1e-3, 0.02}) {
    const double tstop = 37.25;
    const Pos before = planet_at(1, tstop, rate, 1.0, std::nextafter(tstop, 0.0));
    const Pos at = planet_at(1, tstop, rate, 1.0, tstop);
    EXPECT_NEAR(before.x, at.x, 1e-12);
    EXPECT_NEAR(before.y, at.y, 1e-12);
  }
}

TEST(PlanetOrbit, RateZeroIsTheOrbitThatDoesNotMigrate) {
  for (double t : {0.0, 3.0, 12.0, 50.0}) {
    xforce.xmass = 1.3;
    const Pos mig = planet_at(1, 10.0, 0.0, 1.2, t);
    const Pos fixed = planet_at(0, 10.0, 0.0, 1.2, t);
    ASSERT_TRUE(std::isfinite(mig.x) && std::isfinite(mig.y)) << t;
    EXPECT_NEAR(mig.x, fixed.x, 1e-13);
    EXPECT_NEAR(mig.y, fixed.y, 1e-13);
  }
}

TEST(PlanetOrbit, InwardMigrationStillAdvancesThePhase) {
  xforce.xmass = 1.0;
  double last = -1;
  for (int k = 1; k <= 20; ++k) {
    const double t = 0.2 * k;
    const Pos p = planet_at(1, 100.0, -0.05, 1.0, t);
    double phi = std::atan2(p.y, p.x);
    if (phi < 0) phi += 2 * M_PI;
    EXPECT_GT(phi, last);
    last = phi;
  }
}

class SpiralPotential : public ::testing::Test {
 protected:
  void SetUp() override {
    physcon.pi = 3.141592653589;
    units.utime = 1.0e13;
    auto& p = trunits.trpar;
    p(1) = 0.64;  // r0
    p(2) = 2;     // two arms
    p(3) = 0.25;  // pitch angle
    p(4) = 0.7;   // Rs
    p(5) = 1.5;   // amplitude
    p(6) = 0.3;   // pattern speed
    p(7) = 0.05;  // scale height
    p(11) = 8.0 / (3 * M_PI);
    p(12) = 0.5;
    p(13) = 8.0 / (15 * M_PI);
  }
  static double phi(double x, double y, double z, double t = 0.2) {
    double v = 0;
    potential(x, y, z, t, v);
    return v;
  }
};

TEST_F(SpiralPotential, SymmetricUnderTheArmRotationAndInZ) {
  const double a = 2 * M_PI / 2;  // two arms
  for (double x : {0.9, -0.4, 0.0, 1.3})
    for (double y : {0.5, -1.1, 0.0}) {
      if (x == 0 && y == 0) continue;
      const double xr = x * std::cos(a) - y * std::sin(a), yr = x * std::sin(a) + y * std::cos(a);
      const double v = phi(x, y, 0.02);
      EXPECT_NE(v, 0.0);
      EXPECT_NEAR(phi(xr, yr, 0.02), v, 1e-9 * std::fabs(v)) << x << " " << y;
      EXPECT_DOUBLE_EQ(phi(x, y, -0.02), v);
    }
}

TEST_F(SpiralPotential, AzimuthContinuousOntoTheAxes) {
  const double e = 1e-9;
  // negative x axis (pi), positive and negative y axes (+-pi/2), positive x axis (0)
  EXPECT_NEAR(phi(-0.8, 0.0, 0.0), phi(-0.8, e, 0.0), 1e-6);
  EXPECT_NEAR(phi(0.0, 0.8, 0.0), phi(e, 0.8, 0.0), 1e-6);
  EXPECT_NEAR(phi(0.0, -0.8, 0.0), phi(e, -0.8, 0.0), 1e-6);
  EXPECT_NEAR(phi(0.8, 0.0, 0.0), phi(0.8, e, 0.0), 1e-6);
  // the pattern turns: a later time is a rotation by -omega_p dt
  const double dt = 0.5, w = trunits.trpar(6), c = std::cos(w * dt), s = std::sin(w * dt);
  EXPECT_NEAR(phi(0.9 * c - 0.3 * s, 0.9 * s + 0.3 * c, 0.01, 0.2), phi(0.9, 0.3, 0.01, 0.2 + dt), 1e-9);
}

}  // namespace
