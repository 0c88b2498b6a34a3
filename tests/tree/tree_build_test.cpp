// Tree build and revision: structural invariants and the node quantities
// recomputed from the particles, on random, lattice and clustered sets; the
// small and degenerate trees.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "commons/sort.h"
#include "commons/unique.h"
#include "support/testutil.h"
#include "tree/treefix.h"
#include "tree/walklayout.h"

namespace {

using namespace treefix;

// Checks every invariant of the tree over slots 1..ntot.
void check_tree(int ntot, int npart) {
  const int root = parms.itreeroot;
  ASSERT_EQ(parms.ntreepart, ntot);
  // Every live slot is a leaf reached exactly once from the root.
  std::vector<int> leaves;
  leaves_below(root, leaves);
  std::multiset<int> seen(leaves.begin(), leaves.end());
  int nlive = 0;
  for (int i = 1; i <= ntot; ++i) {
    if (phase.iphase(i) >= 0) {
      ++nlive;
      ASSERT_EQ(seen.count(i), 1u) << "slot " << i;
    } else {
      ASSERT_EQ(seen.count(i), 0u) << "removed slot " << i;
    }
  }
  ASSERT_EQ(static_cast<int>(leaves.size()), nlive);
  ASSERT_EQ(parms.nlisttree, nlive);
  EXPECT_EQ(root - ntot, nlive - 1);  // n - 1 nodes
  EXPECT_EQ(datums.nodelink(3, root), 0);
  EXPECT_EQ(datums.nodelink(1, root), 0);
  for (int L = 1; L <= parms.ntreelevel; ++L)
    for (int n = datums.levelstart(L); n < datums.levelstart(L + 1); ++n) EXPECT_EQ(datums.nodelevel(n), L);
  EXPECT_EQ(datums.levelstart(parms.ntreelevel + 1), root + 1);
  for (int n = ntot + 1; n <= root; ++n) {
    const int d = datums.nodelink(2, n), s = datums.nodelink(1, d);
    ASSERT_GT(d, 0);
    ASSERT_GT(s, 0);
    ASSERT_EQ(datums.nodelink(1, s), d);
    ASSERT_EQ(datums.nodelink(3, d), n);
    ASSERT_EQ(datums.nodelink(3, s), n);
    ASSERT_LT(d, n);
    ASSERT_LT(s, n);
    // Node quantities from its particles.
    std::vector<int> lv;
    leaves_below(n, lv);
    double M = 0, cx = 0, cy = 0, cz = 0, hmax = 0;
    for (int j : lv) {
      double m = dum.dumxyzmh(4, j) * datums.imassintree(j);
      M += m;
      cx += m * dum.dumxyzmh(1, j);
      cy += m * dum.dumxyzmh(2, j);
      cz += m * dum.dumxyzmh(3, j);
      hmax = std::max(hmax, dum.dumxyzmh(5, j));
    }
    ASSERT_NEAR(dum.dumxyzmh(4, n), M, 1e-12 * (1 + M));
    EXPECT_EQ(dum.dumxyzmh(5, n), hmax);
    const double X = dum.dumxyzmh(1, n), Y = dum.dumxyzmh(2, n), Z = dum.dumxyzmh(3, n);
    if (M > 0) {
      EXPECT_NEAR(X, cx / M, 1e-10);
      EXPECT_NEAR(Y, cy / M, 1e-10);
      EXPECT_NEAR(Z, cz / M, 1e-10);
    }
    double S[6] = {0, 0, 0, 0, 0, 0}, rmax = 0;
    for (int j : lv) {
      double m = dum.dumxyzmh(4, j) * datums.imassintree(j);
      double dx = dum.dumxyzmh(1, j) - X, dy = dum.dumxyzmh(2, j) - Y, dz = dum.dumxyzmh(3, j) - Z;
      S[0] += m * dx * dx;
      S[1] += m * dy * dy;
      S[2] += m * dz * dz;
      S[3] += m * dx * dy;
      S[4] += m * dy * dz;
      S[5] += m * dx * dz;
      rmax = std::max(rmax, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    const double r = datums.nodedata(1, n);
    EXPECT_LE(rmax, r * (1 + 1e-6) + 1e-12) << "radius of node " << n;
    const double Sn = S[0] + S[1] + S[2];
    for (int a = 0; a < 6; ++a) EXPECT_NEAR(datums.nodedata(2 + a, n), S[a], 1e-5 * Sn + 1e-30) << n << " " << a;
  }
}

std::vector<P3> set_of(const std::string& kind) {
  if (kind == "random") return random_cube(2000, 11);
  if (kind == "lattice") return lattice(12, 0.1);
  return clustered(3000, 5);
}

class TreeBuild : public ::testing::TestWithParam<std::string> {};

TEST_P(TreeBuild, InvariantsAfterBuild) {
  std::vector<P3> pts = set_of(GetParam());
  place(pts, 1.0 / pts.size(), 0.02);
  const int n = static_cast<int>(pts.size());
  // A few removed slots, point masses and ghosts (slots above npart).
  phase.iphase(5) = -1;
  phase.iphase(17) = 1;
  phase.iphase(18) = 11;
  part.npart = n - 40;
  mtree(n, part.npart, dum.dumxyzmh);
  EXPECT_EQ(datums.imassintree(17), 0);
  EXPECT_EQ(datums.imassintree(18), 1);
  EXPECT_EQ(datums.imassintree(n), 0);
  check_tree(n, part.npart);
}

TEST_P(TreeBuild, InvariantsAfterFullRevision) {
  std::vector<P3> pts = set_of(GetParam());
  place(pts, 1.0 / pts.size(), 0.02);
  const int n = static_cast<int>(pts.size());
  mtree(n, n, dum.dumxyzmh);
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-0.01, 0.01);
  curlist.nlst = 0;
  for (int i = 1; i <= n; i += 2) {
    for (int a = 1; a <= 3; ++a) dum.dumxyzmh(a, i) += u(g);
    dum.dumxyzmh(5, i) *= 1.1;
    curlist.listcur(++curlist.nlst) = i;
  }
  phase.iphase(7) = -1;  // removed since the build: its mass leaves the tree
  revtree(n, n, dum.dumxyzmh);
  EXPECT_EQ(datums.imassintree(7), 0);
  // Topology unchanged, so the build's checks hold with slot 7 still a leaf.
  phase.iphase(7) = 0;
  check_tree(n, n);
}

INSTANTIATE_TEST_SUITE_P(Sets, TreeBuild, ::testing::Values("random", "lattice", "clustered"));

TEST(TreeRevision, PartialPathClimbsFromMovedAndAccretedParticles) {
  std::vector<P3> pts = random_cube(20000, 21);
  place(pts, 1.0 / pts.size(), 0.01);
  const int n = 20000;
  mtree(n, n, dum.dumxyzmh);
  // Two moved particles (nlst = 2 <= 20000/10000 takes the partial path) and
  // one accreted one.
  curlist.nlst = 2;
  curlist.listcur(1) = 100;
  curlist.listcur(2) = 101;
  dum.dumxyzmh(1, 100) += 0.05;
  dum.dumxyzmh(2, 101) -= 0.03;
  phase.iphase(555) = -1;
  acclist.nlstacc = 1;
  acclist.listacc(1) = 555;
  double m0 = dum.dumxyzmh(4, parms.itreeroot);
  revtree(n, n, dum.dumxyzmh);
  EXPECT_GT(perform.tperf(56), 0.0);
  EXPECT_NEAR(dum.dumxyzmh(4, parms.itreeroot), m0 - 1.0 / n, 1e-12);
  for (int k = n + 1; k <= parms.itreeroot; ++k) ASSERT_EQ(datums.nodemoved(k), 0);
  phase.iphase(555) = 0;
  // Slot 555 counts 0 now; the checks use imassintree, so they hold.
  check_tree(n, n);
}

TEST(TreeRevision, NothingToDoLeavesTheTree) {
  std::vector<P3> pts = random_cube(500, 2);
  place(pts, 1.0, 0.05);
  mtree(500, 500, dum.dumxyzmh);
  float r0 = datums.nodedata(1, parms.itreeroot);
  dum.dumxyzmh(1, 3) += 1.0;  // moved, but not listed
  curlist.nlst = 0;
  acclist.nlstacc = 0;
  revtree(500, 500, dum.dumxyzmh);
  EXPECT_EQ(datums.nodedata(1, parms.itreeroot), r0);
  EXPECT_EQ(perform.tperf(55) + perform.tperf(56) + perform.tperf(58) + perform.tperf(59), 0.0);
}

TEST(TreeBuildEdge, EmptyProcessGivesEmptyTreeAndEmptyWalks) {
  reset(3);
  for (int i = 1; i <= 3; ++i) phase.iphase(i) = -1;
  mtree(3, 3, dum.dumxyzmh);
  EXPECT_EQ(parms.itreeroot, 0);
  EXPECT_EQ(parms.nlisttree, 0);
  double ax = 1, ay = 1, az = 1, pot = 1;
  // An imported particle walks an empty tree.
  dum.dumxyzmh(5, 4 + 3 + 2) = 1.0;
  treef(4, 3, 3, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
  EXPECT_EQ(ax, 0.0);
  EXPECT_EQ(pot, 0.0);
  EXPECT_EQ(nlim.nneigh(4), 0);
  // An imported point mass walking the empty tree has an empty near list,
  // not the one its slot held from an earlier walk.
  phase.iphase(5) = 1;
  ptmass.nptmasslocal = 1;
  ptmass.listpm(1) = 5;
  nearmpt.iptneigh(1) = 7;
  dum.dumxyzmh(5, 5 + 3 + 2) = 1.0;
  treef(5, 3, 3, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
  EXPECT_EQ(nearmpt.iptneigh(1), 0);
  EXPECT_EQ(nlim.nneigh(5), 0);
  ptmass.nptmasslocal = 0;
  ptmass.listpm(1) = 0;
  phase.iphase(5) = 0;
  curlist.nlst = 0;
  revtree(3, 3, dum.dumxyzmh);
}

TEST(TreeBuildEdge, OneParticleIsItsOwnRoot) {
  place({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0, 0.3);
  phase.iphase(1) = phase.iphase(2) = phase.iphase(4) = -1;
  mtree(4, 4, dum.dumxyzmh);
  EXPECT_EQ(parms.ntreelevel, 1);
  EXPECT_EQ(datums.levelstart(1), 5);
  EXPECT_EQ(datums.levelstart(2), 5);
  EXPECT_EQ(parms.itreeroot, 3);
  double ax, ay, az, pot;
  treef(3, 4, 4, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
  EXPECT_EQ(nlim.nneigh(3), 0);
  EXPECT_EQ(ax, 0.0);
  EXPECT_EQ(pot, 0.0);
  // An imported particle near it finds it as a neighbour.
  const int imp = 5, e = imp + 4 + 2;
  dum.dumxyzmh(1, e) = 0.1;
  dum.dumxyzmh(2, e) = 1.0;
  dum.dumxyzmh(4, e) = 1.0;
  dum.dumxyzmh(5, e) = 0.3;
  treef(imp, 4, 4, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
  ASSERT_EQ(nlim.nneigh(imp), 1);
  EXPECT_EQ(neighi.neighlist(1), 3);
}

TEST(TreeBuildEdge, TwoParticlesAndMasslessPairs) {
  place({{0, 0, 0}, {1, 0, 0}}, 1.0, 0.1);
  dum.dumxyzmh(4, 2) = 3.0;
  mtree(2, 2, dum.dumxyzmh);
  ASSERT_EQ(parms.itreeroot, 3);
  EXPECT_NEAR(dum.dumxyzmh(1, 3), 0.75, 1e-15);
  EXPECT_NEAR(datums.nodedata(1, 3), 0.75f, 1e-7);  // max(f_j d, f_i d)
  EXPECT_NEAR(datums.nodedata(2, 3), 4 * 0.25 * 0.75, 1e-6);
  // Two point masses: a node of mass 0 at their midpoint with no moments.
  place({{0, 0, 0}, {1, 0, 0}}, 1.0, 0.1);
  phase.iphase(1) = phase.iphase(2) = 1;
  mtree(2, 2, dum.dumxyzmh);
  EXPECT_EQ(dum.dumxyzmh(4, 3), 0.0);
  EXPECT_NEAR(dum.dumxyzmh(1, 3), 0.5, 1e-15);
  EXPECT_EQ(datums.nodedata(2, 3), 0.0f);
  // A point mass with a gas particle: the centre sits on the gas particle.
  place({{0, 0, 0}, {1, 0, 0}}, 1.0, 0.1);
  phase.iphase(2) = 1;
  mtree(2, 2, dum.dumxyzmh);
  EXPECT_EQ(dum.dumxyzmh(1, 3), 0.0);
  EXPECT_NEAR(datums.nodedata(1, 3), 1.0f, 1e-7);
}

TEST(TreeBuildEdge, ThreeEquidistantNodesPairTheTwoHighestPositions) {
  place({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0, 0.1);
  mtree(3, 3, dum.dumxyzmh);
  const int first = datums.levelstart(1);
  EXPECT_EQ(datums.nodelevel(first), 1);
  EXPECT_EQ(datums.nodelink(3, 2), first);
  EXPECT_EQ(datums.nodelink(3, 3), first);
  EXPECT_EQ(datums.nodelink(3, 1), parms.itreeroot);
  EXPECT_EQ(parms.ntreelevel, 2);
}

}  // namespace

namespace {

// The parallel coordinate sort of large levels gives the same tree as the
// quicksort, with distinct coordinates and with many equal ones.
TEST(TreeBuildOrder, ParallelSortsGiveTheSameTree) {
  for (const char* kind : {"random", "lattice"}) {
    std::vector<treefix::P3> pts =
        std::string(kind) == "random" ? treefix::random_cube(60000, 41) : treefix::lattice(40, 0.025);
    const int n = static_cast<int>(pts.size());
    treefix::place(pts, 1.0 / n, 0.01);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(4);
    mtree(n, n, dum.dumxyzmh);
    const int root = parms.itreeroot;
    std::vector<int32_t> links(datums.nodelink.data(), datums.nodelink.data() + 3 * root);
    std::vector<double> nodes(dum.dumxyzmh.ptr(1, n + 1), dum.dumxyzmh.ptr(1, n + 1) + 5 * (root - n));
    omp_set_num_threads(2);  // quicksorts only
    mtree(n, n, dum.dumxyzmh);
    omp_set_num_threads(saved);
    ASSERT_EQ(parms.itreeroot, root) << kind;
    EXPECT_TRUE(std::equal(links.begin(), links.end(), datums.nodelink.data())) << kind;
    EXPECT_TRUE(std::equal(nodes.begin(), nodes.end(), dum.dumxyzmh.ptr(1, n + 1))) << kind;
  }
}

// Every field of the tree a build leaves, and its walk layout, as bytes.
struct TreeImage {
  std::vector<unsigned char> bytes;
  template <class T>
  void add(const T* p, size_t n) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n * sizeof(T));
  }
};

TreeImage tree_image(int n) {
  TreeImage t;
  const int root = parms.itreeroot;
  t.add(&parms.itreeroot, 1);
  t.add(&parms.ntreelevel, 1);
  t.add(&parms.nlisttree, 1);
  t.add(datums.levelstart.data(), parms.ntreelevel + 1);
  t.add(datums.listtree.data(), parms.nlisttree);
  t.add(datums.nodelink.data(), 3 * static_cast<size_t>(root));
  t.add(datums.nodedata.data(), 7 * static_cast<size_t>(root));
  t.add(dum.dumxyzmh.ptr(1, n + 1), 5 * static_cast<size_t>(root - n));
  t.add(datums.nodelevel.ptr(n + 1), root - n);
  t.add(datums.nodemoved.data(), root);
  t.add(datums.imassintree.data(), n);
  const WalkLayout& L = walk_layout();
  const int nw = L.w[0].skip;
  for (int q = 0; q < nw; ++q) {
    const WalkEntry& e = L.w[q];
    t.add(&e.idx, 1);
    t.add(&e.skip, 1);
    t.add(&e.pend, 1);
    if (e.idx > n) t.add(&e, 1);  // a leaf's coordinates are copied in by an evaluation
  }
  t.add(L.lbeg, nw + 1);
  t.add(&L.maxpend, 1);
  t.add(L.pos + 1, root);
  t.add(L.size + n + 1, root - n);
  return t;
}

// The build on 8 threads (and on 3) makes the tree of the build on one
// thread, every field bit for bit: uniform, clustered (with coincident
// points) and lattice sets (many equal coordinates), with and without
// particle identities (without them every order key ties).
TEST(TreeBuildOrder, EveryThreadCountBuildsTheSameTree) {
  struct Case {
    const char* name;
    bool ids;
  };
  for (Case cs : {Case{"uniform", true}, Case{"clustered", true}, Case{"clustered", false}, Case{"lattice", false},
                  Case{"lattice", true}}) {
    const std::string kind = cs.name;
    std::vector<treefix::P3> pts = kind == "uniform"     ? treefix::random_cube(20000, 7)
                                   : kind == "clustered" ? treefix::clustered(20000, 9)
                                                         : treefix::lattice(24, 0.05);
    if (kind == "clustered")
      for (int k = 0; k < 300; ++k) pts.push_back(pts[static_cast<size_t>(37 * k)]);  // coincident pairs
    const int n = static_cast<int>(pts.size());
    treefix::place(pts, 1.0 / n, 0.01);
    for (int i = 1; i <= n; ++i) {
      sort.idumpslot(i) = i;
      // Identities in an order of their own (not the slots').
      unique.iunique(i) = cs.ids ? static_cast<int64_t>((static_cast<int64_t>(i) * 7919) % 1000003) : 0;
    }
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    mtree(n, n, dum.dumxyzmh);
    const TreeImage one = tree_image(n);
    for (int threads : {8, 3}) {
      omp_set_num_threads(threads);
      mtree(n, n, dum.dumxyzmh);
      const TreeImage many = tree_image(n);
      ASSERT_EQ(one.bytes.size(), many.bytes.size()) << kind << " " << threads;
      EXPECT_TRUE(one.bytes == many.bytes) << kind << (cs.ids ? " with" : " without") << " identities, "
                                           << threads << " threads";
    }
    omp_set_num_threads(saved);
    for (int i = 1; i <= n; ++i) unique.iunique(i) = 0;
  }
}

}  // namespace

namespace {

TEST(TreeBuildFailures, NoPairAtALevelWritesTheLoopReport) {
  // Two particles further apart than the nearest-neighbour search reaches
  // (squared distance above 1e30): no pair can form.
  treefix::place({{0, 0, 0}, {2e15, 0, 0}}, 1.0, 0.1);
  auto r = treefix::run_child([] { mtree(2, 2, dum.dumxyzmh); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" MTREE IS IN AN INFINITE LOOP        2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("       1   0.0000000   0.0000000   0.0000000"), std::string::npos) << r.out;
}

TEST(TreeBuildFailures, MoreSlotsThanTheTreeHoldsAreRefused) {
  // The tree's slot list, coordinate orders and in-tree masses hold idim
  // slots: a larger ntot stops before anything is written past them.
  treefix::place({{0, 0, 0}, {1, 0, 0}}, 1.0, 0.1);
  auto r = treefix::run_child([] { mtree(idim + 1, 2, dum.dumxyzmh); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - ntot.GT.idim in mtree 1001001 1001000"), std::string::npos) << r.out;
}

TEST(TreeBuildFailures, RevisionRefusesAnAccretionEntryOutsideTheParticles) {
  std::vector<treefix::P3> pts = treefix::random_cube(50, 3);
  treefix::place(pts, 1.0, 0.1);
  mtree(50, 50, dum.dumxyzmh);
  curlist.nlst = 0;
  acclist.nlstacc = 2;
  acclist.listacc(1) = 4;
  acclist.listacc(2) = 51;
  auto r = treefix::run_child([] { revtree(50, 50, dum.dumxyzmh); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - revtree listacc 51 2 2"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Smoothing lengths that change after the build (as the density iteration
// changes them): the refreshed nodes hold what a fresh build at the new
// smoothing lengths gives, in the nodes and in the walk-order copy, and the
// rest of the tree is unchanged.
TEST(TreeRefresh, NodeSmoothingLengthsAreThoseOfAFreshBuild) {
  for (const char* kind : {"random", "clustered"}) {
    std::vector<treefix::P3> pts = set_of(kind);
    const int n = static_cast<int>(pts.size());
    treefix::place(pts, 1.0 / n, 0.02);
    mtree(n, n, dum.dumxyzmh);
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(0.6, 1.5);
    for (int i = 1; i <= n; ++i) dum.dumxyzmh(5, i) *= u(g);
    tree_refresh_h(dum.dumxyzmh);
    const int root = parms.itreeroot;
    std::vector<int32_t> links(datums.nodelink.data(), datums.nodelink.data() + 3 * root);
    std::vector<double> nodes(dum.dumxyzmh.ptr(1, n + 1), dum.dumxyzmh.ptr(1, n + 1) + 5 * (root - n));
    std::vector<double> laid;
    const WalkLayout& L = walk_layout();
    ASSERT_TRUE(L.valid);
    for (int k = n + 1; k <= root; ++k) laid.push_back(L.w[L.pos[k]].h);
    mtree(n, n, dum.dumxyzmh);
    ASSERT_EQ(parms.itreeroot, root) << kind;
    EXPECT_TRUE(std::equal(links.begin(), links.end(), datums.nodelink.data())) << kind;
    EXPECT_TRUE(std::equal(nodes.begin(), nodes.end(), dum.dumxyzmh.ptr(1, n + 1))) << kind;
    for (int k = n + 1; k <= root; ++k) EXPECT_EQ(laid[k - n - 1], walk_layout().w[walk_layout().pos[k]].h) << kind;
    // and the root's h is the largest of all
    double hmax = 0;
    for (int i = 1; i <= n; ++i) hmax = std::max(hmax, dum.dumxyzmh(5, i));
    EXPECT_EQ(dum.dumxyzmh(5, root), hmax) << kind;
  }
}

}  // namespace
