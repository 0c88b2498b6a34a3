// Fixtures of the tree tests: block reset, particle sets, brute-force
// references.
#pragma once
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/testutil.h"
#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/btree.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/f1.h"
#include "commons/kerne.h"
#include "commons/locks.h"
#include "commons/nearmpt.h"
#include "commons/neighbor_P.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "prepare/kernel.h"
#include "tree/tree.h"
#include "tree/treewalk.h"

namespace treefix {

// Runs fn in a forked child (on one thread, see testutil::run_child).
template <class F>
testutil::ChildResult run_child(F fn) {
  return testutil::run_child(fn);
}

struct P3 {
  double x, y, z;
};

// Resets the blocks the tree uses for n slots and sets the constants.
inline void reset(int n) {
  static bool once = false;
  if (!once) {
    omp_init_lock(&locks.locktree);
    once = true;
  }
  testutil::start_process(false);
  ktable();
  ptsoft.psoft = 1e-6;
  ptsoft.iptsoft = 1;
  btree.treeacc = 0.5;
  typef.iselfgrav = 1;
  ptmass.nptmass = 0;
  ptmass.nptmasslocal = 0;
  for (int s = 1; s <= iptdim; ++s) {
    ptmass.listpm(s) = 0;
    planet2.rplanet(s) = 0.0;
  }
  acclist.nlstacc = 0;
  curlist.nlst = 0;
  int m = std::max(n + 10, 2 * n + 4);
  for (int i = 1; i <= m && i <= idim2; ++i) {
    phase.iphase(i) = 0;
    current.iscurrent(i) = 0;
    nlim.nneigh(i) = 0;
    ener1.poten(i) = 0.0f;
    if (i <= idim) ptmass.iptpart(i) = 0;
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = 0.0;
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, i) = 0.0;
  }
  part.npart = n;
  active.nactive = n;
  perform.tperf.zero();
}

// Places points with mass m and smoothing length h in slots 1..n.
inline void place(const std::vector<P3>& pts, double m, double h) {
  reset(static_cast<int>(pts.size()));
  for (size_t k = 0; k < pts.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    dum.dumxyzmh(1, i) = pts[k].x;
    dum.dumxyzmh(2, i) = pts[k].y;
    dum.dumxyzmh(3, i) = pts[k].z;
    dum.dumxyzmh(4, i) = m;
    dum.dumxyzmh(5, i) = h;
  }
}

inline std::vector<P3> random_cube(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<P3> v(n);
  for (auto& p : v) p = {u(g), u(g), u(g)};
  return v;
}

inline std::vector<P3> uniform_sphere(int n, double R, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<P3> v;
  while (static_cast<int>(v.size()) < n) {
    P3 p{u(g), u(g), u(g)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0) v.push_back({R * p.x, R * p.y, R * p.z});
  }
  return v;
}

inline std::vector<P3> lattice(int nside, double dx) {
  std::vector<P3> v;
  for (int i = 0; i < nside; ++i)
    for (int j = 0; j < nside; ++j)
      for (int k = 0; k < nside; ++k) v.push_back({i * dx, j * dx, k * dx});
  return v;
}

// Strongly clustered: a few dense clumps with radial density ~ r^-2.5 inside
// a sparse background.
inline std::vector<P3> clustered(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> gn(0.0, 1.0);
  std::vector<P3> centres = {{0.2, 0.3, 0.4}, {0.7, 0.6, 0.5}, {0.5, 0.8, 0.2}};
  std::vector<P3> v;
  while (static_cast<int>(v.size()) < n) {
    if (u(g) < 0.15) {
      v.push_back({u(g), u(g), u(g)});
      continue;
    }
    const P3& c = centres[static_cast<size_t>(u(g) * 3) % 3];
    double r = 0.2 * std::pow(u(g), 2.0);  // density ~ r^-2.5
    double a = gn(g), b = gn(g), d = gn(g);
    double s = std::sqrt(a * a + b * b + d * d) + 1e-300;
    v.push_back({c.x + r * a / s, c.y + r * b / s, c.z + r * d / s});
  }
  return v;
}

// h from the distance to the k-th nearest particle (brute force; small n),
// so that every particle has a few tens of neighbours.
inline void set_h_from_neighbours(int n, int k) {
  std::vector<double> d2(n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double dx = dum.dumxyzmh(1, j) - dum.dumxyzmh(1, i), dy = dum.dumxyzmh(2, j) - dum.dumxyzmh(2, i),
             dz = dum.dumxyzmh(3, j) - dum.dumxyzmh(3, i);
      d2[j - 1] = dx * dx + dy * dy + dz * dz;
    }
    std::nth_element(d2.begin(), d2.begin() + k, d2.end());
    dum.dumxyzmh(5, i) = 0.5 * std::sqrt(d2[k]);
  }
}

// Brute-force neighbour set of slot i under the walk's rule.
inline std::vector<int> brute_neighbours(int i, int ntot) {
  std::vector<int> v;
  auto gas = [](int8_t p) { return p == 0 || p >= 10; };
  if (!gas(phase.iphase(i))) return v;
  const double hi = dum.dumxyzmh(5, i);
  for (int j = 1; j <= ntot; ++j) {
    if (j == i || !gas(phase.iphase(j))) continue;
    double dx = dum.dumxyzmh(1, j) - dum.dumxyzmh(1, i), dy = dum.dumxyzmh(2, j) - dum.dumxyzmh(2, i),
           dz = dum.dumxyzmh(3, j) - dum.dumxyzmh(3, i);
    double d2 = dx * dx + dy * dy + dz * dz;
    double r = current.iscurrent(j) ? 2.0 * hi : 2.0 * std::max(hi, dum.dumxyzmh(5, j));
    if (d2 < r * r) v.push_back(j);
  }
  return v;
}

// Direct Newtonian gravity of all particles (masses counting in the tree) on slot i.
inline void direct_gravity(int i, int ntot, double& ax, double& ay, double& az, double& pot) {
  ax = ay = az = pot = 0.0;
  for (int j = 1; j <= ntot; ++j) {
    if (j == i || phase.iphase(j) < 0) continue;
    double m = dum.dumxyzmh(4, j) * datums.imassintree(j);
    double dx = dum.dumxyzmh(1, j) - dum.dumxyzmh(1, i), dy = dum.dumxyzmh(2, j) - dum.dumxyzmh(2, i),
           dz = dum.dumxyzmh(3, j) - dum.dumxyzmh(3, i);
    double r2 = dx * dx + dy * dy + dz * dz + 1e-20, r = std::sqrt(r2);
    ax += m * dx / (r2 * r);
    ay += m * dy / (r2 * r);
    az += m * dz / (r2 * r);
    pot -= m / r;
  }
}

// Leaves below tree index k.
inline void leaves_below(int k, std::vector<int>& out) {
  if (k <= parms.ntreepart) {
    out.push_back(k);
    return;
  }
  int d = datums.nodelink(2, k);
  leaves_below(d, out);
  leaves_below(datums.nodelink(1, d), out);
}

}  // namespace treefix
