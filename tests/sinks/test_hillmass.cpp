// Hill-sphere mass against hand-placed gas: shells at known distances from
// the planet, the sphere that grows as gas is added, the kinds and slots that
// never count, the object chosen by isel, and the two failure stops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/typef.h"
#include "sinks/hillmass.h"
#include "support/testutil.h"

namespace {

struct Gas {
  double d;     // distance from the object
  double m;     // mass
  int kind = 0;
  bool onaxis = false;  // along -x from the centre, towards the star: an exact distance
};

// Places each entry at its distance from the centre c in a direction of its
// own (a shell), in the order given, after the slots already in use.
void place(const double c[3], const std::vector<Gas>& g) {
  for (size_t k = 0; k < g.size(); ++k) {
    const int i = ++part.npart;
    const double th = 0.7 + 1.3 * k, ph = 0.4 + 2.1 * k;
    double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    if (g[k].onaxis) u[0] = -1, u[1] = 0, u[2] = 0;
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, i) = c[a] + g[k].d * u[a];
    part.xyzmh(4, i) = g[k].m;
    phase.iphase(i) = static_cast<int8_t>(g[k].kind);
  }
}

class HillMass : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    part.npart = 0;
    typef.irotpot = 0;
    pxpy = pxpy_t{};
  }
};

// With M = 1 and the planet at unit distance, m0 = 0.375 gives the Hill
// radius cbrt(0.375/3) = 0.5.
TEST_F(HillMass, GrowingSphereTakesTheGasItReaches) {
  const double c[3] = {1, 0, 0};
  struct Case {
    const char* what;
    std::vector<Gas> gas;
    double expect;
  } cases[] = {
      {"no gas inside", {{0.6, 1.0}, {0.51, 2.0}}, 0.375},
      // 0.45 brings the mass to 0.575 and the radius to 0.5766, which takes
      // the shell at 0.55 (0.675, radius 0.6082) but not the one at 0.62
      {"the sphere grows", {{0.62, 5.0}, {0.55, 0.1}, {0.45, 0.2}, {2.0, 9.0}}, 0.675},
      // kinds that never count, nearer than the gas: a sink, a solid, a removed slot
      {"only gas counts", {{0.05, 1.0, 3}, {0.1, 1.0, 12}, {0.2, 1.0, -1}, {0.45, 0.2}}, 0.575},
  };
  for (const Case& cs : cases) {
    part.npart = 0;
    place(c, cs.gas);
    EXPECT_NEAR(hillmass(0.375, 0, 1.0, 0), cs.expect, 1e-14) << cs.what;
  }
  // check of the hand values: the shell at 0.55 lies outside the first
  // sphere, inside the grown one
  EXPECT_NEAR(std::cbrt(0.375 / 3), 0.5, 1e-15);
  EXPECT_GT(std::cbrt(0.575 / 3), 0.55);
  EXPECT_LT(std::cbrt(0.675 / 3), 0.62);
}

TEST_F(HillMass, GasExactlyOnTheRadiusIsIncluded) {
  // The Hill radius as the program computes it, near 0.7: the position
  // 1 - rh and its distance back from the planet are then exact.
  volatile double m0 = 1.029, three = 3.0;
  const double rh = std::cbrt(m0 / three);
  ASSERT_NEAR(rh, 0.7, 1e-12);
  const double c[3] = {1, 0, 0};
  place(c, {{rh, 0.01, 0, true}, {1.5, 1.0}});
  EXPECT_NEAR(hillmass(1.029, 0, 1.0, 0), 1.039, 1e-14);
  part.npart = 0;
  place(c, {{std::nextafter(rh, 1.0), 0.01, 0, true}});
  EXPECT_EQ(hillmass(1.029, 0, 1.0, 0), 1.029);
}

TEST_F(HillMass, NoParticlesGivesTheObjectsOwnMass) {
  EXPECT_EQ(hillmass(1e-3, 0, 1.0, 0), 1e-3);
}

TEST_F(HillMass, ObjectChosenBySelector) {
  // the planet of a rotating potential at (px, py, pz): distance 2 from the
  // star, so m0 = 0.375 reaches 1.0
  typef.irotpot = 1;
  pxpy.px = 0.0;
  pxpy.py = 2.0;
  const double cp[3] = {0, 2, 0};
  place(cp, {{0.95, 0.5}, {1.4, 1.0}});
  EXPECT_NEAR(hillmass(0.375, 0, 1.0, 0), 0.875, 1e-14);
  // point mass number 2 at slot 3, 4 units from the star: radius 2
  typef.irotpot = 0;
  part.npart = 0;
  const double cs[3] = {0, 0, 4};
  place(cs, {{1.9, 0.25}, {0.0, 7.0, 1}, {2.5, 1.0}});
  ptmass.listpm(2) = 2;
  EXPECT_NEAR(hillmass(0.375, 1, 1.0, 2), 0.625, 1e-14);
  // the planet of the fixed potential sits at (1, 0, 0): the gas about
  // (0, 0, 4) is far from it
  EXPECT_EQ(hillmass(0.375, 0, 1.0, 0), 0.375);
}

TEST_F(HillMass, FailureStops) {
  auto origin = testutil::run_child([] {
    typef.irotpot = 1;
    hillmass(1.0, 0, 1.0, 0);
  });
  EXPECT_TRUE(testutil::failed_with(origin, "px and py = 0 in externf."));
  auto nosink = testutil::run_child([] { hillmass(1.0, 1, 1.0, 0); });
  EXPECT_TRUE(testutil::failed_with(nosink, "ERROR: hillmass, isink = 0"));
}

}  // namespace
