// Tree gravity against direct summation, a uniform sphere against its
// analytic field, momentum conservation of the direct sums, the node
// multipoles and the point-mass softening laws.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commons/debug.h"
#include "commons/gravi.h"
#include "commons/logun.h"
#include "io/fio.h"
#include "support/testutil.h"
#include "tree/essential.h"
#include "tree/gravlaw.h"
#include "tree/treefix.h"
#include "tree/treewalk.h"
#include "tree/walklayout.h"

namespace {

using namespace treefix;

struct ErrStats {
  double median, p90, p99, max;
};

ErrStats stats(std::vector<double> e) {
  std::sort(e.begin(), e.end());
  auto at = [&](double f) { return e[std::min(e.size() - 1, static_cast<size_t>(f * e.size()))]; };
  return {at(0.5), at(0.9), at(0.99), e.back()};
}

// Tree gravity of every particle against direct summation (h tiny, so that
// no pair is a kernel neighbour and all gravity comes from the tree).
void compare_with_direct(const std::vector<P3>& pts, const char* name, double theta) {
  const int n = static_cast<int>(pts.size());
  place(pts, 1.0 / n, 1e-9);
  mtree(n, n, dum.dumxyzmh);
  std::vector<double> ea, ep;
  for (int i = 1; i <= n; ++i) {
    double ax, ay, az, pot, bx, by, bz, bpot;
    treef(i, n, n, dum.dumxyzmh, theta, 1, ax, ay, az, pot);
    direct_gravity(i, n, bx, by, bz, bpot);
    double da = std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
    ea.push_back(da / std::sqrt(bx * bx + by * by + bz * bz));
    ep.push_back(std::fabs(pot - bpot) / std::fabs(bpot));
  }
  ErrStats a = stats(ea), p = stats(ep);
  std::printf("  %s N=%d theta=%.2f  |da|/|a|: median %.2e p90 %.2e p99 %.2e max %.2e;"
              " |dphi|/|phi|: median %.2e p99 %.2e max %.2e\n",
              name, n, theta, a.median, a.p90, a.p99, a.max, p.median, p.p99, p.max);
  // The node radius bounds the opening angle, so the error stays at the
  // per-cent level for theta = 0.5 even where the total force nearly cancels.
  EXPECT_LT(a.median, 1e-2);
  EXPECT_LT(a.p99, 6e-2);
  EXPECT_LT(p.median, 5e-4);
  EXPECT_LT(p.max, 1.5e-2);
}

TEST(TreeGravity, MatchesDirectSummationOnRandomAndClusteredSets) {
  compare_with_direct(uniform_sphere(3000, 1.0, 17), "uniform sphere", 0.5);
  compare_with_direct(clustered(3000, 23), "clustered", 0.5);
}

// While the walk-order layout holds the leaves (a derivative evaluation),
// treef sums the gravity of distant particles and accepted nodes during the
// walk; the results must equal those of the sums over the walk's lists bit
// for bit, with the same neighbours: gas particles with neighbours, current
// and not, unequal masses and a point mass in the tree.
TEST(TreeGravity, SumsDuringTheWalkEqualTheListSumsBitForBit) {
  std::vector<P3> pts = clustered(3000, 31);
  const int n = static_cast<int>(pts.size());
  place(pts, 1.0 / n, 0.0);
  set_h_from_neighbours(n, 40);
  for (int i = 1; i <= n; ++i) {
    dum.dumxyzmh(4, i) *= 1.0 + 0.5 * ((i * 13) % 7) / 7.0;
    current.iscurrent(i) = i % 3 != 0;
  }
  phase.iphase(17) = 1;  // a point mass: in the tree without mass
  mtree(n, n, dum.dumxyzmh);
  walk_layout_leaves(dum.dumxyzmh.data());
  for (double theta : {0.3, 0.5, 0.9}) {
    int summed = 0;
    for (int i = 1; i <= n; i += 7) {
      if (i == 17) continue;
      double a[4], b[4];
      treef(i, n, n, dum.dumxyzmh, theta, 1, a[0], a[1], a[2], a[3]);
      summed += treelists.summed;
      std::vector<int> na(neighi.neighlist.data(), neighi.neighlist.data() + nlim.nneigh(i));
      tree_walk_sum_gravity = false;
      treef(i, n, n, dum.dumxyzmh, theta, 1, b[0], b[1], b[2], b[3]);
      tree_walk_sum_gravity = true;
      std::vector<int> nb(neighi.neighlist.data(), neighi.neighlist.data() + nlim.nneigh(i));
      for (int c = 0; c < 4; ++c) ASSERT_EQ(std::memcmp(&a[c], &b[c], sizeof(double)), 0) << i << " " << c;
      ASSERT_EQ(na, nb) << i;
    }
    EXPECT_GT(summed, 400);  // the walks did sum as they went
  }
  walk_layout_leaves_done();
}

TEST(TreeGravity, SmallerOpeningAngleIsMoreAccurate) {
  std::vector<P3> pts = clustered(2000, 4);
  const int n = 2000;
  place(pts, 1.0 / n, 1e-9);
  mtree(n, n, dum.dumxyzmh);
  double e[2] = {0, 0};
  const double th[2] = {0.7, 0.3};
  for (int t = 0; t < 2; ++t)
    for (int i = 1; i <= n; ++i) {
      double ax, ay, az, pot, bx, by, bz, bpot;
      treef(i, n, n, dum.dumxyzmh, th[t], 1, ax, ay, az, pot);
      direct_gravity(i, n, bx, by, bz, bpot);
      e[t] += ((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz)) / (bx * bx + by * by + bz * bz);
    }
  EXPECT_LT(e[1], 0.2 * e[0]);
}

TEST(TreeGravity, UniformSphereMatchesAnalyticFieldAndEnergy) {
  const int n = 4000;
  std::vector<P3> pts = uniform_sphere(n, 1.0, 99);
  // Massless probes outside the sphere.
  const double rout[3] = {1.5, 2.0, 3.0};
  for (double r : rout) pts.push_back({0.0, r / std::sqrt(2.0), r / std::sqrt(2.0)});
  place(pts, 1.0 / n, 1e-9);
  for (int k = 0; k < 3; ++k) dum.dumxyzmh(4, n + 1 + k) = 0.0;
  const int ntot = n + 3;
  mtree(ntot, ntot, dum.dumxyzmh);
  // Inside: a = -M r / R^3 and phi = -M (3R^2 - r^2)/(2R^3), averaged in shells.
  const int nb = 6;
  std::vector<double> sa(nb), sp(nb);
  std::vector<int> cnt(nb);
  double W = 0;
  for (int i = 1; i <= n; ++i) {
    double ax, ay, az, pot;
    treef(i, ntot, ntot, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
    const double x = dum.dumxyzmh(1, i), y = dum.dumxyzmh(2, i), z = dum.dumxyzmh(3, i);
    const double r = std::sqrt(x * x + y * y + z * z);
    W += 0.5 * pot / n;
    int b = static_cast<int>((r - 0.3) / 0.1);
    if (r < 0.3 || b >= nb) continue;
    sa[b] += (ax * x + ay * y + az * z) / r / (-r);
    sp[b] += pot / (-(3.0 - r * r) / 2.0);
    ++cnt[b];
  }
  for (int b = 0; b < nb; ++b) {
    EXPECT_NEAR(sa[b] / cnt[b], 1.0, 0.04) << "shell " << b;
    EXPECT_NEAR(sp[b] / cnt[b], 1.0, 0.02) << "shell " << b;
  }
  std::printf("  uniform sphere N=%d: W = %.5f, analytic -3/5 = -0.6 (ratio %.4f)\n", n, W, W / -0.6);
  EXPECT_NEAR(W / -0.6, 1.0, 0.03);
  for (int k = 0; k < 3; ++k) {
    double ax, ay, az, pot;
    const int i = n + 1 + k;
    treef(i, ntot, ntot, dum.dumxyzmh, 0.5, 1, ax, ay, az, pot);
    const double r = rout[k];
    // The sampled sphere's own dipole and quadrupole show at the per-cent
    // level against the analytic field; the tree matches the direct sum of
    // the same particles much closer.
    EXPECT_NEAR(std::sqrt(ax * ax + ay * ay + az * az) * r * r, 1.0, 0.03) << r;
    EXPECT_NEAR(pot * r, -1.0, 0.015) << r;
    double bx, by, bz, bpot;
    direct_gravity(i, ntot, bx, by, bz, bpot);
    EXPECT_NEAR(ax, bx, 2e-3 * std::fabs(bpot) / r);
    EXPECT_NEAR(ay, by, 2e-3 * std::fabs(bpot) / r);
    EXPECT_NEAR(az, bz, 2e-3 * std::fabs(bpot) / r);
    EXPECT_NEAR(pot, bpot, 1e-3 * std::fabs(bpot));
  }
}

TEST(TreeGravity, DirectSumsConserveMomentum) {
  // With theta = 0 every node with extent is opened, so all gravity is the
  // direct pair sum: the total force vanishes to rounding.
  const int n = 1500;
  std::vector<P3> pts = clustered(n, 31);
  place(pts, 0.0, 1e-9);
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  for (int i = 1; i <= n; ++i) dum.dumxyzmh(4, i) = u(g) / n;
  mtree(n, n, dum.dumxyzmh);
  double px = 0, py = 0, pz = 0, sum = 0;
  for (int i = 1; i <= n; ++i) {
    double ax, ay, az, pot;
    treef(i, n, n, dum.dumxyzmh, 0.0, 1, ax, ay, az, pot);
    ASSERT_EQ(treelists.nlistgn, 0);
    const double m = dum.dumxyzmh(4, i);
    px += m * ax;
    py += m * ay;
    pz += m * az;
    sum += m * std::sqrt(ax * ax + ay * ay + az * az);
  }
  EXPECT_LT(std::sqrt(px * px + py * py + pz * pz) / sum, 1e-12);
}

TEST(NodeGravity, PotentialIsConsistentWithForceAndQuadrupoleIsExact) {
  // A node of three unequal particles seen from outside.
  place({{0.1, 0.0, 0.0}, {-0.05, 0.08, 0.02}, {0.0, -0.03, 0.09}, {0, 0, 0}}, 1.0, 1e-9);
  dum.dumxyzmh(4, 2) = 2.0;
  dum.dumxyzmh(4, 3) = 0.5;
  dum.dumxyzmh(4, 4) = 0.0;  // the probe
  part.npart = 4;
  phase.iphase(4) = 0;
  mtree(3, 3, dum.dumxyzmh);  // the probe stays out of the tree
  const int root = parms.itreeroot;
  auto node_field = [&](double x, double y, double z, double& ax, double& ay, double& az) {
    dum.dumxyzmh(1, 4) = x;
    dum.dumxyzmh(2, 4) = y;
    dum.dumxyzmh(3, 4) = z;
    ax = ay = az = 0;
    double pot = 0;
    int32_t l = root;
    gforsn(4, 3 + 10, 1, &l, dum.dumxyzmh, ax, ay, az, pot);
    return pot;
  };
  const double X = 0.7, Y = -0.4, Z = 0.5, h = 1e-5;
  double ax, ay, az, t1, t2, t3;
  node_field(X, Y, Z, ax, ay, az);
  // a = grad(P) (the potential is -P).
  double gx = (node_field(X + h, Y, Z, t1, t2, t3) - node_field(X - h, Y, Z, t1, t2, t3)) / (2 * h);
  double gy = (node_field(X, Y + h, Z, t1, t2, t3) - node_field(X, Y - h, Z, t1, t2, t3)) / (2 * h);
  double gz = (node_field(X, Y, Z + h, t1, t2, t3) - node_field(X, Y, Z - h, t1, t2, t3)) / (2 * h);
  const double amag = std::sqrt(ax * ax + ay * ay + az * az);
  EXPECT_NEAR(gx, ax, 1e-6 * amag);
  EXPECT_NEAR(gy, ay, 1e-6 * amag);
  EXPECT_NEAR(gz, az, 1e-6 * amag);
  // The error against the exact three-body sum falls as D^-5 (octupole),
  // faster than the D^-4 of a monopole alone.
  auto err = [&](double D) {
    double bx = 0, by = 0, bz = 0, pot = 0, ex, ey, ez;
    node_field(D * 0.6, D * -0.48, D * 0.64, ex, ey, ez);
    int32_t list[3] = {1, 2, 3};
    gforsa(4, 13, 3, list, dum.dumxyzmh, bx, by, bz, pot);
    return std::sqrt((ex - bx) * (ex - bx) + (ey - by) * (ey - by) + (ez - bz) * (ez - bz));
  };
  const double ratio = err(2.0) / err(4.0);
  EXPECT_GT(ratio, 26.0);
  EXPECT_LT(ratio, 40.0);
}

TEST(SofteningLaws, NewtonianBeyondTheSofteningAndConsistentInside) {
  const double eps = 0.2, m = 3.0;
  for (int law : {1, 2, 3}) {
    for (double r : {0.01, 0.05, 0.099, 0.1, 0.101, 0.15, 0.19, 0.3}) {
      const double r2 = r * r, dr = 1e-6;
      PairGrav g, ga, gb;
      ASSERT_TRUE(grav_softened(law, eps, m, r2, r, g));
      grav_softened(law, eps, m, (r + dr) * (r + dr), r + dr, ga);
      grav_softened(law, eps, m, (r - dr) * (r - dr), r - dr, gb);
      // Force magnitude F r equals -dP/dr.
      EXPECT_NEAR(g.F * r, -(ga.P - gb.P) / (2 * dr), 1e-5 * g.F * r) << law << " r=" << r;
    }
  }
  // The cubic spline is exactly Newtonian at and beyond eps.
  for (double r : {0.2, 0.25, 1.0}) {
    PairGrav g;
    grav_softened(1, eps, m, r * r, r, g);
    EXPECT_DOUBLE_EQ(g.F, m / (r * r * r));
    EXPECT_DOUBLE_EQ(g.P, m / r);
  }
  // Both branches meet at q = 1 (r = eps/2).
  PairGrav lo, hi;
  const double r = 0.1, e = 0.1;
  grav_softened(1, eps, m, r * r * (1 - 1e-15), r, lo);
  const double q = 1.0, q3 = 1.0;
  hi.F = m / (e * e * e) * (8.0 / 3.0 - 3 * q + 1.2 - q3 / 6.0 - 1.0 / 15.0);
  hi.P = -m / e * (4.0 / 3.0 - 1.0 + 0.3 - 1.0 / 30.0 - 1.6 + 1.0 / 15.0);
  EXPECT_NEAR(lo.F, hi.F, 1e-9 * hi.F);
  EXPECT_NEAR(lo.P, hi.P, 1e-9 * hi.P);
  PairGrav bad;
  EXPECT_FALSE(grav_softened(7, eps, m, 1.0, 1.0, bad));
}

TEST(SofteningLaws, PlanetTaper) {
  const double R = 0.5, m = 1.0;
  PairGrav g = grav_taper(m, 1.0, 1.0, R);  // r = 2R
  EXPECT_DOUBLE_EQ(g.F, 1.0);
  g = grav_taper(m, R * R, R, R);
  EXPECT_NEAR(g.F, 0.0, 1e-15);
  g = grav_taper(m, 0.16, 0.4, R);
  EXPECT_LT(g.F, 0.0);
  EXPECT_DOUBLE_EQ(g.P, m / 0.4);
}

TEST(PointMassGravity, DebugEntryLines) {
  // With the debug mode "all" each point-mass routine writes its entry line
  // as it stands.
  place({{0, 0, 0}, {1, 0, 0}}, 1.0, 0.1);
  phase.iphase(1) = 1;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  ptmass.iptpart(1) = 1;
  auto r = run_child([] {
    logun.iuprint = 6;
    debug.debugmode = "all";
    FArray2<double>& g = f1.f1vxyzu;
    gforspt(2, 2, 2, dum.dumxyzmh, g);
    gpti(2, 2, 2, dum.dumxyzmh, g);
    gptfromgas(1, 2, 2, dum.dumxyzmh, g);
    gptall(dum.dumxyzmh, 2, g);
    fio::flush(6);
  });
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"gforspt", "gpti", "gptfromgas", "gptall"})
    EXPECT_NE(("\n" + r.out).find(std::string("\n entry subroutine ") + name + "\n"), std::string::npos)
        << name << ": [" << r.out << "]";
}

TEST(PointMassGravity, GforsptSumsEveryOtherPointMass) {
  place({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0.05, 0, 0}}, 1.0, 0.1);
  phase.iphase(1) = 1;
  phase.iphase(2) = 1;
  ptmass.nptmass = 2;
  ptmass.listpm(1) = 1;
  ptmass.listpm(2) = 2;
  ptsoft.iptsoft = 1;
  ptsoft.psoft = 0.2;
  FArray2<double>& g = f1.f1vxyzu;
  // Particle 3 (gas, far): Newtonian from both point masses.
  gforspt(3, 4, 4, dum.dumxyzmh, g);
  const double r2 = std::sqrt(5.0);
  EXPECT_NEAR(g(2, 3), -1.0 / 4.0 - 2.0 / (r2 * r2 * r2), 1e-12);
  EXPECT_NEAR(g(1, 3), 1.0 / (r2 * r2 * r2), 1e-12);
  EXPECT_NEAR(g(4, 3), -(0.5 + 1.0 / r2), 1e-12);
  EXPECT_NEAR(ener1.poten(3), -(0.5 + 1.0 / r2), 1e-6);
  // A point mass never acts on itself.
  gforspt(1, 4, 4, dum.dumxyzmh, g);
  EXPECT_NEAR(g(1, 1), 1.0, 1e-12);
  // Particle 4 at 0.05 from point mass 1 is softened (weaker than Newton).
  gforspt(4, 4, 4, dum.dumxyzmh, g);
  EXPECT_LT(-g(1, 4), 1.0 / (0.05 * 0.05));
  EXPECT_GT(-g(1, 4), 0.0);
  // Without point masses nothing changes.
  ptmass.nptmass = 0;
  const double before = g(1, 4);
  gforspt(4, 4, 4, dum.dumxyzmh, g);
  EXPECT_EQ(g(1, 4), before);
}

TEST(PointMassGravity, FailuresStopTheRun) {
  place({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 5}}, 1.0, 1e-9);
  phase.iphase(5) = 1;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 5;
  mtree(5, 5, dum.dumxyzmh);
  auto r = treefix::run_child([] {
    ptsoft.psoft = 100.0;  // every node is closer than the softening
    double ax, ay, az, pot;
    treef(5, 5, 5, dum.dumxyzmh, 0.9, 1, ax, ay, az, pot);
    std::_Exit(0);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ptsoft gforsn"), std::string::npos) << r.out;
  auto r2 = treefix::run_child([] {
    ptsoft.iptsoft = 9;
    FArray2<double>& g = f1.f1vxyzu;
    gforspt(1, 5, 5, dum.dumxyzmh, g);
    std::_Exit(0);
  });
  EXPECT_NE(r2.status, 0);
  EXPECT_NE(r2.out.find(" ERROR: unknown softening option in gforspt_P"), std::string::npos) << r2.out;
}

}  // namespace

namespace {

// A clustered set with unequal masses, current and not current particles,
// ghosts (slots after npart), a point mass and a planet in the tree, its
// layout holding the leaves.  Returns npart; ntot is the set's size.
int grouped_walk_set(int n) {
  std::vector<P3> pts = clustered(n, 41);
  place(pts, 1.0 / n, 0.0);
  set_h_from_neighbours(n, 40);
  const int npart = n - n / 10;
  for (int i = 1; i <= n; ++i) {
    dum.dumxyzmh(4, i) *= 1.0 + 0.5 * ((i * 13) % 7) / 7.0;
    current.iscurrent(i) = i <= npart && i % 3 != 0;
  }
  part.npart = npart;
  // A point mass and a planet whose surface reaches past its neighbours.
  phase.iphase(17) = 1;
  phase.iphase(29) = 5;
  ptmass.nptmass = ptmass.nptmasslocal = 2;
  ptmass.listpm(1) = 17;
  ptmass.listpm(2) = 29;
  ptmass.iptpart(17) = 1;
  ptmass.iptpart(29) = 2;
  planet2.rplanet(2) = 3.0;
  mtree(n, npart, dum.dumxyzmh);
  walk_layout_leaves(dum.dumxyzmh.data());
  return npart;
}

// The own particles 1..npart (slot - 1), only the gas ones with gas_only, in
// the tree's walk order.
std::vector<int32_t> walk_ordered(int npart, bool gas_only) {
  const WalkLayout& L = walk_layout();
  std::vector<int32_t> list;
  for (int i = 1; i <= npart; ++i)
    if (!gas_only || phase.iphase(i) == 0) list.push_back(i - 1);
  std::sort(list.begin(), list.end(), [&](int32_t a, int32_t b) { return L.pos[a + 1] < L.pos[b + 1]; });
  return list;
}

// Imported particles of a set of n slots (slots n+1 .. n+nimp, their
// coordinates after the nodes): copies of own particles of list moved a
// little, with other h, the last one far outside.  Returns their slots - 1
// in the order they arrive.
std::vector<int32_t> imported_copies(int n, const std::vector<int32_t>& list, int nimp) {
  std::vector<int32_t> imp;
  for (int k = 1; k <= nimp; ++k) {
    const int32_t s = n + k, src = list[(37 * k) % list.size()] + 1;
    phase.iphase(s) = 0;
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, s + n + 2) = dum.dumxyzmh(c, src);
    dum.dumxyzmh(1, s + n + 2) += 1e-3 * k;
    dum.dumxyzmh(5, s + n + 2) *= 0.7 + 0.02 * k;
    imp.push_back(s - 1);
  }
  dum.dumxyzmh(1, n + nimp + n + 2) = 5.0;
  return imp;
}

void expect_group_equals_own_walks(const std::vector<int32_t>& list, int npart, int ntot, double theta) {
  const int32_t m = static_cast<int32_t>(list.size());
  std::vector<double> out(4 * static_cast<size_t>(m));
  treef_group(list.data(), m, npart, ntot, dum.dumxyzmh, theta, 1, out.data());
  for (int32_t k = 0; k < m; ++k) {
    double a[4];
    treef(list[k] + 1, npart, ntot, dum.dumxyzmh, theta, 1, a[0], a[1], a[2], a[3]);
    ASSERT_TRUE(treelists.summed);
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(std::memcmp(&a[c], &out[4 * k + c], sizeof(double)), 0) << list[k] + 1 << " " << c;
  }
}

}  // namespace

// The gravity walks made together for the particles of small subtrees give
// every particle its own walk's sums bit for bit: the groups of the walk
// order, and groups of particles anywhere in the tree.
TEST(TreeGravity, GroupedWalksGiveEachParticleItsOwnWalksSumsBitForBit) {
  const int n = 3000;
  const int npart = grouped_walk_set(n);
  const std::vector<int32_t> list = walk_ordered(npart, true);  // own gas particles
  std::vector<int32_t> starts(list.size() + 1);
  const int32_t ng = tree_walk_groups(list.data(), static_cast<int32_t>(list.size()), starts.data());
  EXPECT_LT(ng, static_cast<int32_t>(list.size()) / 4);  // groups of more than four on average
  for (bool wide : {true, false})
  for (double theta : {0.3, 0.5, 0.9}) {
    tree_walk_wide_lanes = wide;
    SCOPED_TRACE(wide ? "four lanes a register" : "two lanes a register");
    for (int32_t g = 0; g < ng; ++g) {
      const std::vector<int32_t> grp(list.begin() + starts[g], list.begin() + starts[g + 1]);
      ASSERT_LE(grp.size(), 16u);
      expect_group_equals_own_walks(grp, npart, n, theta);
    }
    // Groups of particles far apart in the tree, of every size up to 16.
    std::mt19937 rng(7);
    for (int t = 0; t < 40; ++t) {
      std::vector<int32_t> grp;
      for (int k = 0; k <= t % 16; ++k) grp.push_back(list[rng() % list.size()]);
      expect_group_equals_own_walks(grp, npart, n, theta);
    }
    // Imported particles, in groups of consecutive arrivals.
    const int nimp = 40;
    const std::vector<int32_t> imp = imported_copies(n, list, nimp);
    for (int b = 0; b < nimp; b += 16)
      expect_group_equals_own_walks(std::vector<int32_t>(imp.begin() + b, imp.begin() + std::min(nimp, b + 16)),
                                    npart, n, theta);
  }
  tree_walk_wide_lanes = true;
  walk_layout_leaves_done();
}

// A long list is cut into runs by every thread at once: the runs still
// cover the list in order, each of at most 16 particles of one small
// subtree, and are those of the cut made by one thread, cut again at most
// once per thread's piece.
TEST(TreeGravity, RunsCutOnManyThreadsRefineTheOneThreadCut) {
  const int n = 20000;
  const int npart = grouped_walk_set(n);
  const std::vector<int32_t> list = walk_ordered(npart, false);
  const int32_t m = static_cast<int32_t>(list.size());
  auto cut = [&](int threads) {
    const int was = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<int32_t> starts(m + 1);
    starts.resize(tree_walk_groups(list.data(), m, starts.data()) + 1);
    omp_set_num_threads(was);
    return starts;
  };
  const std::vector<int32_t> one = cut(1), many = cut(5);
  for (const auto* st : {&one, &many}) {
    ASSERT_EQ(st->front(), 0);
    ASSERT_EQ(st->back(), m);
    for (std::size_t g = 0; g + 1 < st->size(); ++g) {
      ASSERT_LT((*st)[g], (*st)[g + 1]);
      ASSERT_LE((*st)[g + 1] - (*st)[g], 16);
    }
  }
  // Every cut of the one-thread runs is a cut of the many-thread runs, which
  // add at most one cut per further thread.
  for (int32_t b : one) ASSERT_TRUE(std::binary_search(many.begin(), many.end(), b)) << b;
  EXPECT_LE(many.size(), one.size() + 4);
  EXPECT_LT(static_cast<int32_t>(one.size()), m / 4);
  walk_layout_leaves_done();
}

// The candidate-neighbour walks (no gravity, at a margin above h) made
// together give every particle its own walk's neighbours in its order, as
// leaf-array indices: the groups of the walk order, groups from anywhere,
// and imported particles in groups of consecutive arrivals.
TEST(TreeWalk, GroupedCandidateWalksGiveEachParticleItsOwnWalksNeighbours) {
  const int n = 3000;
  const int npart = grouped_walk_set(n);
  const WalkLayout& L = walk_layout();
  const std::vector<int32_t> list = walk_ordered(npart, true);
  std::vector<int32_t> starts(list.size() + 1);
  const int32_t ng = tree_walk_groups(list.data(), static_cast<int32_t>(list.size()), starts.data());
  // Imported particles (slots after ntot = n).
  const int nimp = 40;
  const std::vector<int32_t> imp = imported_copies(n, list, nimp);
  std::vector<int32_t> leafidx(idim + 256), own(idim + 2);
  std::vector<uint16_t> lanes(idim + 256);
  auto check = [&](const std::vector<int32_t>& grp, double margin) {
    const int32_t m = static_cast<int32_t>(grp.size());
    std::vector<double> hw(m);
    for (int32_t l = 0; l < m; ++l) {
      const int32_t s = grp[l] + 1;
      hw[l] = margin * dum.dumxyzmh(5, s > npart ? s + n + 2 : s);
    }
    int32_t ne = 0;
    ASSERT_TRUE(treewalk_group_candidates(grp.data(), m, npart, n, dum.dumxyzmh, hw.data(), leafidx.data(),
                                          lanes.data(), ne));
    for (int32_t l = 0; l < m; ++l) {
      const int32_t s = grp[l] + 1;
      treewalk_h = hw[l];
      treewalk_leafout = own.data();
      treewalk(s, npart, n, dum.dumxyzmh, 0.5, 0);
      ASSERT_TRUE(treewalk_leafout_done);
      treewalk_leafout = nullptr;
      treewalk_h = 0.0;
      std::vector<int32_t> mine(own.begin() + 1, own.begin() + 1 + nlim.nneigh(s)), got;
      for (int32_t k = 0; k < ne; ++k)
        if (lanes[k] & (1u << l)) got.push_back(leafidx[k]);
      ASSERT_EQ(mine, got) << s;
      for (int32_t k = 0; k < nlim.nneigh(s); ++k) ASSERT_EQ(L.lf[got[k]].idx, neighi.neighlist(k + 1)) << s;
    }
  };
  for (bool wide : {true, false})
  for (double margin : {1.0, 1.2}) {
    tree_walk_wide_lanes = wide;
    SCOPED_TRACE(wide ? "four lanes a register" : "two lanes a register");
    for (int32_t g = 0; g < ng; ++g) check(std::vector<int32_t>(list.begin() + starts[g], list.begin() + starts[g + 1]), margin);
    std::mt19937 rng(11);
    for (int t = 0; t < 40; ++t) {
      std::vector<int32_t> grp;
      for (int k = 0; k <= t % 16; ++k) grp.push_back(list[rng() % list.size()]);
      check(grp, margin);
    }
    for (int b = 0; b < nimp; b += 16)
      check(std::vector<int32_t>(imp.begin() + b, imp.begin() + std::min(nimp, b + 16)), margin);
  }
  tree_walk_wide_lanes = true;
  walk_layout_leaves_done();
}

// The walks of a group of particles over a locally essential tree (packed
// for their box and read back, as another process receives it) give every
// particle the sums of its own walk over that tree bit for bit: groups of
// neighbours and groups from anywhere in the box, at three opening angles.
TEST(TreeGravity, GroupedWalksOverAReceivedTreeGiveEachParticleItsOwnWalksSums) {
  const int n = 3000;
  std::vector<P3> pts = clustered(n, 43);
  place(pts, 1.0 / n, 0.0);
  set_h_from_neighbours(n, 40);
  for (int i = 1; i <= n; ++i) {
    dum.dumxyzmh(4, i) *= 1.0 + 0.5 * ((i * 13) % 7) / 7.0;
    current.iscurrent(i) = i % 3 != 0;
  }
  part.npart = n;
  phase.iphase(17) = 1;  // a point mass in the tree
  ptmass.nptmass = ptmass.nptmasslocal = 1;
  ptmass.listpm(1) = 17;
  ptmass.iptpart(17) = 1;
  mtree(n, n, dum.dumxyzmh);
  walk_layout_leaves(dum.dumxyzmh.data());
  ASSERT_TRUE(essential_walk_ready(dum.dumxyzmh.data()));
  // Receivers: the tenth of the particles furthest along x, moved a little
  // and with other h, in the order of their slots.
  std::vector<double> xs;
  for (int i = 1; i <= n; ++i) xs.push_back(dum.dumxyzmh(1, i));
  std::sort(xs.begin(), xs.end());
  const double xcut = xs[9 * n / 10];
  std::vector<double> rx;
  std::vector<int8_t> rph;
  double box[kEssentialBox] = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30, 0.0};
  for (int i = 1; i <= n; ++i) {
    if (dum.dumxyzmh(1, i) < xcut || phase.iphase(i) != 0) continue;
    const double r[4] = {dum.dumxyzmh(1, i) + 1e-3, dum.dumxyzmh(2, i), dum.dumxyzmh(3, i),
                         dum.dumxyzmh(5, i) * (0.7 + 0.01 * (i % 50))};
    for (int c = 0; c < 3; ++c) {
      box[2 * c] = std::min(box[2 * c], r[c]);
      box[2 * c + 1] = std::max(box[2 * c + 1], r[c]);
    }
    box[6] = std::max(box[6], r[3]);
    rx.insert(rx.end(), r, r + 4);
    rph.push_back(0);
  }
  const int nr = static_cast<int>(rph.size());
  ASSERT_GT(nr, 250);
  for (bool wide : {true, false})
  for (double theta : {0.3, 0.5, 0.9}) {
    tree_walk_wide_lanes = wide;
    SCOPED_TRACE(wide ? "four lanes a register" : "two lanes a register");
    std::vector<double> buf(4 << 20);
    const int64_t bytes = essential_pack(box, theta, dum.dumxyzmh.data(), reinterpret_cast<char*>(buf.data()),
                                         static_cast<int64_t>(buf.size() * sizeof(double)));
    ASSERT_GT(bytes, 0);
    RemoteEssential re;
    ASSERT_TRUE(essential_unpack(reinterpret_cast<const char*>(buf.data()), bytes, re));
    ASSERT_LT(re.tree.nentries, 2 * n - 1);  // the far side of the set is cut
    std::vector<int32_t> neigh(idim + 2);
    auto check = [&](const std::vector<int>& grp) {
      const int m = static_cast<int>(grp.size());
      std::vector<double> xyzh, out(4 * m);
      std::vector<int8_t> ph;
      for (int k : grp) {
        xyzh.insert(xyzh.end(), rx.begin() + 4 * k, rx.begin() + 4 * k + 4);
        ph.push_back(rph[k]);
      }
      ASSERT_TRUE(treef_remote_group(re.tree, m, xyzh.data(), ph.data(), theta, out.data()));
      for (int u = 0; u < m; ++u) {
        double a[4];
        const double* r = xyzh.data() + 4 * u;
        treef_remote(re.tree, r[0], r[1], r[2], r[3], ph[u], theta, neigh.data(), a[0], a[1], a[2], a[3]);
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(std::memcmp(&a[c], &out[4 * u + c], sizeof(double)), 0) << grp[u] << " " << c;
      }
    };
    for (int b = 0; b < nr; b += 16) {
      std::vector<int> grp;
      for (int k = b; k < std::min(nr, b + 16); ++k) grp.push_back(k);
      check(grp);
    }
    std::mt19937 rng(5);
    for (int t = 0; t < 32; ++t) {
      std::vector<int> grp;
      for (int k = 0; k <= t % 16; ++k) grp.push_back(static_cast<int>(rng() % nr));
      check(grp);
    }
  }
  tree_walk_wide_lanes = true;
  walk_layout_leaves_done();
}
