// The gravity exchange after agreement through locally essential trees must
// store every quantity bit for bit as the exchange of particles does: each
// process walks the part of every other process's tree that its particles can
// open exactly as that process would have walked it for them, and adds the
// partial sums in the same order.  Checked on a uniform, a clustered and a disc
// set with point masses, and on a job where one process holds no particle.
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
#include "sph/exchange_gravity.h"
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

#include "sph/gravsets.h"  // after the fixture, which it uses

namespace {

// A jittered cubic lattice of 12^3 particles at rest.
std::vector<Body> uniform_set(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-0.2, 0.2);
  std::vector<Body> b;
  const int n = 12;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        b.push_back({{i - 5.5 + u(g), j - 5.5 + u(g), k - 5.5 + u(g), 1.0, 1.2, 0.01 * u(g), 0.01 * u(g),
                      0.01 * u(g), 1.0},
                     0});
  return b;
}

// A thin rotating disc (surface density falling as 1/R) around a central
// point mass, with a second point mass orbiting in it.
std::vector<Body> disc_set(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Body> b;
  const int n = 1600;
  for (int k = 0; k < n; ++k) {
    const double R = 1.0 + 9.0 * u(g), ph = 2 * M_PI * u(g), z = 0.05 * R * (2 * u(g) - 1);
    const double v = std::sqrt(400.0 / R);
    const double rho = n / (2 * M_PI * 9.0 * R * 0.1 * R);
    b.push_back({{R * std::cos(ph), R * std::sin(ph), z, 0.1, 1.2 * std::cbrt(0.1 / rho), -v * std::sin(ph),
                  v * std::cos(ph), 0.0, 1.0},
                 0});
  }
  b.push_back({{0.0, 0.0, 0.0, 400.0, 0.5, 0.0, 0.0, 0.0, 0.0}, 1});
  b.push_back({{5.5, 0.0, 0.0, 4.0, 0.3, 0.0, std::sqrt(400.0 / 5.5), 0.0, 0.0}, 1});
  return b;
}

// Slabs in x of the set's extent over the given number of processes.
int slab(const Body& b, double lo, double hi, int n) {
  const int s = static_cast<int>((b.p.x - lo) / (hi - lo) * n);
  return std::min(std::max(s, 0), n - 1);
}

struct Set {
  const char* name;
  std::vector<Body> bodies;
  double lo, hi;  // x range of the slabs
  bool empty;     // the last process holds nothing
};

TEST(GravityEssential, StoresTheSumsOfTheExchangeOfParticles) {
  const int np = mpiu::size(), me = mpiu::rank();
  if (np < 2) GTEST_SKIP();
  // On one thread: the pair forces' locks order their sums by thread arrival.
  const int nthreads = omp_get_max_threads();
  omp_set_num_threads(1);
  const Set sets[] = {
      {"uniform", uniform_set(5), -6.0, 6.0, false},
      {"clustered", clumpy_set(23, false), -6.5, 6.5, false},
      {"clustered with point masses", clumpy_set(23, true), -6.5, 6.5, false},
      {"disc with point masses", disc_set(7), -10.0, 10.0, false},
      {"clustered, last process empty", clumpy_set(29, true), -6.5, 6.5, true},
  };
  for (const Set& s : sets) {
    const int nslab = s.empty ? np - 1 : np;
    auto mine = [&](const Body& b) { return slab(b, s.lo, s.hi, nslab) == me; };
    const int64_t before = exch::gravity_essential_used;
    exch::gravity_essential = true;
    const std::vector<Stored> trees = run(s.bodies, np, me, true, 0.5, mine);
    const int64_t used = exch::gravity_essential_used - before;
    exch::gravity_essential = false;
    const std::vector<Stored> particles = run(s.bodies, np, me, true, 0.5, mine);
    exch::gravity_essential = true;
    // Both evaluations of the run took the trees.
    EXPECT_EQ(used, 2) << s.name;
    int n = 0;
    for (const Stored& x : trees) n += x.have;
    expect_identical(trees, particles, s.name, s.empty && me == np - 1 ? -1 : 50);
    if (me == np - 1 && s.empty) {
      EXPECT_EQ(n, 0) << s.name;
    }
  }
  omp_set_num_threads(nthreads);
}

// When the trees do not fit their work storage on some process, every
// process takes the exchange of particles for that evaluation, with the same
// results.
TEST(GravityEssential, FallsBackToTheExchangeOfParticlesWhenTheTreesDoNotFit) {
  const int np = mpiu::size(), me = mpiu::rank();
  if (np < 2) GTEST_SKIP();
  const int nthreads = omp_get_max_threads();
  omp_set_num_threads(1);
  const std::vector<Body> all = clumpy_set(23, true);
  auto mine = [&](const Body& b) { return slab(b, -6.5, 6.5, np) == me; };
  // Room for the point masses and a few entries on the last process only.
  exch::gravity_essential_room = me == np - 1 ? 4096 : -1;
  const int64_t before = exch::gravity_essential_used;
  const std::vector<Stored> small = run(all, np, me, true, 0.5, mine);
  EXPECT_EQ(exch::gravity_essential_used - before, 0);
  exch::gravity_essential_room = -1;
  exch::gravity_essential = false;
  const std::vector<Stored> particles = run(all, np, me, true, 0.5, mine);
  exch::gravity_essential = true;
  expect_identical(small, particles, "fallback", 50);
  omp_set_num_threads(nthreads);
}

}  // namespace
