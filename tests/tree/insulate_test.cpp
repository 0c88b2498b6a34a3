// The tree driver: its modes, the stored results, the overflow words and
// the refusal of an unknown mode.
#include <gtest/gtest.h>

#include "commons/gravi.h"
#include "support/testutil.h"
#include "tree/treefix.h"

namespace {

using namespace treefix;

// Fills the global particle arrays with a sphere of equal masses, lists every particle as current
// and turns particle 7 into the only point mass. Each test then runs insulate in mode 1 before
// mode 2 or 3, because revision and walk need a tree to work on. Results are read back from the
// same globals.
void setup(int n) {
  std::vector<P3> pts = uniform_sphere(n, 1.0, 3);
  place(pts, 1.0 / n, 0.0);
  set_h_from_neighbours(n, 30);
  curlist.nlst = n;
  for (int i = 1; i <= n; ++i) {
    curlist.listcur(i) = i;
    current.iscurrent(i) = 1;
  }
  phase.iphase(7) = 1;  // one point mass
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 7;
  ptmass.iptpart(7) = 1;
  active.nactive = n;
}

TEST(Insulate, WalkStoresTheGravityOfEveryCurrentParticle) {
  const int n = 1500;
  setup(n);
  insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  EXPECT_GT(perform.tperf(48), 0.0);
  neighbor.numoverflow = 5;
  neighbor.numoverflowmax = 2;
  neighbor.ioverflow(3) = 4;
  // The list length equals nactive here, so the count 5 replaces the smaller maximum 2 and the
  // overflow words are cleared.
  insulate(3, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  EXPECT_EQ(neighbor.numoverflowmax, 5);
  EXPECT_EQ(neighbor.numoverflow, 0);
  EXPECT_EQ(neighbor.ioverflow(3), 0);
  EXPECT_GT(perform.tperf(51), 0.0);
  EXPECT_GE(perform.tperf(1), perform.tperf(51));
  for (int i = 1; i <= n; i += 37) {
    double ax, ay, az, pot;
    // Saved first because treef writes nneigh(i) again.
    const int nn = nlim.nneigh(i);
    treef(i, n, n, dum.dumxyzmh, btree.treeacc, 1, ax, ay, az, pot);
    EXPECT_EQ(nlim.nneigh(i), nn);
    EXPECT_EQ(f1.f1vxyzu(1, i), ax);
    EXPECT_EQ(f1.f1vxyzu(3, i), az);
    EXPECT_FLOAT_EQ(ener1.poten(i), static_cast<float>(pot));
  }
  // Column 1 belongs to listpm(1), particle 7, which the stride of 37 above never reaches.
  EXPECT_FLOAT_EQ(gravi.gsink(1, 1), static_cast<float>(f1.f1vxyzu(1, 7)));
  EXPECT_FLOAT_EQ(gravi.gsink(4, 1), ener1.poten(7));
}

TEST(Insulate, SelfGravityOffLeavesOnlyThePointMassesGravity) {
  const int n = 800;
  setup(n);
  typef.iselfgrav = 0;
  insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  curlist.nlst = n - 1;  // one less than nactive: the overflow words stay
  neighbor.numoverflow = 5;
  neighbor.numoverflowmax = 2;
  insulate(3, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  EXPECT_EQ(neighbor.numoverflowmax, 2);
  EXPECT_EQ(neighbor.numoverflow, 5);
  for (int i = 1; i < n; ++i) {
    // Particle 7 still feels gravity, checked after the loop; particle n is off the shortened
    // list.
    if (i == 7) continue;
    ASSERT_EQ(f1.f1vxyzu(1, i), 0.0);
    ASSERT_EQ(ener1.poten(i), 0.0f);
  }
  EXPECT_NE(f1.f1vxyzu(1, 7), 0.0);
  EXPECT_LT(ener1.poten(7), 0.0f);
}

TEST(Insulate, RevisionAndEmptyListAndUnknownMode) {
  const int n = 600;
  setup(n);
  insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  dum.dumxyzmh(1, 10) += 0.01;
  insulate(2, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  EXPECT_GT(perform.tperf(54), 0.0);
  curlist.nlst = 0;
  // A marker: with an empty list the walk must leave the array alone.
  f1.f1vxyzu(1, 1) = 42.0;
  insulate(3, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  EXPECT_EQ(f1.f1vxyzu(1, 1), 42.0);
  insulate(5, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  // Mode 4 ends the process, so it runs in a child; mode 5 above returns.
  auto r = testutil::run_child([] { insulate(4, 0, 600, 600, dum.dumxyzmh, f1.f1vxyzu); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("insul"), std::string::npos) << r.out;
}

TEST(Insulate, RemovedParticleInTheWalkStops) {
  const int n = 100;
  setup(n);
  insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  // Set after the build, so the particle is still in the current list when the walk reaches it.
  phase.iphase(5) = -1;
  auto r = testutil::run_child([] { insulate(3, 0, 100, 100, dum.dumxyzmh, f1.f1vxyzu); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("treef"), std::string::npos) << r.out;
}

}  // namespace
