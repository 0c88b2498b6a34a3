// The particles, the stored results and the evaluation that the gravity
// tests of several processes share: a clustered self-gravitating set with
// optional point masses, one evaluation (call 1, then a second one in which
// only some particles are advanced) whose results are kept by identity, and
// the comparison of two such results bit for bit.  Included by the tests
// after the fixture.

#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>
#include "commons/btree.h"
#include "commons/compact.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/gradhterms.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "sph/densityiterate.h"
#include "sph/exchange.h"
#include "tree/tree.h"

namespace {

using sphtest::Particle;

struct Body {
  Particle p;
  int kind;
};

// Everything the evaluation stores per particle, and its own neighbours by
// identity (in stored order).
struct Stored {
  bool have = false;
  double h = 0, a[4] = {0, 0, 0, 0};
  float rho = 0, dumrho = 0, gradh1 = 0, gradh2 = 0, pot = 0, divv = 0, curlv = 0, pr = 0, cs = 0;
  int32_t nneigh = 0;
  std::vector<int> neigh;
};

// A centrally condensed cloud with a few clumps and one particle far out.
std::vector<Body> clumpy_set(unsigned seed, bool ptmasses) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Body> b;
  auto sphere = [&](int n, double R, double cx, double cy, double cz) {
    for (int k = 0; k < n; ++k) {
      const double r = R * std::pow(u(g), 1.0 / 1.5);
      const double ct = 2 * u(g) - 1, st = std::sqrt(1 - ct * ct), ph = 2 * M_PI * u(g);
      const double rho = 1.5 * n / (4 * M_PI * R * R * R) * std::pow(r / R + 1e-2, -1.5);
      b.push_back({{cx + r * st * std::cos(ph), cy + r * st * std::sin(ph), cz + r * ct, 1.0,
                    1.2 * std::cbrt(1.0 / rho), -0.05 * st * std::cos(ph), -0.05 * st * std::sin(ph),
                    -0.05 * ct, 1.0},
                   0});
    }
  };
  sphere(1200, 6.0, 0, 0, 0);
  sphere(150, 1.0, 3.5, 1.0, 0.5);
  sphere(150, 1.0, -3.0, -2.0, 1.0);
  // Far from everything: no neighbour on any process, it iterates by
  // bisection for many passes while the others are done.
  b.push_back({{30.0, 0.5, -0.5, 1.0, 1.5, 0, 0, 0, 1.0}, 0});
  if (ptmasses) {
    b.push_back({{-1.5, 0.2, 0.1, 30.0, 0.5, 0.0, 0.1, 0.0, 0.0}, 1});
    b.push_back({{1.7, -0.3, 0.0, 20.0, 0.5, 0.0, -0.1, 0.0, 0.0}, 1});
  }
  return b;
}

// Evaluates the selected bodies (call 1, then a second evaluation in which
// only the odd identities and the point masses are advanced), by the given
// scheme.  Results by identity.
std::vector<Stored> run(const std::vector<Body>& all, int nproc, int rank, bool once,
                        double treeacc, const std::function<bool(const Body&)>& mine) {
  sphtest::reset_run();
  typef.iselfgrav = 1;
  btree.treeacc = treeacc;
  mpi.numproc = nproc;
  mpi.iproc = rank;
  logun.iuprint = 41;  // the iteration's warnings away from standard output
  density_gravity_once = once;
  std::vector<Particle> sel;
  std::vector<int> ids, kinds;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (mine(all[k])) {
      sel.push_back(all[k].p);
      ids.push_back(static_cast<int>(k) + 1);
      kinds.push_back(all[k].kind);
    }
  sphtest::load(sel);
  for (const Body& b : all) ptmass.nptmasstot += b.kind >= 1 && b.kind <= 9;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const int32_t s = static_cast<int32_t>(i) + 1;
    unique.iunique(s) = ids[i];
    phase.iphase(s) = static_cast<int8_t>(kinds[i]);
    if (kinds[i] >= 1 && kinds[i] <= 9) {
      const int32_t n = ++ptmass.nptmass;
      ptmass.listpm(n) = s;
      ptmass.iptpart(s) = static_cast<int16_t>(n);
    }
  }
  sphtest::evaluate();
  int32_t n = 0;
  for (std::size_t i = 1; i <= sel.size(); ++i) {
    const bool cur = ids[i - 1] % 2 == 1 || (kinds[i - 1] >= 1 && kinds[i - 1] <= 9);
    current.iscurrent(i) = cur;
    if (cur) curlist.listcur(++n) = static_cast<int32_t>(i);
    if (!cur) timei.it1(i) = timei.imaxstep;
  }
  curlist.nlst = n;
  for (std::size_t i = 1; i <= sel.size(); ++i) dum.dumxyzmh(5, i) *= 1.03;
  sphtest::evaluate();
  density_gravity_once = true;

  std::vector<Stored> r(all.size() + 1);
  for (std::size_t i = 1; i <= sel.size(); ++i) {
    if (!current.iscurrent(i)) continue;
    Stored& x = r[ids[i - 1]];
    x.have = true;
    x.h = dum.dumxyzmh(5, i);
    for (int c = 0; c < 4; ++c) x.a[c] = f1.f1vxyzu(c + 1, i);
    x.rho = densi.rho(i);
    x.dumrho = dumderivi.dumrho(i);
    x.gradh1 = gradhterms.gradhs(1, i);
    x.gradh2 = gradhterms.gradhs(2, i);
    x.pot = ener1.poten(i);
    x.divv = divve.divv(i);
    x.curlv = divve.curlv(i);
    x.pr = eosq.pr(i);
    x.cs = eosq.vsound(i);
    x.nneigh = nlim.nneigh(i);
  }
  // Own neighbours of the own entries, by identity.
  for (int32_t e = 1; e <= compact.ncompactlocal; ++e) {
    const int32_t i = compact.compentry(3, e);
    Stored& x = r[ids[i - 1]];
    for (int32_t k = 1; k <= compact.compentry(1, e); ++k) {
      const int32_t j = compact.compneigh(compact.compentry(2, e) + k);
      x.neigh.push_back(j <= part.npart ? ids[j - 1] : -1);
    }
  }
  return r;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_identical(const std::vector<Stored>& x, const std::vector<Stored>& y, const char* what,
                      int min_checked = 700, bool gravity = true) {
  int checked = 0;
  for (std::size_t id = 1; id < x.size(); ++id) {
    const Stored &p = x[id], &q = y[id];
    ASSERT_EQ(p.have, q.have) << what << id;
    if (!p.have) continue;
    ++checked;
    EXPECT_TRUE(same_bits(p.h, q.h)) << what << " h " << id;
    for (int c = 0; c < 4 && gravity; ++c) EXPECT_TRUE(same_bits(p.a[c], q.a[c])) << what << " a " << c << " " << id;
    EXPECT_TRUE(same_bits(p.rho, q.rho)) << what << " rho " << id;
    EXPECT_TRUE(same_bits(p.dumrho, q.dumrho)) << what << " dumrho " << id;
    EXPECT_TRUE(same_bits(p.gradh1, q.gradh1)) << what << " gradhs1 " << id;
    EXPECT_TRUE(same_bits(p.gradh2, q.gradh2)) << what << " gradhs2 " << id;
    if (gravity) {
      EXPECT_TRUE(same_bits(p.pot, q.pot)) << what << " poten " << id;
    }
    EXPECT_TRUE(same_bits(p.divv, q.divv)) << what << " divv " << id;
    EXPECT_TRUE(same_bits(p.curlv, q.curlv)) << what << " curlv " << id;
    EXPECT_TRUE(same_bits(p.pr, q.pr)) << what << " pr " << id;
    EXPECT_TRUE(same_bits(p.cs, q.cs)) << what << " vsound " << id;
    EXPECT_EQ(p.nneigh, q.nneigh) << what << " nneigh " << id;
    EXPECT_EQ(p.neigh, q.neigh) << what << " neighbours " << id;
  }
  EXPECT_GT(checked, min_checked) << what;
}

}  // namespace
