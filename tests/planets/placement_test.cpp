// The placement routines of disc set-ups: the gap factor of the table,
// planetesimals on orbits drawn from their elements, the disc particle
// distribution, the radial table sample and planet-centred coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "commons/cumradtab.h"
#include "commons/diskbd.h"
#include "commons/gaptbl.h"
#include "commons/gtime.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/savernd.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "planets/cyldis.h"
#include "planets/gapfactor.h"
#include "planets/planetesimals.h"
#include "planets/semimajoraxis.h"
#include "base/random.h"
#include "support/testutil.h"

namespace {

// Each placement test starts here so that nothing left by an earlier test reaches it: no
// particles, no point masses, value-initialised commons and a generator restarted by a negative
// seed. A test sets the boundary type, profile and planet values after this call, since they would
// be wiped by it.
void fresh() {
  testutil::start_process();
  part.npart = 0;
  ptmass.nptmass = 0;
  typef = typef_t{};
  planet2 = planet2_t{};
  pxpy = pxpy_t{};
  planetl.ltprof = 0;
  gtime.gt = 0;
  xforce = xforce_t{};
  ran1(-6485);
}

// A table whose log10 is linear in both axes: its log-bilinear
// interpolation is exact everywhere, and so is the extrapolation beyond
// either axis.
double linear_law(double x, double y) { return std::pow(10.0, 0.3 + 1.7 * x - 250.0 * y); }

void fill_gap_table() {
  const double xs[8] = {0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.7};
  const double ms[6] = {3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3};
  // Row 1 holds the radii from column 2 on and column 1 the masses from row 2 on, so the factor
  // for xs[j] and ms[i] sits at (i + 2, j + 2). The first factor, at 0.05 and 3e-6, is 10 to the
  // power 0.3 + 0.085 - 0.00075.
  gaptbl.gaptbl(1, 1) = 0.0;
  for (int j = 0; j < 8; ++j) gaptbl.gaptbl(1, j + 2) = xs[j];
  for (int i = 0; i < 6; ++i) {
    gaptbl.gaptbl(i + 2, 1) = ms[i];
    for (int j = 0; j < 8; ++j) gaptbl.gaptbl(i + 2, j + 2) = linear_law(xs[j], ms[i]);
  }
}

TEST(GapFactor, TableValuesAtGridPointsAndTheLogLinearLawBeyondTheAxes) {
  fill_gap_table();
  // A table that is not log-linear: grid points still come back.
  double g = 0;
  for (int i = 2; i <= 7; ++i)
    for (int j = 2; j <= 9; ++j) {
      gapfactor(gaptbl.gaptbl(1, j), gaptbl.gaptbl(i, 1), g);
      EXPECT_NEAR(g / gaptbl.gaptbl(i, j), 1.0, 1e-12) << i << " " << j;
    }
  struct Case {
    double x, m;
  };
  // The points lie inside the grid, beyond both upper ends, beyond the last radius only, below the
  // lowest mass only, and twice below both axes. Zero is a valid input on either axis because only
  // the factors are taken as logarithms.
  for (const Case& c : {Case{0.12, 2e-5}, Case{0.9, 2e-3}, Case{1.5, 5e-4}, Case{0.25, 0.0}, Case{0.01, 1e-6},
                        Case{0.0, 0.0}}) {
    gapfactor(c.x, c.m, g);
    EXPECT_NEAR(std::log10(g), std::log10(linear_law(c.x, c.m)), 1e-10) << c.x << " " << c.m;
  }
  // A table of different values: the extrapolation follows the last
  // interval of each axis.
  gaptbl.gaptbl(7, 9) = 10.0;
  // The mass asked for below is exactly that of row 7, so row 6 has no weight. Along row 7 the
  // logarithm rises from 0 at 0.5 to 1 at 0.7, and the same slope gives 2 at 0.9, hence 100.
  gaptbl.gaptbl(7, 8) = 1.0;
  gaptbl.gaptbl(6, 9) = 1.0;
  gaptbl.gaptbl(6, 8) = 1.0;
  gapfactor(0.9, 1e-3, g);  // one interval (0.5 -> 0.7) beyond the last x: log grows by 2
  EXPECT_NEAR(g, 100.0, 1e-9);
}

// Generator state, for counting draws.
struct Rng {
  savernd_t s;
  static Rng now() { return Rng{savernd}; }
  // Putting a saved state back rewinds the generator, so a test can read the coming numbers first
  // and then let the routine draw the same ones.
  void restore() const { savernd = s; }
  bool operator==(const Rng& o) const {
    // Two states are equal only if the seed, the last output and all 32 entries of the shuffle
    // table agree, so equality means that the same number of draws was made from a common start.
    return s.idum == o.s.idum && s.iyr == o.s.iyr && std::memcmp(&s.iv(1), &o.s.iv(1), 32 * sizeof(int32_t)) == 0;
  }
};

TEST(Kepler, SeriesSolvesTheEquationForModerateEccentricitiesAndTheAnomalyStaysInTheTurn) {
  // This test does not call fresh(), so it sets the constant that its anomalies are built from.
  physcon.pi = 3.141592653589;
  for (double e : {0.0, 0.05, 0.1, 0.2, 0.3}) {
    double worst = 0;
    for (int k = 0; k < 2000; ++k) {
      const double M = 2 * physcon.pi * k / 2000.0;
      const double E = kepler_series(e, M);
      // The residual of Kepler's equation, E - e sin E = M, is measured directly, so no reference
      // solution is needed.
      worst = std::max(worst, std::abs(E - e * std::sin(E) - M));
      const double nu = true_anomaly(e, E);
      EXPECT_GE(nu, 0.0);
      EXPECT_LT(nu, 2 * M_PI);
      // The anomalies belong to one point of the ellipse.
      EXPECT_NEAR(std::cos(nu), (std::cos(E) - e) / (1 - e * std::cos(E)), 1e-13);
      EXPECT_NEAR(std::sin(nu), std::sqrt(1 - e * e) * std::sin(E) / (1 - e * std::cos(E)), 1e-13);
    }
    EXPECT_LT(worst, 1e-9) << "e = " << e;
  }
  // A negative eccentric anomaly (the series beyond its convergence) keeps
  // the true anomaly consistent with it instead of turning it by pi.
  const double nu = true_anomaly(0.95, -0.136);
  // The expected value comes from the half-angle relation tan(nu/2) = sqrt((1 + e)/(1 - e))
  // tan(E/2). Here E/2 is -0.068, nu would be about -0.804, and adding a full turn gives about
  // 5.479.
  EXPECT_NEAR(nu, 2 * M_PI - 2 * std::atan(std::sqrt(1.95 / 0.05) * std::tan(0.068)), 1e-12);
}

TEST(OrbitalElements, DrawnElementsComeBackFromThePlacedState) {
  fresh();
  typef.ibound = 102;
  planet2.sdprof = -0.5;
  xforce.xmass = 1.0;
  const double amin = 0.5, amax = 2.0;
  const double twopi = 2 * physcon.pi;
  for (double eccmax : {0.1, 0.5, 0.8, 0.95}) {
    double worst_e = 0, worst_a = 0, worst_en = 0, worst_h = 0, worst_i = 0, worst_node = 0;
    for (int n = 0; n < 20000; ++n) {
      // The six numbers are drawn in advance and the generator rewound, so the elements that
      // orbital_elements must have used can be computed independently.
      const Rng s0 = Rng::now();
      double u[6];
      for (double& v : u) v = ran1(1);
      const Rng s6 = Rng::now();
      s0.restore();
      orbital_elements(1, eccmax, 0.3, amin, amax);
      // One attempt: exactly six draws, in the documented order.
      ASSERT_TRUE(Rng::now() == s6);
      // Draw 0 scales the eccentricity, draw 1 the inclination, draw 3 the node and draw 5 the
      // semi-major axis. Draws 2 and 4 enter only through the count of six.
      const double e = u[0] * eccmax, inc = u[1] * 0.3, node = twopi * u[3];
      const double p = 1.5;
      // With a surface density slope of -0.5 the mass inside a grows as a to the power 1.5, so
      // that power is uniform between its limits. A draw of 0.5 gives the mean of 0.354 and 2.828,
      // which is 1.591, and a = 1.363.
      const double a = std::pow(std::pow(amin, p) + u[5] * (std::pow(amax, p) - std::pow(amin, p)), 1 / p);
      part.xyzmh(4, 1) = 0.0;
      double ecc = 0, sa = 0;
      semimajoraxis(1, ecc, sa);
      worst_e = std::max(worst_e, std::abs(ecc - e));
      worst_a = std::max(worst_a, std::abs(sa - a) / a);
      const double x = part.xyzmh(1, 1), y = part.xyzmh(2, 1), z = part.xyzmh(3, 1);
      const double vx = part.vxyzu(1, 1), vy = part.vxyzu(2, 1), vz = part.vxyzu(3, 1);
      const double r = std::sqrt(x * x + y * y + z * z);
      const double en = 0.5 * (vx * vx + vy * vy + vz * vz) - 1 / r;
      // For a unit central mass the orbital energy is -1/(2a) and the squared angular momentum a(1
      // - e^2). Both are checked from the raw state, independently of semimajoraxis.
      worst_en = std::max(worst_en, std::abs(en + 1 / (2 * a)) * a);
      const double hx = y * vz - z * vy, hy = z * vx - x * vz, hz = x * vy - y * vx;
      const double h2 = hx * hx + hy * hy + hz * hz;
      worst_h = std::max(worst_h, std::abs(h2 - a * (1 - e * e)) / a);
      worst_i = std::max(worst_i, std::abs(std::acos(hz / std::sqrt(h2)) - inc));
      // The node direction is the horizontal part of the angular momentum turned by a right angle,
      // which vanishes for a planar orbit, so nearly flat orbits are left out. The remainder folds
      // the difference into half a turn either way, so that angles just above 0 and just below 2
      // pi count as close.
      if (inc > 1e-3) {
        double dn = std::remainder(std::atan2(hx, -hy) - node, twopi);
        worst_node = std::max(worst_node, std::abs(dn));
      }
      EXPECT_EQ(part.xyzmh(5, 1), 0.1);
    }
    EXPECT_LT(worst_e, 1e-9) << eccmax;
    EXPECT_LT(worst_a, 1e-12) << eccmax;
    EXPECT_LT(worst_en, 1e-12) << eccmax;
    EXPECT_LT(worst_h, 1e-12) << eccmax;
    // The arc cosine loses about half the digits when its argument is near one, so small
    // inclinations need a wider tolerance than energy and angular momentum.
    EXPECT_LT(worst_i, 1e-7) << eccmax;
    EXPECT_LT(worst_node, 1e-7) << eccmax;
  }
}

TEST(OrbitalElements, CircularPlanarAndLogarithmicDraws) {
  fresh();
  typef.ibound = 102;
  // A slope of -2 makes the exponent of the mass law zero, where the power form would divide by
  // zero. The radius is then uniform in its logarithm: a draw of 0.5 between 0.5 and 2 gives 1.
  planet2.sdprof = -2.0;
  for (int n = 1; n <= 2000; ++n) {
    const Rng s0 = Rng::now();
    double u6 = 0;
    for (int k = 0; k < 6; ++k) u6 = ran1(1);
    s0.restore();
    orbital_elements(n, 0.0, 0.0, 0.5, 2.0);
    const double x = part.xyzmh(1, n), y = part.xyzmh(2, n);
    const double r = std::hypot(x, y);
    EXPECT_NEAR(r, std::exp(std::log(0.5) + u6 * std::log(4.0)), 1e-13);
    EXPECT_EQ(part.xyzmh(3, n), 0.0);
    EXPECT_EQ(part.vxyzu(3, n), 0.0);
    EXPECT_NEAR(std::hypot(part.vxyzu(1, n), part.vxyzu(2, n)), 1 / std::sqrt(r), 1e-13);
    EXPECT_NEAR((x * part.vxyzu(1, n) + y * part.vxyzu(2, n)) / r, 0.0, 1e-13);
  }
}

TEST(OrbitalElements, SectionBodiesKeepToTheBandTheAzimuthAndClearOfThePlanet) {
  fresh();
  typef.ibound = 100;
  planet2.radvar = 0.3;
  planet2.phirange = 0.4;
  planet2.planetradius = 0.05;
  planet2.rplanet(1) = 1.2;
  // The limit is 2.1 planet radii, each scaled by the orbit radius: 2.1 * 0.05 * 1.2 = 0.126,
  // measured from the planet's place at (1, 0, 0).
  const double lim = 2.1 * 0.05 * 1.2;
  int rejected_attempts = 0;
  for (int n = 1; n <= 3000; ++n) {
    const Rng s0 = Rng::now();
    orbital_elements(n, 0.2, 0.1, 0.7, 1.3);
    const Rng s1 = Rng::now();
    // The draws come in whole attempts of six.
    s0.restore();
    int attempts = 0;
    // The draws are replayed six at a time until the state matches the one left by the routine,
    // which yields the number of attempts. The cap ends the loop when the draws did not come in
    // whole sixes, and the assertion after it then fails.
    while (!(Rng::now() == s1) && attempts < 100000) {
      for (int k = 0; k < 6; ++k) ran1(1);
      ++attempts;
    }
    ASSERT_TRUE(Rng::now() == s1);
    rejected_attempts += attempts - 1;
    const double x = part.xyzmh(1, n), y = part.xyzmh(2, n), z = part.xyzmh(3, n);
    const double r = std::sqrt(x * x + y * y + z * z);
    EXPECT_GE(r, 0.7);
    EXPECT_LE(r, 1.3);
    EXPECT_LE(std::abs(std::atan2(y, x)), 0.4);
    EXPECT_GT(std::sqrt((x - 1) * (x - 1) + y * y + z * z), lim);
  }
  // The allowed azimuth of 0.8 radian is about an eighth of the turn, so roughly seven attempts
  // are lost for each body placed, far more than 1000 over 3000 bodies.
  EXPECT_GT(rejected_attempts, 1000);  // the azimuth test rejects most draws
}

TEST(Cyldis, ImpossibleSectionStopsNamingTheGeometry) {
  // The expected stop ends the process, so the set-up runs in a child whose status and message can
  // be examined.
  auto r = testutil::run_child([] {
    fresh();
    typef.ibound = 100;
    typef.iexf = 7;
    planet2.radvar = 0.3;
    planet2.phirange = 0.4;
    planet2.HoverR = 0.05;
    planet2.planetradius = 10.0;  // the planet zone covers the whole section
    planet2.rplanet(1) = 1.0;
    cyldis(9, 10);
  });
  EXPECT_TRUE(testutil::failed_with(r, "no particle position of the disc section passes its tests after"));
}

// Kolmogorov-Smirnov distance of a sample from the uniform law on [0, 1].
double ks_uniform(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double d = 0;
  const double n = static_cast<double>(v.size());
  // The empirical distribution jumps from i/n to (i + 1)/n at each sorted value, so both sides of
  // the jump are compared. A single value of 0.3 gives 0.7, and an empty sample gives 0.
  for (std::size_t i = 0; i < v.size(); ++i) d = std::max({d, std::abs((i + 1) / n - v[i]), std::abs(v[i] - i / n)});
  return d;
}

TEST(Cyldis, WholeDiscReproducesTheSurfaceDensityLaw) {
  constexpr int n = 100000;
  for (double s : {-1.0, -0.5, -2.0}) {
    fresh();
    typef.ibound = 102;
    diskbd.rmind = 0.5;
    rbnd.rcyl = 2.0;
    planet2.sdprof = s;
    planet2.HoverR = 0.05;
    cyldis(10, n);
    ASSERT_EQ(part.npart, n);
    // A ring's mass goes as r to the power s + 1, so its integral goes as r to the power s + 2.
    // For s = -1 the mass is uniform in radius and a third of it lies inside r = 1; for s = -2 the
    // integral is logarithmic.
    const double p = s + 2.0;
    auto cum = [&](double r) {  // cumulative mass fraction inside r
      return p == 0 ? std::log(r / 0.5) / std::log(4.0) : (std::pow(r, p) - std::pow(0.5, p)) / (std::pow(2.0, p) - std::pow(0.5, p));
    };
    std::vector<int> bins(20, 0);
    std::vector<double> f(n);
    double zr2 = 0;
    for (int i = 1; i <= n; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      const double r = std::hypot(x, y);
      ASSERT_GE(r, 0.5);
      ASSERT_LE(r, 2.0);
      // A radius of exactly 2 would give index 20, so it is put into the last bin.
      bins[std::min(19, static_cast<int>((r - 0.5) / 1.5 * 20))] += 1;
      f[i - 1] = cum(r);
      zr2 += (z / r) * (z / r);
      EXPECT_EQ(part.xyzmh(5, i), 0.1);
      EXPECT_EQ(sort.sortkey(i), 1.0);
    }
    for (int b = 0; b < 20; ++b) {
      const double expect = n * (cum(0.5 + 1.5 * (b + 1) / 20) - cum(0.5 + 1.5 * b / 20));
      // The bound is three times the Poisson scatter. For s = -1 each bin expects 5000 particles
      // and may be off by 212.
      EXPECT_LT(std::abs(bins[b] - expect), 3 * std::sqrt(expect)) << "sdprof " << s << " bin " << b;
    }
    // 1.36 over the root of n is the usual five per cent limit of the Kolmogorov-Smirnov test,
    // here about 0.0043.
    EXPECT_LT(ks_uniform(f), 1.36 / std::sqrt(static_cast<double>(n))) << "sdprof " << s;
    EXPECT_NEAR(std::sqrt(zr2 / n), 0.05, 0.05 * 0.01) << "sdprof " << s;
  }
}

TEST(Cyldis, SectionRadiiFollowTheThreeHalvesLawAndSmallCountsGetAFiniteH) {
  fresh();
  planet2.radvar = 0.5;
  planet2.phirange = 0.5;
  planet2.HoverR = 0.05;
  constexpr int n = 20000;
  cyldis(9, n);
  std::vector<double> f(n);
  const double lo = std::pow(0.5, 1.5), hi = std::pow(1.5, 1.5);
  for (int i = 1; i <= n; ++i) {
    const double r = std::hypot(part.xyzmh(1, i), part.xyzmh(2, i));
    ASSERT_GE(r, 0.5);
    ASSERT_LE(r, 1.5);
    ASSERT_LE(std::abs(std::atan2(part.xyzmh(2, i), part.xyzmh(1, i))), 0.5);
    f[i - 1] = (std::pow(r, 1.5) - lo) / (hi - lo);
  }
  EXPECT_LT(ks_uniform(f), 1.36 / std::sqrt(static_cast<double>(n)));
  // The cube root is taken of the volume per fifty particles: 0.1 for the section, divided by 400,
  // gives 0.063, and half of it is about 0.0315.
  const double h = 0.5 * std::cbrt(0.05 * 2.0 * 2 * physcon.pi / (physcon.pi / 0.5) / (n / 50.0));
  EXPECT_DOUBLE_EQ(part.xyzmh(5, 1), h);
  // Ten particles make n / 50 smaller than one. An integer quotient would be zero and the
  // smoothing length infinite.
  cyldis(9, 10);
  EXPECT_TRUE(std::isfinite(part.xyzmh(5, 1)));
  EXPECT_GT(part.xyzmh(5, 1), 0.0);
}

TEST(Cyldis, WholeDiscKeepsClearOfThePointMasses) {
  fresh();
  typef.ibound = 102;
  diskbd.rmind = 0.5;
  rbnd.rcyl = 2.0;
  planet2.sdprof = -1.0;
  planet2.HoverR = 0.05;
  // The point mass occupies particle slot 1, so the gas must start at slot 2, leave slot 1
  // untouched and bring the count to 20001.
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  part.xyzmh(1, 1) = 1.0;
  part.xyzmh(2, 1) = part.xyzmh(3, 1) = 0.0;
  part.xyzmh(5, 1) = 0.1;
  planet2.rplanet(1) = 1.0;
  cyldis(10, 20000);
  EXPECT_EQ(part.npart, 20001);
  EXPECT_EQ(part.xyzmh(1, 1), 1.0);
  for (int i = 2; i <= part.npart; ++i) {
    const double dx = part.xyzmh(1, i) - 1.0, dy = part.xyzmh(2, i), dz = part.xyzmh(3, i);
    // The clearance is 2.1 times the 0.1 stored in entry 5 of the point mass.
    ASSERT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.21);
  }
}

TEST(Geometry, RadialSampleInterpolatesTheTableAndPlanetCentredCoordinates) {
  fresh();
  // The table is linear in its index, so interpolation within a cell is exact and a draw u must
  // give 0.5 + u: 0.25 gives 0.75.
  for (int k = 0; k <= 10000; ++k) cumradtab.cumradtab(k) = 0.5 + k / 10000.0;
  for (int n = 0; n < 1000; ++n) {
    const Rng s0 = Rng::now();
    const double u = ran1(1);
    s0.restore();
    EXPECT_NEAR(findradius(), 0.5 + u, 1e-12);
  }
  pxpy.px = 0.6;
  pxpy.py = 0.8;
  pxpy.pz = 0.0;
  double r, phi, theta;
  // The point is at radius 2 and the planet at radius 1 on the same line, so they are 1 apart in
  // the plane and 0.1 in height.
  sphericalpos(1.2, 1.6, 0.1, r, phi, theta);  // beyond the planet on its line from the origin
  EXPECT_NEAR(r, std::sqrt(1.0 + 0.01), 1e-14);
  EXPECT_NEAR(phi, 0.0, 1e-14);
  EXPECT_NEAR(theta, std::acos(0.1 / r), 1e-14);
  // The offset (-0.08, 0.06) is perpendicular to the planet's direction (0.6, 0.8) and points
  // counterclockwise, so the azimuth is a positive quarter turn.
  sphericalpos(0.6 - 0.8 * 0.1, 0.8 + 0.6 * 0.1, 0.0, r, phi, theta);  // ahead of the planet
  EXPECT_NEAR(phi, physcon.pi / 2, 1e-9);
}

}  // namespace
