// Tree walk: neighbour lists against brute force, the completeness of the
// three lists, the neighbour rule's edge cases, point-mass near lists and the
// plain searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/testutil.h"
#include "tree/treefix.h"
#include "tree/walklayout.h"

namespace {

using namespace treefix;

// The lists of one walk of particle i (opening criterion 0.5), through the
// layout or the plain stack walk: neighbours, -1, direct-gravity particles,
// -2, accepted nodes.
std::vector<int> walk_lists(int i, int n, int igrav, bool layout) {
  tree_walk_use_layout = layout;
  treewalk(i, n, n, dum.dumxyzmh, 0.5, igrav);
  std::vector<int> v(neighi.neighlist.data(), neighi.neighlist.data() + nlim.nneigh(i));
  v.push_back(-1);
  v.insert(v.end(), treelists.listga.data(), treelists.listga.data() + treelists.nlistga);
  v.push_back(-2);
  v.insert(v.end(), treelists.listgn.data(), treelists.listgn.data() + treelists.nlistgn);
  tree_walk_use_layout = true;
  return v;
}

// A clustered set of n particles of equal mass with smoothing lengths of
// seven sizes between 0.004 and 0.014, every `every`-th particle current.
void clustered_with_sizes(int n, unsigned seed, int every) {
  place(clustered(n, seed), 1.0 / n, 0.0);
  for (int i = 1; i <= n; ++i) dum.dumxyzmh(5, i) = 0.004 + 0.01 * ((i * 13) % 7) / 7.0;
  for (int i = 1; i <= n; i += every) current.iscurrent(i) = 1;
}

std::vector<P3> set_of(const std::string& kind) {
  if (kind == "random") return random_cube(2000, 7);
  if (kind == "lattice") return lattice(12, 1.0);
  return clustered(3000, 9);
}

class Walk : public ::testing::TestWithParam<std::string> {};

TEST_P(Walk, NeighbourListsEqualBruteForceAndListsCoverTheTree) {
  std::vector<P3> pts = set_of(GetParam());
  const int n = static_cast<int>(pts.size());
  place(pts, 1.0 / n, 0.0);
  if (GetParam() == "lattice") {
    for (int i = 1; i <= n; ++i) dum.dumxyzmh(5, i) = 1.2 + 0.3 * ((i * 7) % 5) / 5.0;
  } else {
    set_h_from_neighbours(n, 40);
  }
  for (int i = 1; i <= n; i += 3) current.iscurrent(i) = 1;
  mtree(n, n, dum.dumxyzmh);
  const double theta = 0.5;
  for (int i = 1; i <= n; ++i) {
    treewalk(i, n, n, dum.dumxyzmh, theta, 1);
    std::vector<int> got(neighi.neighlist.data(), neighi.neighlist.data() + nlim.nneigh(i));
    std::sort(got.begin(), got.end());
    std::vector<int> want = brute_neighbours(i, n);
    ASSERT_EQ(got, want) << "particle " << i;
    // Neighbours, direct-gravity particles and the leaves of accepted nodes
    // cover every other leaf exactly once.
    std::vector<int> all(got);
    for (int k = 1; k <= treelists.nlistga; ++k) all.push_back(treelists.listga(k));
    const double xi = dum.dumxyzmh(1, i), yi = dum.dumxyzmh(2, i), zi = dum.dumxyzmh(3, i), hi = dum.dumxyzmh(5, i);
    for (int k = 1; k <= treelists.nlistgn; ++k) {
      const int nd = treelists.listgn(k);
      leaves_below(nd, all);
      double dx = dum.dumxyzmh(1, nd) - xi, dy = dum.dumxyzmh(2, nd) - yi, dz = dum.dumxyzmh(3, nd) - zi;
      double d2 = dx * dx + dy * dy + dz * dz, r = datums.nodedata(1, nd);
      double reach = 2.0 * std::max(hi, dum.dumxyzmh(5, nd)) + r;
      ASSERT_LE(reach * reach, d2);             // no kernel overlap
      ASSERT_LE(r * r, theta * theta * d2);     // opening criterion
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(static_cast<int>(all.size()), n - 1) << i;
    for (int k = 0; k < n - 1; ++k) ASSERT_EQ(all[k], k + 1 + (k + 1 >= i ? 1 : 0)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, Walk, ::testing::Values("random", "lattice", "clustered"));

TEST(WalkRule, NeighbourRadiusEdgeCases) {
  // i at the origin with h = 1; j at exactly 2: not a neighbour; a current j
  // with a larger h between 2 h_i and 2 h_j is not a neighbour, a
  // non-current one is.
  place({{0, 0, 0}, {2.0, 0, 0}, {0, 2.5, 0}, {0, 0, 30}}, 1.0, 1.0);
  dum.dumxyzmh(5, 3) = 1.5;
  current.iscurrent(3) = 1;
  mtree(4, 4, dum.dumxyzmh);
  treewalk(1, 4, 4, dum.dumxyzmh, 0.5, 1);
  EXPECT_EQ(nlim.nneigh(1), 0);
  std::set<int> ga(treelists.listga.data(), treelists.listga.data() + treelists.nlistga);
  EXPECT_TRUE(ga.count(2));
  EXPECT_TRUE(ga.count(3));
  current.iscurrent(3) = 0;
  treewalk(1, 4, 4, dum.dumxyzmh, 0.5, 1);
  ASSERT_EQ(nlim.nneigh(1), 1);
  EXPECT_EQ(neighi.neighlist(1), 3);
}

TEST(WalkRule, PointMassHasNoNeighboursAndKeepsANearList) {
  std::vector<P3> pts = random_cube(300, 4);
  place(pts, 1.0, 0.1);
  phase.iphase(10) = 1;
  dum.dumxyzmh(5, 10) = 0.3;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 10;
  ptmass.iptpart(10) = 1;
  mtree(300, 300, dum.dumxyzmh);
  typef.iselfgrav = 0;
  double ax, ay, az, pot;
  treef(10, 300, 300, dum.dumxyzmh, 0.5, 0, ax, ay, az, pot);
  EXPECT_EQ(nlim.nneigh(10), 0);
  std::set<int> near(nearmpt.listnearpt.ptr(1, 1), nearmpt.listnearpt.ptr(1, 1) + nearmpt.iptneigh(1));
  std::set<int> want;
  for (int j = 1; j <= 300; ++j) {
    double dx = dum.dumxyzmh(1, j) - dum.dumxyzmh(1, 10), dy = dum.dumxyzmh(2, j) - dum.dumxyzmh(2, 10),
           dz = dum.dumxyzmh(3, j) - dum.dumxyzmh(3, 10);
    if (j != 10 && dx * dx + dy * dy + dz * dz < 0.09) want.insert(j);
  }
  EXPECT_EQ(near, want);
  EXPECT_FALSE(want.empty());
  EXPECT_NE(pot, 0.0);  // a point mass gets gravity with self-gravity off
  // A gas particle never lists the point mass as a neighbour.
  for (int i = 1; i <= 300; ++i) {
    treewalk(i, 300, 300, dum.dumxyzmh, 0.5, 0);
    for (int k = 1; k <= nlim.nneigh(i); ++k) ASSERT_NE(neighi.neighlist(k), 10);
  }
  // With gravity off a gas particle gets none.
  treef(20, 300, 300, dum.dumxyzmh, 0.5, 0, ax, ay, az, pot);
  EXPECT_EQ(ax, 0.0);
  EXPECT_EQ(pot, 0.0);
}

TEST(WalkRule, ImportedParticleWalksFromTheRootAndMatchesOwnSearch) {
  std::vector<P3> pts = random_cube(500, 8);
  place(pts, 1.0, 0.08);
  mtree(500, 500, dum.dumxyzmh);
  const int imp = 501, e = imp + 500 + 2;
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, e) = c <= 3 ? 0.5 : (c == 4 ? 1.0 : 0.1);
  treewalk(imp, 500, 500, dum.dumxyzmh, 0.5, 1);
  std::vector<int> got(neighi.neighlist.data(), neighi.neighlist.data() + nlim.nneigh(imp));
  std::sort(got.begin(), got.end());
  std::vector<int> want;
  for (int j = 1; j <= 500; ++j) {
    double dx = dum.dumxyzmh(1, j) - 0.5, dy = dum.dumxyzmh(2, j) - 0.5, dz = dum.dumxyzmh(3, j) - 0.5;
    if (dx * dx + dy * dy + dz * dz < 4 * 0.1 * 0.1) want.push_back(j);
  }
  EXPECT_EQ(got, want);
  EXPECT_FALSE(want.empty());
}

TEST(PlainSearch, GetneighAppendsAndSkipsItselfAndRemoved) {
  std::vector<P3> pts = random_cube(400, 12);
  place(pts, 1.0, 0.1);
  phase.iphase(3) = -1;
  phase.iphase(4) = 12;  // solids are listed
  phase.iphase(6) = 2;   // point masses are not
  std::vector<int32_t> list(1000, 0);
  int32_t nlist = 1;
  list[0] = 999;
  getneigh(1, 400, 0.2, dum.dumxyzmh, nlist, 1000, list.data());
  EXPECT_EQ(list[0], 999);
  std::vector<int> want;
  for (int j = 2; j <= 400; ++j) {
    if (j == 3 || j == 6) continue;
    double dx = dum.dumxyzmh(1, j) - dum.dumxyzmh(1, 1), dy = dum.dumxyzmh(2, j) - dum.dumxyzmh(2, 1),
           dz = dum.dumxyzmh(3, j) - dum.dumxyzmh(3, 1);
    if (dx * dx + dy * dy + dz * dz < 0.16) want.push_back(j);
  }
  std::vector<int> got(list.begin() + 1, list.begin() + nlist);
  EXPECT_EQ(got, want);
  // The same set from the tree search around the particle's position.
  mtree(400, 400, dum.dumxyzmh);
  std::vector<int32_t> l2(idim);
  int32_t n2 = 0;
  getneighi(1, dum.dumxyzmh(1, 1), dum.dumxyzmh(2, 1), dum.dumxyzmh(3, 1), 0.4, n2, l2.data(), dum.dumxyzmh);
  std::vector<int> got2(l2.begin(), l2.begin() + n2);
  std::sort(got2.begin(), got2.end());
  EXPECT_EQ(got2, want);
}

TEST(PlainSearch, GetneighOverflowStops) {
  std::vector<P3> pts = random_cube(100, 1);
  place(pts, 1.0, 0.1);
  auto r = treefix::run_child([] {
    std::vector<int32_t> list(10);
    int32_t nlist = 0;
    getneigh(1, 100, 10.0, dum.dumxyzmh, nlist, 10, list.data());
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - getneigh list overflow"), std::string::npos) << r.out;
}

TEST(WalkLimits, DeepTreeStopsWithTheStackMessage) {
  // A hand-made chain tree: node N+k joins leaf k+1 (first daughter) and the
  // node below it (examined first), so a walk that opens every node needs one
  // stack entry per level.  Clustered collapse can make trees this deep.
  const int N = 300;
  std::vector<P3> pts(N, P3{0, 0, 0});
  place(pts, 1.0, 1.0);
  parms.ntreepart = N;
  auto join = [](int n, int d, int s) {
    datums.nodelink(2, n) = d;
    datums.nodelink(1, d) = s;
    datums.nodelink(1, s) = d;
    datums.nodelink(3, d) = datums.nodelink(3, s) = n;
    datums.nodelink(1, n) = 0;
    datums.nodedata(1, n) = 1.0f;
    dum.dumxyzmh(5, n) = 1.0;
  };
  join(N + 1, 1, 2);
  for (int k = 2; k <= N - 1; ++k) join(N + k, k + 1, N + k - 1);
  parms.itreeroot = 2 * N - 1;
  datums.nodelink(3, parms.itreeroot) = 0;
  parms.ntreelevel = N - 1;  // one node per level
  for (int k = 1; k <= N; ++k) datums.levelstart(k) = N + k;
  // Both the laid-out walk and the plain stack walk keep the limit.
  for (bool layout : {true, false}) {
    walk_layout_build(dum.dumxyzmh.data());
    tree_walk_use_layout = layout;
    auto r = treefix::run_child([] {
      double ax, ay, az, pot;
      treef(300, 300, 300, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
      std::_Exit(0);
    });
    EXPECT_NE(r.status, 0) << layout;
    EXPECT_NE(r.out.find("ERROR: stack too small in treef!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 200"), std::string::npos) << r.out;
    // A shallow walk of the same tree is fine: the leaf at the bottom.
    auto r2 = treefix::run_child([] {
      double ax, ay, az, pot;
      treef(1, 300, 300, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
      std::_Exit(nlim.nneigh(1) == 299 ? 0 : 3);
    });
    EXPECT_EQ(r2.status, 0) << r2.out;
  }
  tree_walk_use_layout = true;
}

TEST(WalkLayoutOrder, LaidOutWalkGivesTheStackWalksListsInOrder) {
  // Same lists in the same order, after a build and after both revision
  // paths, for own and imported particles.
  const int n = 20000;
  clustered_with_sizes(n, 77, 5);
  const int imp = n + 1, e = imp + n + 2;
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, e) = c <= 3 ? 0.45 : (c == 4 ? 1.0 / n : 0.01);
  auto lists = [&](int i, bool layout) { return walk_lists(i, n, 1, layout); };
  auto compare = [&](const char* when) {
    for (int i = 1; i <= n; i += 97) ASSERT_EQ(lists(i, true), lists(i, false)) << when << " particle " << i;
    ASSERT_EQ(lists(imp, true), lists(imp, false)) << when << " imported";
  };
  mtree(n, n, dum.dumxyzmh);
  compare("build");
  curlist.nlst = 2;
  curlist.listcur(1) = 10;
  curlist.listcur(2) = 20;
  dum.dumxyzmh(1, 10) += 0.2;
  dum.dumxyzmh(2, 20) -= 0.2;
  revtree(n, n, dum.dumxyzmh);
  compare("partial revision");
  curlist.nlst = n;
  for (int i = 1; i <= n; ++i) {
    curlist.listcur(i) = i;
    dum.dumxyzmh(3, i) += 0.001 * ((i * 7) % 11);
  }
  revtree(n, n, dum.dumxyzmh);
  compare("full revision");
}

TEST(WalkLayoutOrder, WalksWithTheLeavesInTheLayoutGiveTheStackWalksResults) {
  // While the layout holds the leaves (a derivative evaluation), the walks
  // of gas particles take loops of their own: the listing walks with and
  // without gravity, the gravity walk that sums as it goes, and the search
  // at a margin that also gives the neighbours' places in the leaf array.
  // Each must give the plain stack walk's lists and sums bit for bit.
  const int n = 8000;
  clustered_with_sizes(n, 78, 3);
  mtree(n, n, dum.dumxyzmh);
  auto lists = [&](int i, int igrav, bool layout) { return walk_lists(i, n, igrav, layout); };
  auto gravity = [&](int i, bool layout) {
    tree_walk_use_layout = layout;
    std::vector<double> g(4);
    treef(i, n, n, dum.dumxyzmh, 0.5, 1, g[0], g[1], g[2], g[3]);
    tree_walk_use_layout = true;
    return g;
  };
  walk_layout_leaves(dum.dumxyzmh.data());
  ASSERT_TRUE(walk_layout().leaves);
  std::vector<int32_t> leafout(n + 2);
  for (int i = 1; i <= n; i += 41) {
    ASSERT_EQ(lists(i, 1, true), lists(i, 1, false)) << "particle " << i;
    ASSERT_EQ(lists(i, 0, true), lists(i, 0, false)) << "particle " << i;
    ASSERT_EQ(gravity(i, true), gravity(i, false)) << "particle " << i;
    // The search at 1.2 h: the stack walk's neighbours, and their places in
    // the leaf array hold their slots and coordinates.
    treewalk_h = 1.2 * dum.dumxyzmh(5, i);
    const std::vector<int> plain = lists(i, 0, false);
    tree_walk_use_layout = true;
    treewalk_leafout = leafout.data();
    treewalk(i, n, n, dum.dumxyzmh, 0.5, 0);
    treewalk_leafout = nullptr;
    treewalk_h = 0.0;
    ASSERT_TRUE(treewalk_leafout_done);
    const int nn = nlim.nneigh(i);
    ASSERT_EQ(std::vector<int>(plain.begin(), plain.begin() + nn),
              std::vector<int>(neighi.neighlist.data(), neighi.neighlist.data() + nn)) << "particle " << i;
    ASSERT_EQ(plain[nn], -1) << "particle " << i;
    for (int k = 1; k <= nn; ++k) {
      const int j = neighi.neighlist(k);
      const WalkLeaf& l = walk_layout().lf[leafout[k]];
      ASSERT_EQ(l.idx, j);
      ASSERT_EQ(l.x, dum.dumxyzmh(1, j));
      ASSERT_EQ(l.y, dum.dumxyzmh(2, j));
      ASSERT_EQ(l.z, dum.dumxyzmh(3, j));
      ASSERT_EQ(l.m, dum.dumxyzmh(4, j));
    }
  }
  walk_layout_leaves_done();
}

}  // namespace
