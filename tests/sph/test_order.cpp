// One derivative evaluation of the same particles in different slot orders
// and on different thread counts: every particle's results, found by its
// identity, are the same to the last bit.  A run continued from a dump, whose
// slots are sorted afresh, relies on this.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/f1.h"
#include "commons/gradhterms.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "sphfixture.h"

namespace {

using sphtest::Particle;

// A small generator of its own, so that the sets are the same everywhere.
struct Lcg {
  uint64_t s;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;  // [0, 1)
  }
};

std::vector<Particle> cloud(int n, uint64_t seed) {
  Lcg g{seed};
  std::vector<Particle> p;
  for (int i = 0; i < n; ++i) {
    const double x = 2 * g.next() - 1, y = 2 * g.next() - 1, z = 2 * g.next() - 1;
    p.push_back({x, y, z, (0.5 + g.next()) / n, 0.25, 0.5 * y, -0.5 * x, 0.3 * (g.next() - 0.5),
                 0.5 + g.next()});
  }
  return p;
}

// A lattice with a shear flow: many equal distances, as at the start of a run.
std::vector<Particle> sheared_lattice(int n) {
  std::vector<Particle> p = sphtest::lattice(n, 1.0 / n, 1.0 / (n * n * n));
  for (Particle& q : p) {
    q.vx = 0.05 * std::sin(6.283185307179586 * q.y);
    q.vz = 0.02 * q.x;
  }
  return p;
}

// The bytes of every result of the particle of identity id, in identity
// order.
using Results = std::vector<std::string>;

// Loads the particles into the slots given by order (slot k + 1 holds the
// particle of identity order[k] + 1), evaluates on nthreads threads and
// returns the results by identity.
Results evaluate_in(const std::vector<Particle>& set, const std::vector<int>& order, int nthreads,
                    bool gravity) {
  sphtest::reset_run();
  typef.iartvisc = 1;
  typef.ipdvwork = 1;
  cgas.encal = "a";
  if (gravity) {
    typef.iselfgrav = 1;
    btree.treeacc = 0.5;  // distant nodes are accepted
  }
  std::vector<Particle> slots;
  for (int k : order) slots.push_back(set[k]);
  sphtest::load(slots);
  for (std::size_t s = 1; s <= order.size(); ++s) unique.iunique(s) = order[s - 1] + 1;
  const int before = omp_get_max_threads();
  omp_set_num_threads(nthreads);
  sphtest::evaluate();
  omp_set_num_threads(before);
  Results r(set.size());
  for (std::size_t s = 1; s <= order.size(); ++s) {
    std::string& b = r[order[s - 1]];
    auto put = [&b](const auto& v) { b.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    for (int c = 1; c <= 4; ++c) put(f1.f1vxyzu(c, s));
    put(dum.dumxyzmh(5, s));
    put(densi.rho(s));
    put(ener1.poten(s));
    put(ener1.dq(s));
    put(divve.divv(s));
    put(divve.curlv(s));
    put(gradhterms.gradhs(1, s));
    put(nlim.nneigh(s));
  }
  return r;
}

struct Case {
  const char* name;
  std::vector<Particle> set;
  bool gravity;
};

TEST(SlotOrder, ResultsByIdentityAreTheSameInEverySlotOrderAndOnAnyThreadCount) {
  const Case cases[] = {
      {"cloud with tree gravity", cloud(700, 11), true},
      {"cloud without gravity", cloud(700, 12), false},
      {"sheared lattice", sheared_lattice(8), false},
      {"lattice with tree gravity", sheared_lattice(7), true},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.set.size());
    std::vector<int> ident(n), reversed(n), shuffled(n);
    std::iota(ident.begin(), ident.end(), 0);
    std::reverse_copy(ident.begin(), ident.end(), reversed.begin());
    shuffled = ident;
    Lcg g{99};
    for (int i = n - 1; i > 0; --i) std::swap(shuffled[i], shuffled[static_cast<int>(g.next() * (i + 1))]);
    const Results ref = evaluate_in(c.set, ident, 1, c.gravity);
    struct Run {
      const char* what;
      const std::vector<int>* order;
      int threads;
    };
    const Run runs[] = {{"reversed slots", &reversed, 1},
                        {"shuffled slots", &shuffled, 1},
                        {"shuffled slots on 4 threads", &shuffled, 4},
                        {"shuffled slots on 4 threads again", &shuffled, 4},
                        {"in order on 3 threads", &ident, 3}};
    for (const Run& run : runs) {
      const Results r = evaluate_in(c.set, *run.order, run.threads, c.gravity);
      int differ = 0, first = -1;
      for (int id = 0; id < n; ++id)
        if (r[id] != ref[id]) {
          ++differ;
          if (first < 0) first = id + 1;
        }
      EXPECT_EQ(differ, 0) << c.name << ", " << run.what << ": first differing identity " << first;
    }
  }
}

}  // namespace
