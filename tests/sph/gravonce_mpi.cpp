// The density iteration sums each particle's gravity once, at its converged
// h, with one exchange of partial gravity after the processes agree.  Here it
// is checked against the straightforward scheme (every pass walked with
// gravity, partial gravity exchanged in every pass) on a clustered
// self-gravitating set: on one process every stored quantity is equal bit
// for bit, but for the tree gravity, which the walk after agreement takes
// with the nodes' smoothing lengths brought up to the converged ones (within
// the tree's error of the other); on all the processes of the job (slabs)
// they agree within the iteration tolerance, and with the one-process result.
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
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

#include "sph/gravsets.h"  // after the fixture, which it uses

namespace {

struct Worst {
  double h = 0, rho = 0, a = 0, pot = 0;
};

// Largest differences of the stored values over the current particles: h and
// density relative, acceleration and potential relative to their rms.
Worst compare(const std::vector<Stored>& x, const std::vector<Stored>& y) {
  double as = 0, ps = 0;
  int n = 0;
  for (std::size_t id = 1; id < y.size(); ++id) {
    if (!y[id].have) continue;
    as += y[id].a[0] * y[id].a[0] + y[id].a[1] * y[id].a[1] + y[id].a[2] * y[id].a[2];
    ps += static_cast<double>(y[id].pot) * y[id].pot;
    ++n;
  }
  as = std::sqrt(as / n);
  ps = std::sqrt(ps / n);
  Worst w;
  for (std::size_t id = 1; id < y.size(); ++id) {
    if (!x[id].have || !y[id].have) continue;
    const Stored &p = x[id], &q = y[id];
    if (q.rho > 0) {
      w.h = std::max(w.h, std::fabs(p.h - q.h) / q.h);
      w.rho = std::max(w.rho, std::fabs(static_cast<double>(p.rho) - q.rho) / q.rho);
    }
    double da = 0;
    for (int c = 0; c < 3; ++c) da += (p.a[c] - q.a[c]) * (p.a[c] - q.a[c]);
    w.a = std::max(w.a, std::sqrt(da) / as);
    w.pot = std::max(w.pot, std::fabs(static_cast<double>(p.pot) - q.pot) / ps);
  }
  return w;
}

// Gathers the results of every process's own particles on every process.
std::vector<Stored> gather(const std::vector<Stored>& mine) {
  const std::size_t n = mine.size();
  std::vector<double> buf(n * 7, 0.0);
  for (std::size_t id = 1; id < n; ++id) {
    if (!mine[id].have) continue;
    double* b = &buf[7 * id];
    b[0] = 1;
    b[1] = mine[id].h;
    b[2] = mine[id].a[0];
    b[3] = mine[id].a[1];
    b[4] = mine[id].a[2];
    b[5] = mine[id].rho;
    b[6] = mine[id].pot;
  }
  mpiu::sum_all(buf.data(), static_cast<int>(buf.size()));
  std::vector<Stored> all(n);
  for (std::size_t id = 1; id < n; ++id) {
    const double* b = &buf[7 * id];
    if (b[0] == 0) continue;
    all[id].have = true;
    all[id].h = b[1];
    all[id].a[0] = b[2];
    all[id].a[1] = b[3];
    all[id].a[2] = b[4];
    all[id].rho = static_cast<float>(b[5]);
    all[id].pot = static_cast<float>(b[6]);
  }
  return all;
}

struct Case {
  const char* name;
  bool ptmasses;
  double treeacc;
};
const Case cases[] = {
    {"clustered, tree gravity", false, 0.5},
    {"clustered, direct gravity", false, 0.0},
    {"clustered with point masses", true, 0.5},
};

TEST(GravityOnce, BitIdenticalToEveryPassGravityOnOneProcess) {
  // On one thread: the pair forces add into their neighbours under locks in
  // the order the threads arrive, so with several threads the accelerations
  // and potentials of two runs of either scheme differ in the last bits.
  const int nthreads = omp_get_max_threads();
  omp_set_num_threads(1);
  for (const Case& c : cases) {
    const std::vector<Body> all = clumpy_set(23, c.ptmasses);
    auto everything = [](const Body&) { return true; };
    const std::vector<Stored> fast = run(all, 1, 0, true, c.treeacc, everything);
    const std::vector<Stored> ref = run(all, 1, 0, false, c.treeacc, everything);
    // With an opening angle the gravity walk after agreement opens the nodes
    // by their converged smoothing lengths, the every-pass walks by those of
    // the tree's build: a node one scheme opens the other may take whole, so
    // the tree gravity agrees within the tree's error; the direct sums and
    // everything else agree bit for bit.
    const bool tree = c.treeacc > 0;
    expect_identical(fast, ref, c.name, 700, !tree);
    if (tree) {
      const Worst w = compare(fast, ref);
      EXPECT_LT(w.a, 5e-3) << c.name;
      EXPECT_LT(w.pot, 5e-3) << c.name;
    }
    // The far particle has no neighbour and still feels the whole cloud.
    const Stored& far = fast[1501];
    ASSERT_TRUE(far.have);
    EXPECT_LT(far.a[0], 0.0);
  }
  omp_set_num_threads(nthreads);
}

// Slabs in x over the cloud; the far particle joins the last slab, so that
// its gravity is almost all from the other processes.
int slab_owner(const Body& b, int np) {
  const int s = static_cast<int>((b.p.x + 6.5) / 13.0 * np);
  return std::min(std::max(s, 0), np - 1);
}

TEST(GravityOnce, AgreesAcrossProcesses) {
  const int np = mpiu::size(), me = mpiu::rank();
  for (const Case& c : cases) {
    const std::vector<Body> all = clumpy_set(23, c.ptmasses);
    auto mine = [&](const Body& b) { return slab_owner(b, np) == me; };
    const std::vector<Stored> one = run(all, 1, 0, true, c.treeacc, [](const Body&) { return true; });
    const std::vector<Stored> fast = gather(run(all, np, me, true, c.treeacc, mine));
    const std::vector<Stored> ref = gather(run(all, np, me, false, c.treeacc, mine));
    // The same sums in another order: a particle may stop a pass earlier or
    // later, so h and density agree within the iteration tolerance; with an
    // opening criterion each process's tree has its own error.
    const double gtol = c.treeacc > 0 ? 5e-3 : 1e-4;
    for (const auto& [w, what] : {std::pair{compare(fast, ref), "every-pass gravity"},
                                  std::pair{compare(fast, one), "one process"}}) {
      EXPECT_LT(w.h, 1e-3) << c.name << " vs " << what;
      EXPECT_LT(w.rho, 3e-3) << c.name << " vs " << what;
      EXPECT_LT(w.a, gtol) << c.name << " vs " << what;
      EXPECT_LT(w.pot, gtol) << c.name << " vs " << what;
      if (me == 0)
        std::printf("  %-28s np=%d vs %-18s worst h %.1e rho %.1e a %.1e pot %.1e\n", c.name, np,
                    what, w.h, w.rho, w.a, w.pot);
    }
    // The far particle: its gravity is that of all processes.
    const Stored &f = fast[1501], &o = one[1501];
    ASSERT_TRUE(f.have && o.have);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.a[k], o.a[k], 1e-3 * std::fabs(o.a[0])) << c.name << k;
    EXPECT_NEAR(f.pot, o.pot, 1e-3 * std::fabs(o.pot)) << c.name;
  }
}

// When the particles of all peers do not fit this process's slots at once,
// the exchange after agreement takes one peer at a time around a ring; it
// must give the results of the exchange that posts every message at once
// bit for bit (the answers are added in the same peer order, the own gravity
// last).
TEST(GravityOnce, RingExchangeGivesTheResultsOfThePostedOne) {
  const int np = mpiu::size(), me = mpiu::rank();
  if (np < 2) GTEST_SKIP();
  const int nthreads = omp_get_max_threads();
  omp_set_num_threads(1);  // the pair forces' locks order their sums by thread arrival
  for (const Case& c : cases) {
    const std::vector<Body> all = clumpy_set(23, c.ptmasses);
    auto mine = [&](const Body& b) { return slab_owner(b, np) == me; };
    const std::vector<Stored> posted = run(all, np, me, true, c.treeacc, mine);
    exch::gravity_ring_only = true;
    const std::vector<Stored> ring = run(all, np, me, true, c.treeacc, mine);
    exch::gravity_ring_only = false;
    expect_identical(posted, ring, c.name, 100);
  }
  omp_set_num_threads(nthreads);
}

// The gravity walks of neighbouring particles made together (own particles,
// on one process and while the exchange's messages travel) give every stored
// result of the walks made one by one, bit for bit.
TEST(GravityOnce, GroupedWalksGiveThePlainWalksResults) {
  const int np = mpiu::size(), me = mpiu::rank();
  const int nthreads = omp_get_max_threads();
  omp_set_num_threads(1);  // the pair forces' locks order their sums by thread arrival
  for (const Case& c : cases) {
    const std::vector<Body> all = clumpy_set(29, c.ptmasses);
    auto mine = [&](const Body& b) { return slab_owner(b, np) == me; };
    const std::vector<Stored> grouped = run(all, np, me, true, c.treeacc, mine);
    tree_walk_grouped = false;
    const std::vector<Stored> plain = run(all, np, me, true, c.treeacc, mine);
    tree_walk_grouped = true;
    expect_identical(grouped, plain, c.name, 100);
  }
  omp_set_num_threads(nthreads);
}

}  // namespace
