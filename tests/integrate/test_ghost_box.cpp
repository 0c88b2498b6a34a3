// Mirror images at the walls of a box.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "commons/ghost.h"
#include "commons/part.h"
#include "commons/rbnd.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

void box(double lo, double hi) {
  rbnd.xmin = rbnd.ymin = rbnd.zmin = lo;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = hi;
}

void build() { ghostp1(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }

// Sign of each velocity component of an image relative to the particle's.
struct Image {
  double x, y, z;
  int sx, sy, sz;
};

struct BoxCase {
  const char* name;
  P p;
  std::vector<Image> images;
};

class BoxImages : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxImages, ImagesInTheirFixedOrder) {
  reset();
  box(0.0, 10.0);
  const BoxCase& c = GetParam();
  P p = c.p;
  p.vx = 1.0, p.vy = 2.0, p.vz = 3.0;
  load({p});
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), c.images.size());
  for (std::size_t k = 0; k < g.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(g[k].ireal, 1);
    EXPECT_DOUBLE_EQ(g[k].x, c.images[k].x);
    EXPECT_DOUBLE_EQ(g[k].y, c.images[k].y);
    EXPECT_DOUBLE_EQ(g[k].z, c.images[k].z);
    EXPECT_EQ(g[k].vx, c.images[k].sx * 1.0);
    EXPECT_EQ(g[k].vy, c.images[k].sy * 2.0);
    EXPECT_EQ(g[k].vz, c.images[k].sz * 3.0);
    EXPECT_EQ(g[k].kind, 0);
  }
  expect_copied_fields();
  EXPECT_EQ(ghost.hasghost(1), c.images.empty() ? 0 : 1);
  const auto lines = print.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " npart, nghost 1 " + std::to_string(c.images.size()));
}

P at(double x, double y, double z, double h = 1.0) {
  P p;
  p.x = x, p.y = y, p.z = z, p.h = h;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Ghosts, BoxImages,
    ::testing::Values(
        // 0.5 h from the three low walls: 3 faces, 3 edges, 1 corner.
        BoxCase{"corner", at(0.5, 0.5, 0.5),
                {{-0.5, 0.5, 0.5, -1, 1, 1},
                 {0.5, -0.5, 0.5, 1, -1, 1},
                 {0.5, 0.5, -0.5, 1, 1, -1},
                 {-0.5, -0.5, 0.5, -1, -1, 1},
                 {-0.5, 0.5, -0.5, -1, 1, -1},
                 {0.5, -0.5, -0.5, 1, -1, -1},
                 {-0.5, -0.5, -0.5, -1, -1, -1}}},
        // Near the high walls, in the same order of walls.
        BoxCase{"highcorner", at(9.5, 9.5, 9.5),
                {{10.5, 9.5, 9.5, -1, 1, 1},
                 {9.5, 10.5, 9.5, 1, -1, 1},
                 {9.5, 9.5, 10.5, 1, 1, -1},
                 {10.5, 10.5, 9.5, -1, -1, 1},
                 {10.5, 9.5, 10.5, -1, 1, -1},
                 {9.5, 10.5, 10.5, 1, -1, -1},
                 {10.5, 10.5, 10.5, -1, -1, -1}}},
        // The y-z edges come in the order (y-low, z-low), (y-high, z-low).
        BoxCase{"yzedge", at(5.0, 9.5, 0.5),
                {{5.0, 10.5, 0.5, 1, -1, 1},
                 {5.0, 9.5, -0.5, 1, 1, -1},
                 {5.0, 10.5, -0.5, 1, -1, -1}}},
        // 1.5 h from two walls: 1.5^2 + 1.5^2 > 4, faces only.
        BoxCase{"twofaces", at(1.5, 1.5, 5.0), {{-1.5, 1.5, 5.0, -1, 1, 1}, {1.5, -1.5, 5.0, 1, -1, 1}}},
        // Exactly 0.1 h, exactly 2 h, on the wall and outside: no images.
        BoxCase{"margin", at(0.1, 5.0, 5.0), {}},
        BoxCase{"reach", at(2.0, 5.0, 5.0), {}},
        BoxCase{"onwall", at(0.0, 5.0, 5.0), {}},
        BoxCase{"outside", at(-0.5, 5.0, 5.0), {}},
        // 0.1 h from x-low, 0.5 h from y-low: the y face only, no edge.
        BoxCase{"marginedge", at(0.1, 0.5, 5.0), {{0.1, -0.5, 5.0, 1, -1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxGhosts, ThinBoxGivesBothFacesOfOneAxis) {
  reset();
  rbnd.xmin = 0.0, rbnd.xmax = 3.0;
  rbnd.ymin = rbnd.zmin = -100.0;
  rbnd.ymax = rbnd.zmax = 100.0;
  P p = at(1.2, 0.0, 0.0);
  p.vx = 2.0;
  load({p});
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_DOUBLE_EQ(g[0].x, -1.2);
  EXPECT_DOUBLE_EQ(g[1].x, 4.8);
  EXPECT_EQ(g[0].vx, -2.0);
  EXPECT_EQ(g[1].vx, -2.0);
}

TEST(BoxGhosts, OnlyGasGetsImagesAndRunsFollowSlotOrder) {
  reset();
  box(0.0, 10.0);
  std::vector<P> p(5, at(0.5, 5.0, 5.0));
  p[1].kind = 1;   // point mass
  p[2].kind = 11;  // solid
  p[3].kind = -1;  // removed
  p[4].x = 9.5;
  load(p);
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].ireal, 1);
  EXPECT_EQ(g[1].ireal, 5);
  EXPECT_DOUBLE_EQ(g[1].x, 10.5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(ghost.hasghost(i), (i == 1 || i == 5) ? 1 : 0) << i;
}

TEST(BoxGhosts, EmptyProcessBuildsNothingAndSaysSo) {
  reset();
  box(0.0, 1.0);
  load({});
  Print print;
  build();
  EXPECT_EQ(ghost.nghost, 0);
  EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 0 0"});
}

// A rebuild after the particle moved away from the walls forgets its images.
TEST(BoxGhosts, RebuildClearsOldGhostFlag) {
  reset();
  box(0.0, 10.0);
  load({at(0.5, 5.0, 5.0)});
  Print print;
  build();
  EXPECT_EQ(ghost.hasghost(1), 1);
  part.xyzmh(1, 1) = 5.0;
  build();
  EXPECT_EQ(ghost.nghost, 0);
  EXPECT_EQ(ghost.hasghost(1), 0);
}

// The mirror of the mirror is the particle: every image, reflected back in
// each wall across which it lies outside the box, returns to its particle's
// position and velocity.
TEST(BoxGhosts, ImageOfImageIsTheParticle) {
  reset();
  box(-1.0, 2.0);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> pos(-1.0, 2.0), vel(-1.0, 1.0);
  std::vector<P> p(400);
  for (auto& q : p) {
    q = at(pos(gen), pos(gen), pos(gen), 0.4);
    q.vx = vel(gen), q.vy = vel(gen), q.vz = vel(gen);
  }
  load(p);
  Print print;
  build();
  const double lo[3] = {rbnd.xmin, rbnd.ymin, rbnd.zmin}, hi[3] = {rbnd.xmax, rbnd.ymax, rbnd.zmax};
  ASSERT_GT(ghost.nghost, 100);
  for (const auto& g : ghosts()) {
    double x[3] = {g.x, g.y, g.z}, v[3] = {g.vx, g.vy, g.vz};
    for (int a = 0; a < 3; ++a) {
      if (x[a] < lo[a]) x[a] = 2.0 * lo[a] - x[a], v[a] = -v[a];
      else if (x[a] > hi[a]) x[a] = 2.0 * hi[a] - x[a], v[a] = -v[a];
    }
    const int i = g.ireal;
    EXPECT_NEAR(x[0], part.xyzmh(1, i), 1e-14);
    EXPECT_NEAR(x[1], part.xyzmh(2, i), 1e-14);
    EXPECT_NEAR(x[2], part.xyzmh(3, i), 1e-14);
    EXPECT_EQ(v[0], part.vxyzu(1, i));
    EXPECT_EQ(v[1], part.vxyzu(2, i));
    EXPECT_EQ(v[2], part.vxyzu(3, i));
  }
}

// The cubic-spline kernel (without its 1/(pi h^3) normalisation).
double w(double q) {
  if (q < 1.0) return 1.0 - 1.5 * q * q + 0.75 * q * q * q;
  if (q < 2.0) return 0.25 * (2.0 - q) * (2.0 - q) * (2.0 - q);
  return 0.0;
}

// A reflective wall lets no mass through: at points on a wall the kernel
// sum of m v.n over the particles farther than 0.1 h from it and all their
// images vanishes.
TEST(BoxGhosts, MirrorWallsCarryNoMassFlux) {
  reset();
  box(0.0, 1.0);
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> pos(0.0, 1.0), vel(-1.0, 1.0), hh(0.08, 0.15),
      mm(0.5, 2.0);
  std::vector<P> p(3000);
  for (auto& q : p) {
    q = at(pos(gen), pos(gen), pos(gen), hh(gen));
    q.m = mm(gen);
    q.vx = vel(gen), q.vy = vel(gen), q.vz = vel(gen);
  }
  load(p);
  Print print;
  build();
  const int32_t n = part.npart, ntot = n + ghost.nghost;
  for (int wall = 0; wall < 6; ++wall) {
    const int a = wall / 2;
    const double c = wall % 2 == 0 ? 0.0 : 1.0;
    const int b1 = (a + 1) % 3, b2 = (a + 2) % 3;
    double worst = 0.0, scale = 0.0;
    for (double s1 = 0.05; s1 < 1.0; s1 += 0.1)
      for (double s2 = 0.05; s2 < 1.0; s2 += 0.1) {
        double pt[3];
        pt[a] = c, pt[b1] = s1, pt[b2] = s2;
        double flux = 0.0, mag = 0.0;
        for (int32_t s = 1; s <= ntot; ++s) {
          const int32_t i = s <= n ? s : ghost.ireal(s);
          const double h = part.xyzmh(5, i);
          if (std::abs(part.xyzmh(a + 1, i) - c) <= 0.1 * h) continue;
          const double dx = part.xyzmh(1, s) - pt[0], dy = part.xyzmh(2, s) - pt[1],
                       dz = part.xyzmh(3, s) - pt[2];
          const double t = part.xyzmh(4, s) * part.vxyzu(a + 1, s) *
                           w(std::sqrt(dx * dx + dy * dy + dz * dz) / h) / (h * h * h);
          flux += t;
          mag += std::abs(t);
        }
        worst = std::max(worst, std::abs(flux));
        scale = std::max(scale, mag);
      }
    EXPECT_GT(scale, 1.0) << wall;
    EXPECT_LT(worst, 1e-12 * scale) << wall;
  }
}

}  // namespace
