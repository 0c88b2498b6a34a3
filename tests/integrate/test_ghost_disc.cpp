// Images at the edges of a disc section and of a whole disc.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/diskbd.h"
#include "commons/ghost.h"
#include "commons/part.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/xforce.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

void section(double radvar, double phirange, double xmass = 1.0) {
  planet2.radvar = radvar;
  planet2.phirange = phirange;
  xforce.xmass = xmass;
}
void build100() { ghostp100(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }
void build102() { ghostp102(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }

P polar(double r, double phi, double z, double h) {
  P p;
  p.x = r * std::cos(phi), p.y = r * std::sin(phi), p.z = z, p.h = h;
  p.vx = 0.1, p.vy = 0.2, p.vz = 0.5;  // vertical motion: images have none
  return p;
}

TEST(DiscSectionGhosts, OuterImageAtTheMirroredRadius) {
  reset();
  section(0.3, 0.5);
  diskbd.rmind = 0.0;
  load({polar(1.28, 0.0, 0.0, 0.02)});  // 1.28^2 > (1.3 - 0.04)^2
  Print print;
  build100();
  EXPECT_DOUBLE_EQ(diskbd.rmind, 0.7);
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0].x, 1.32);
  EXPECT_NEAR(g[0].y, 0.0, 1e-15);
  // Circular speed vk(1.32) = 1/sqrt(1.32) seen from the frame turning at 1.
  EXPECT_NEAR(g[0].vx, 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(g[0].vy, 1.0 / std::sqrt(1.32) - 1.32);
  EXPECT_EQ(g[0].vz, 0.0);
  expect_copied_fields();
  EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 1 1"});
}

// An image at (1, 0, 0) moves at (0, xmass - 1, 0): the star mass over the
// square root of the radius, less the frame's speed.
TEST(DiscSectionGhosts, OrbitalSpeedIsStarMassOverRootRadius) {
  for (double xmass : {1.0, 4.0}) {
    reset();
    section(0.3, 0.5, xmass);
    load({polar(1.0, 0.49, 0.0, 0.01)});  // image at azimuth 2*0.5 - 0.49 = 0.51
    Print print;
    build100();
    const auto g = ghosts();
    ASSERT_EQ(g.size(), 1u);
    const double psi = 0.51;
    EXPECT_NEAR(std::atan2(g[0].y, g[0].x), psi, 1e-14);
    EXPECT_NEAR(std::hypot(g[0].x, g[0].y), 1.0, 1e-14);
    EXPECT_NEAR(g[0].vx, g[0].y - xmass * std::sin(psi), 1e-14);
    EXPECT_NEAR(g[0].vy, xmass * std::cos(psi) - g[0].x, 1e-14);
  }
  // The lower azimuthal image of a particle at azimuth -2 phirange lies at
  // (1, 0, 0), where the star's orbit keeps pace with the frame.
  for (double xmass : {1.0, 3.0}) {
    reset();
    section(0.3, 0.25, xmass);
    load({polar(1.0, -0.5, 0.0, 0.01)});
    Print print;
    build100();
    const auto g = ghosts();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0].x, 1.0, 1e-15);
    EXPECT_NEAR(g[0].y, 0.0, 1e-15);
    EXPECT_NEAR(g[0].vx, 0.0, 1e-15);
    EXPECT_NEAR(g[0].vy, xmass - 1.0, 1e-15);
  }
  reset();
  section(0.3, 0.5, 1.0);
  load({polar(1.0, 0.49, 0.0, 0.01)});
  Print print;
  build100();
  EXPECT_EQ(print.lines(), (std::vector<std::string>{" npart, nghost 1 1", " adding      1 inner ghosts"}));
}

TEST(DiscSectionGhosts, AzimuthalImageKeepsHeightAndDistanceFromOrigin) {
  reset();
  section(0.3, 0.5);
  P p = polar(0.9, 0.48, 0.3, 0.01);  // R from the origin = sqrt(0.81 + 0.09)
  load({p});
  Print print;
  build100();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  const double R = std::sqrt(0.81 + 0.09);
  EXPECT_NEAR(std::hypot(g[0].x, g[0].y), R, 1e-14);
  EXPECT_NEAR(std::atan2(g[0].y, g[0].x), 1.0 - 0.48, 1e-14);
  EXPECT_EQ(g[0].z, 0.3);
  EXPECT_EQ(g[0].vz, 0.0);
}

TEST(DiscSectionGhosts, EdgesInTheirOrder) {
  reset();
  section(0.3, 0.2);
  // Near the inner edge and the lower azimuthal edge: one image for each.
  load({polar(0.71, -0.19, 0.0, 0.01)});
  Print print;
  build100();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(std::hypot(g[0].x, g[0].y), 0.69, 1e-14);
  EXPECT_NEAR(std::atan2(g[0].y, g[0].x), -0.19, 1e-14);
  EXPECT_NEAR(std::atan2(g[1].y, g[1].x), -(-0.19 + 0.4), 1e-14);
  EXPECT_EQ(print.lines(), (std::vector<std::string>{" npart, nghost 1 2", " adding      2 inner ghosts"}));
}

TEST(DiscSectionGhosts, NoInnerEdgeWhenTheSectionReachesTheStar) {
  reset();
  section(1.0, 3.1);
  load({polar(0.05, 0.0, 0.0, 0.001)});
  Print print;
  build100();
  EXPECT_EQ(diskbd.rmind, 0.0);
  EXPECT_EQ(ghost.nghost, 0);
  EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 1 0"});
}

// A particle at the star has no direction and gets no image at all; gas
// beyond an edge gets an image inside the section; non-gas gets none.
TEST(DiscSectionGhosts, OriginBeyondAndNonGas) {
  reset();
  section(0.99, 0.5);  // inner edge at 0.01: within reach of the origin
  P origin = polar(0.0, 0.0, 0.0, 0.1);
  P beyond = polar(2.1, 0.0, 0.0, 0.01);  // outside Rout = 1.99
  P solid = polar(1.98, 0.0, 0.0, 0.01);
  solid.kind = 11;
  load({origin, beyond, solid});
  Print print;
  build100();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].ireal, 2);
  EXPECT_DOUBLE_EQ(g[0].x, 2 * 1.99 - 2.1);
  EXPECT_TRUE(std::isfinite(g[0].vx) && std::isfinite(g[0].vy));
  EXPECT_EQ(ghost.hasghost(1), 0);
  EXPECT_EQ(ghost.hasghost(3), 0);
}

TEST(WholeDiscGhosts, OuterEdgeOnly) {
  struct Case {
    double r, h;
    int images;
  } cases[] = {{1.9, 0.1, 1}, {2.05, 0.1, 1}, {1.7, 0.1, 0}, {0.1, 0.1, 0}, {0.0, 1.5, 0}, {4.5, 0.1, 0}};
  for (const auto& c : cases) {
    reset();
    rbnd.rcyl = 2.0;
    xforce.xmass = 2.0;
    load({polar(c.r, 0.7, 0.0, c.h)});
    Print print;
    build102();
    ASSERT_EQ(ghost.nghost, c.images) << c.r;
    EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 1 " + std::to_string(c.images)});
    if (c.images == 0) continue;
    const auto g = ghosts();
    const double rp = 4.0 - c.r, v = 2.0 / std::sqrt(rp);
    EXPECT_NEAR(g[0].x, rp * std::cos(0.7), 1e-14);
    EXPECT_NEAR(g[0].y, rp * std::sin(0.7), 1e-14);
    EXPECT_NEAR(g[0].vx, -v * std::sin(0.7), 1e-14);
    EXPECT_NEAR(g[0].vy, v * std::cos(0.7), 1e-14);
    EXPECT_EQ(g[0].vz, 0.0);
  }
}

}  // namespace
