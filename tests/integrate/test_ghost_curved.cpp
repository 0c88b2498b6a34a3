// Mirror images in the walls of a cylinder and a sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/crpart.h"
#include "commons/diskbd.h"
#include "commons/ghost.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/rbnd.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

// The default ends at -10 and 10 are far beyond the reach of particles near z = 0, so those tests
// see the curved walls alone. An rmind of 0 leaves out the inner wall.
void cylinder(double rcyl, double rmind, double zmin = -10.0, double zmax = 10.0) {
  rbnd.rcyl = rcyl;
  diskbd.rmind = rmind;
  rbnd.zmin = zmin;
  rbnd.zmax = zmax;
}
void build2() { ghostp2(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }
void build3() { ghostp3(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }

// With the support radius 2 set by reset(), the default h gives a reach of 0.2.
P at(double x, double y, double z, double h = 0.1) {
  P p;
  p.x = x, p.y = y, p.z = z, p.h = h;
  return p;
}

struct CylCase {
  const char* name;
  double rcyl, rmind;
  P p;
  // Expected number of images in total, and how many of them the print reports as inner ghosts;
  // with inner at 0 that second line must be absent.
  int images, inner;
};

class CylinderCount : public ::testing::TestWithParam<CylCase> {};

TEST_P(CylinderCount, ImagesAndInnerLine) {
  const CylCase& c = GetParam();
  reset();
  cylinder(c.rcyl, c.rmind);
  load({c.p});
  // Has to exist before the builder runs, because its constructor points iuprint at the captured
  // file.
  Print print;
  build2();
  EXPECT_EQ(ghost.nghost, c.images);
  EXPECT_EQ(ghost.hasghost(1), c.images > 0 ? 1 : 0);
  std::vector<std::string> want{" npart, nghost 1 " + std::to_string(c.images)};
  if (c.inner > 0) want.push_back(" adding      " + std::to_string(c.inner) + " inner ghosts");
  EXPECT_EQ(print.lines(), want);
}

// A wall counts when it is within 2 h = 0.2. For outerwall 0.9 + 0.2 passes 1.0, while far reaches
// only 0.7. For innerwall 0.6 - 0.2 = 0.4 passes rmind = 0.5, but 0.8 stays short of the outer
// wall. The wallandend particle gets one image from the wall and one from the end, with no third
// image for the corner.
INSTANTIATE_TEST_SUITE_P(
    Ghosts, CylinderCount,
    ::testing::Values(
        CylCase{"outerwall", 1.0, 0.0, at(0.0, 0.9, 0.0), 1, 0},
        CylCase{"nearwall", 1.0, 0.0, at(0.0, 0.99995, 0.0), 0, 0},  // within 0.001 h
        CylCase{"onwall", 1.0, 0.0, at(1.0, 0.0, 0.0), 0, 0},
        CylCase{"outside", 1.0, 0.0, at(1.1, 0.0, 0.0), 0, 0},
        CylCase{"far", 1.0, 0.0, at(0.5, 0.0, 0.0), 0, 0},
        CylCase{"narrowcentre", 0.15, 0.0, at(0.01, 0.0, 0.0), 1, 0},  // rcyl < 2 h
        CylCase{"narrowoutside", 0.15, 0.0, at(0.3, 0.0, 0.0), 1, 0},
        CylCase{"narrowaxis", 0.15, 0.0, at(0.0, 0.0, 0.0), 0, 0},  // no radial direction
        CylCase{"innerwall", 1.0, 0.5, at(0.6, 0.0, 0.0), 1, 1},
        CylCase{"innersmall", 1.0, 0.2, at(0.3, 0.0, 0.0), 0, 0},  // rmind <= 2 h
        CylCase{"lowend", 1.0, 0.0, at(0.0, 0.0, -9.9), 1, 0},
        CylCase{"wallandend", 1.0, 0.0, at(0.95, 0.0, 9.95), 2, 0},
        CylCase{"farfromend", 1.0, 0.0, at(0.0, 0.0, 9.7), 0, 0},
        CylCase{"solid", 1.0, 0.5, [] {
                  // Same place as innerwall, so the missing image is due to the kind alone.
                  P p = at(0.6, 0.0, 0.0);
                  p.kind = 11;
                  return p;
                }(), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CylinderGhosts, WallImageReversesRadialKeepsAzimuthal) {
  reset();
  cylinder(1.0, 0.0);
  // Here x = 0, so an azimuth taken from the plain quotient y / x would fail.
  P out = at(0.0, 0.9, 0.0);
  out.vy = 0.7;  // at 90 degrees, moving radially outward
  out.vz = 0.2;
  P circ = at(0.9 * std::cos(0.3), 0.9 * std::sin(0.3), 0.0);
  circ.vx = -0.5 * std::sin(0.3), circ.vy = 0.5 * std::cos(0.3);  // circular motion
  load({out, circ});
  Print print;
  build2();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].x, 0.0, 1e-15);
  // The image radius is 2 * rcyl - r = 2 - 0.9 = 1.1.
  EXPECT_DOUBLE_EQ(g[0].y, 1.1);
  EXPECT_NEAR(g[0].vx, 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(g[0].vy, -0.7);
  EXPECT_EQ(g[0].vz, 0.2);
  EXPECT_DOUBLE_EQ(std::hypot(g[1].x, g[1].y), 1.1);
  // The motion of circ is purely azimuthal, so its image must carry the same velocity although it
  // sits at a larger radius.
  EXPECT_NEAR(g[1].vx, circ.vx, 1e-15);
  EXPECT_NEAR(g[1].vy, circ.vy, 1e-15);
  expect_copied_fields();
}

// In a cylinder narrower than the kernel every particle has an image; the
// image of that image, built the same way, is the particle again.
TEST(CylinderGhosts, ImageOfImageIsTheParticle) {
  reset();
  cylinder(0.15, 0.0);
  std::vector<P> p;
  for (int k = 0; k < 20; ++k) {
    // y stays between 0.01 and 0.11, so the radius is never 0, where there would be no image, and
    // is at most about 0.121, inside the wall at 0.15. The images then lie between about 0.179 and
    // 0.29, still close enough to be mirrored back.
    P q = at(0.05 * std::cos(k), 0.01 + 0.1 * std::sin(0.3 * k) * std::sin(0.3 * k), 0.0);
    q.vx = std::sin(2.0 * k), q.vy = std::cos(3.0 * k), q.vz = 0.1 * k;
    p.push_back(q);
  }
  load(p);
  Print print;
  build2();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), p.size());
  std::vector<P> images;
  for (const auto& gi : g) {
    P q = at(gi.x, gi.y, gi.z);
    q.vx = gi.vx, q.vy = gi.vy, q.vz = gi.vz;
    images.push_back(q);
  }
  // Makes the images the real particles in slots 1..n. The copies in g and images are independent
  // of the blocks that this overwrites.
  load(images);
  build2();
  const auto gg = ghosts();
  ASSERT_EQ(gg.size(), p.size());
  // Comparing by index relies on one ghost per particle, stored in particle order, in both passes.
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_NEAR(gg[k].x, p[k].x, 1e-14);
    EXPECT_NEAR(gg[k].y, p[k].y, 1e-14);
    EXPECT_NEAR(gg[k].vx, p[k].vx, 1e-14);
    EXPECT_NEAR(gg[k].vy, p[k].vy, 1e-14);
    EXPECT_EQ(gg[k].vz, p[k].vz);
  }
}

TEST(CylinderGhosts, EndImagesMirrorInZ) {
  reset();
  // The lower end at z = 0 mirrors 0.05 to -0.05. The upper end is 0.95 away and the particle's
  // radius is about 0.32, so nothing else adds an image.
  cylinder(1.0, 0.0, 0.0, 1.0);
  P p = at(0.3, 0.1, 0.05);
  p.vz = -0.4, p.vx = 0.2;
  load({p});
  Print print;
  build2();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0].z, -0.05);
  EXPECT_EQ(g[0].vz, 0.4);
  EXPECT_EQ(g[0].vx, 0.2);
  EXPECT_EQ(g[0].x, 0.3);
}

TEST(SphereGhosts, RadialMotionReversedTangentialKept) {
  reset();
  rbnd.rmax = 1.0;
  P p = at(0.9 / std::sqrt(3.0), 0.9 / std::sqrt(3.0), 0.9 / std::sqrt(3.0));
  // n is the radial unit vector at the particle and t a unit vector perpendicular to it, so the
  // velocity has a radial part of 0.6 and a tangential part of 0.3.
  const double n[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
  const double t[3] = {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0.0};
  p.vx = 0.6 * n[0] + 0.3 * t[0], p.vy = 0.6 * n[1] + 0.3 * t[1], p.vz = 0.6 * n[2] + 0.3 * t[2];
  load({p});
  Print print;
  build3();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_NEAR(std::sqrt(g[0].x * g[0].x + g[0].y * g[0].y + g[0].z * g[0].z), 1.1, 1e-14);
  // The midpoint of particle and image lies on the sphere along n.
  EXPECT_NEAR((g[0].x + p.x) / 2, n[0], 1e-14);
  // Projecting the image's velocity back on n and t separates the part that must change sign from
  // the part that must not.
  const double vn = g[0].vx * n[0] + g[0].vy * n[1] + g[0].vz * n[2];
  const double vt = g[0].vx * t[0] + g[0].vy * t[1] + g[0].vz * t[2];
  EXPECT_NEAR(vn, -0.6, 1e-14);
  EXPECT_NEAR(vt, 0.3, 1e-14);
  expect_copied_fields();
  EXPECT_EQ(print.lines(), std::vector<std::string>{" nghost  1"});
}

TEST(SphereGhosts, ShellCountAndMargins) {
  reset();
  rbnd.rmax = 1.0;
  crpart.Rshell = 0.5;
  std::vector<P> p{at(0.6, 0.0, 0.0),          // in the shell, too far from the wall
                   at(0.0, 0.0, 0.95),         // shell and image
                   at(0.0, 0.99995, 0.0),      // within 0.001 h of the wall: shell only
                   at(1.2, 0.0, 0.0),          // outside: shell only
                   at(0.2, 0.0, 0.0),          // inside the shell radius
                   at(0.0, 0.7, 0.0)};         // a point mass never counts
  // At radius 0.7 it lies beyond Rshell = 0.5, so only its kind keeps it out of ninshell.
  p[5].kind = 3;
  load(p);
  Print print;
  build3();
  // Particles 1 to 4 count, including the one outside the sphere: the shell has no outer limit at
  // rmax.
  EXPECT_EQ(crpart.ninshell, 4);
  EXPECT_EQ(ghost.nghost, 1);
  EXPECT_EQ(ghost.ireal(part.npart + 1), 2);
  EXPECT_EQ(ghost.hasghost(1), 0);
  EXPECT_EQ(ghost.hasghost(2), 1);
}

TEST(SphereGhosts, OnlyTheRootPrints) {
  reset();
  rbnd.rmax = 1.0;
  // Must come after reset(), which sets rank 0. The ghost is still built on this rank; only the
  // printed line is left out.
  mpi.iproc = 1;
  load({at(0.95, 0.0, 0.0)});
  Print print;
  build3();
  EXPECT_EQ(ghost.nghost, 1);
  EXPECT_TRUE(print.lines().empty());
}

}  // namespace
