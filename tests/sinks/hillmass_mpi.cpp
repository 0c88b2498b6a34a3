// The planet's Hill mass with the gas spread over the processes: the sphere
// grows through gas of every process, and the mass is the one that a walk
// through all the gas in order of distance finds on one process.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/part.h"
#include "commons/phase.h"
#include "commons/pxpy.h"
#include "commons/typef.h"
#include "base/mpiutil.h"
#include "sinks/hillmass.h"
#include "support/testutil.h"

namespace {

uint32_t lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
double rnd(uint32_t& s) { return lcg(s) / 16777216.0; }

struct Body {
  double x, y, z, m;
  int8_t kind;
};

// A cloud about the planet at c, denser towards it, with a few point masses
// and solids among the gas; masses of a few binary digits, so that every
// order of summation gives the same mass.
std::vector<Body> cloud(const double c[3], int n) {
  uint32_t s = 777u;
  std::vector<Body> b;
  for (int g = 0; g < n; ++g) {
    const double r = 1.2 * std::pow(rnd(s), 1.5);
    const double th = std::acos(2.0 * rnd(s) - 1.0), ph = 2.0 * M_PI * rnd(s);
    const int8_t kind = g % 17 == 5 ? 1 : (g % 23 == 7 ? 2 : 0);
    b.push_back({c[0] + r * std::sin(th) * std::cos(ph), c[1] + r * std::sin(th) * std::sin(ph),
                 c[2] + r * std::cos(th), std::ldexp(1.0 + (g % 4), -9), kind});
  }
  return b;
}

void load(const std::vector<Body>& b, bool all) {
  part.npart = 0;
  for (size_t g = 0; g < b.size(); ++g) {
    if (!all && static_cast<int>(g % mpiu::size()) != mpiu::rank()) continue;
    const int32_t i = ++part.npart;
    part.xyzmh(1, i) = b[g].x;
    part.xyzmh(2, i) = b[g].y;
    part.xyzmh(3, i) = b[g].z;
    part.xyzmh(4, i) = b[g].m;
    phase.iphase(i) = b[g].kind;
  }
}

TEST(HillMassAllProcesses, SameAsOneWalkThroughAllTheGas) {
  testutil::start_process();
  struct Case {
    int irotpot;
    double px, py, pz;
  } cases[] = {{0, 0, 0, 0}, {1, 0.6, -0.8, 0.05}};
  for (const Case& cs : cases) {
    typef.irotpot = cs.irotpot;
    pxpy = pxpy_t{};
    pxpy.px = cs.px, pxpy.py = cs.py, pxpy.pz = cs.pz;
    const double c[3] = {cs.irotpot ? cs.px : 1.0, cs.irotpot ? cs.py : 0.0, cs.irotpot ? cs.pz : 0.0};
    const auto b = cloud(c, 3000);
    // the walk of one process through all of it
    load(b, true);
    const double whole = hillmass(0.01, 0, 1.0, 0);
    // the sphere reaches well beyond its first radius
    EXPECT_GT(whole, 0.3) << cs.irotpot;
    EXPECT_LT(whole, 0.01 + 0.99 * 3000 * std::ldexp(4.0, -9)) << cs.irotpot;
    load(b, false);
    // the gas of this process alone grows a smaller sphere on several processes
    if (mpiu::size() > 1) {
      const double own = hillmass(0.01, 0, 1.0, 0);
      EXPECT_LT(0.01 + mpiu::sum_all(own - 0.01), whole) << cs.irotpot;
    }
    const double mh = hillmass_planet_all(0.01, 1.0);
    EXPECT_EQ(mh, whole) << cs.irotpot;
    EXPECT_EQ(mpiu::max_all(mh), mpiu::min_all(mh));
  }
  typef.irotpot = 0;
  pxpy = pxpy_t{};
}

TEST(HillMassAllProcesses, NoGasInsideLeavesThePlanetsMass) {
  testutil::start_process();
  typef.irotpot = 0;
  const double c[3] = {3.0, 0.0, 0.0};  // the cloud far from the planet at (1, 0, 0)
  load(cloud(c, 300), false);
  EXPECT_EQ(hillmass_planet_all(0.01, 1.0), 0.01);
}

}  // namespace
