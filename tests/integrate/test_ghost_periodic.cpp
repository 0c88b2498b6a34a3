// Periodic images in a periodic box, and particles crossing its faces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/curlist.h"
#include "commons/ghost.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

void unit_box() {
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
}

void build() { ghostp11(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr); }

P at(double x, double y, double z, double h) {
  P p;
  p.x = x, p.y = y, p.z = z, p.h = h;
  p.vx = 0.3, p.vy = -0.2, p.vz = 0.1;
  return p;
}

TEST(PeriodicGhosts, ImageBeyondTheOppositeFaceKeepsVelocityAndKind) {
  reset();
  unit_box();
  P p = at(-0.49, 0.0, 0.0, 0.01);  // reach 4.2 h = 0.042 > 0.01
  p.kind = 12;
  load({p});
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0].x, -0.49 + 1.0);
  EXPECT_EQ(g[0].y, 0.0);
  EXPECT_EQ(g[0].vx, 0.3);
  EXPECT_EQ(g[0].vy, -0.2);
  EXPECT_EQ(g[0].vz, 0.1);
  EXPECT_EQ(g[0].kind, 12);
  expect_copied_fields();
  EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 1 1"});
}

TEST(PeriodicGhosts, SevenImagesNearACornerInTheBoxOrder) {
  reset();
  unit_box();
  load({at(-0.45, -0.45, -0.45, 0.05)});
  Print print;
  build();
  const auto g = ghosts();
  const double s = 0.55;  // -0.45 shifted by the box length
  const double want[7][3] = {{s, -0.45, -0.45}, {-0.45, s, -0.45}, {-0.45, -0.45, s}, {s, s, -0.45},
                             {s, -0.45, s},     {-0.45, s, s},     {s, s, s}};
  ASSERT_EQ(g.size(), 7u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_DOUBLE_EQ(g[k].x, want[k][0]) << k;
    EXPECT_DOUBLE_EQ(g[k].y, want[k][1]) << k;
    EXPECT_DOUBLE_EQ(g[k].z, want[k][2]) << k;
  }
}

// The reach is 4.2 times the largest smoothing length of any slot; a face
// itself (q = 0) and the end of the reach (q = 2) are outside the zone.
TEST(PeriodicGhosts, ReachFromTheLargestSmoothingLength) {
  struct Case {
    double x, hbig;
    int kindbig;
    int images;
  } cases[] = {
      {-0.45, 0.0, 1, 0},    // reach 0.042: too far
      {-0.45, 0.02, 1, 1},   // a point mass with h = 0.02 widens the zone to 0.084
      {-0.45, 0.02, -1, 1},  // so does a removed slot
      {-0.5, 0.02, 0, 0},    // on the face
      {-0.6, 0.02, 0, 0},    // outside
  };
  for (const auto& c : cases) {
    reset();
    unit_box();
    P big = at(0.0, 0.0, 0.0, c.hbig);
    big.kind = c.kindbig;
    load({at(c.x, 0.0, 0.0, 0.01), big});
    Print print;
    build();
    EXPECT_EQ(ghost.nghost, c.images) << c.x << " " << c.hbig;
    EXPECT_EQ(ghost.hasghost(2), 0);
  }
  // q exactly 2: the distance equals the reach 4.2 h.
  reset();
  rbnd.xmin = 0.0, rbnd.xmax = 100.0;
  rbnd.ymin = rbnd.zmin = -100.0, rbnd.ymax = rbnd.zmax = 100.0;
  load({at(4.2, 0.0, 0.0, 1.0)});
  Print print;
  build();
  EXPECT_EQ(ghost.nghost, 0);
}

TEST(PeriodicGhosts, PointMassesHaveNoImagesSolidsAndRemovedSlotsDo) {
  reset();
  unit_box();
  std::vector<P> p;
  for (int kind : {0, 1, 9, 10, 11, -1}) {
    P q = at(0.49, 0.0, 0.0, 0.01);
    q.kind = kind;
    p.push_back(q);
  }
  load(p);
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].ireal, 1);
  EXPECT_EQ(g[1].ireal, 5);
  EXPECT_EQ(g[2].ireal, 6);
  EXPECT_EQ(g[1].kind, 11);
  EXPECT_EQ(g[2].kind, -1);
  EXPECT_DOUBLE_EQ(g[0].x, 0.49 - 1.0);
}

TEST(PeriodicGhosts, ShortBoxGivesImagesOnBothSides) {
  reset();
  rbnd.xmin = 0.0, rbnd.xmax = 0.1;
  rbnd.ymin = rbnd.zmin = -10.0, rbnd.ymax = rbnd.zmax = 10.0;
  load({at(0.05, 0.0, 0.0, 0.02)});
  Print print;
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_DOUBLE_EQ(g[0].x, 0.15);
  EXPECT_DOUBLE_EQ(g[1].x, -0.05);
}

TEST(PeriodicGhosts, EmptyProcess) {
  reset();
  unit_box();
  load({});
  Print print;
  build();
  EXPECT_EQ(ghost.nghost, 0);
  EXPECT_EQ(print.lines(), std::vector<std::string>{" npart, nghost 0 0"});
}

// Every periodic image is its particle translated by a whole number of box
// lengths along each axis, with the particle's velocity.
TEST(PeriodicGhosts, ImagesAreExactTranslations) {
  reset();
  rbnd.xmin = -1.0, rbnd.xmax = 2.0, rbnd.ymin = 0.0, rbnd.ymax = 1.0, rbnd.zmin = -3.0,
  rbnd.zmax = -1.5;
  std::vector<P> p;
  for (int i = 0; i < 300; ++i) {
    const double f = i / 300.0;
    p.push_back(at(-1.0 + 3.0 * f, std::fmod(7.3 * f, 1.0), -3.0 + 1.5 * std::fmod(13.1 * f, 1.0), 0.05));
  }
  load(p);
  Print print;
  build();
  ASSERT_GT(ghost.nghost, 50);
  const double len[3] = {3.0, 1.0, 1.5};
  for (const auto& g : ghosts()) {
    const double d[3] = {g.x - part.xyzmh(1, g.ireal), g.y - part.xyzmh(2, g.ireal),
                         g.z - part.xyzmh(3, g.ireal)};
    for (int a = 0; a < 3; ++a) {
      const double k = d[a] / len[a];
      EXPECT_TRUE(std::abs(k) < 1e-12 || std::abs(std::abs(k) - 1.0) < 1e-12) << a << " " << k;
    }
    EXPECT_EQ(g.vx, part.vxyzu(1, g.ireal));
  }
}

// A particle that crossed a face is wrapped back by the box length with its
// velocity unchanged, and the next pass puts its images where the wrapped
// particle's neighbours across the seam look for it.
TEST(PeriodicGhosts, CrossingParticleWrapsAndItsImagesFollow) {
  reset();
  unit_box();
  typef.ibound = 11;
  load({at(0.503, 0.1, -0.2, 0.01), at(0.0, 0.0, 0.0, 0.01)});
  Print print;
  int32_t imoved = -1;
  curlist.listcur(1) = 1;
  curlist.listcur(2) = 2;
  boundry(part.npart, curlist.listcur, 2, part.xyzmh, part.vxyzu, imoved);
  EXPECT_EQ(imoved, 1);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, 1), 0.503 - 1.0);
  EXPECT_EQ(part.xyzmh(2, 1), 0.1);
  EXPECT_EQ(part.vxyzu(1, 1), 0.3);
  EXPECT_EQ(part.vxyzu(2, 1), -0.2);
  build();
  const auto g = ghosts();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].ireal, 1);
  EXPECT_NEAR(g[0].x, 0.503, 1e-15);
  EXPECT_EQ(g[0].vx, 0.3);
}

}  // namespace
