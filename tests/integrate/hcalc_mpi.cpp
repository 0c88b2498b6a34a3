// First smoothing lengths of one particle set held by one process and by all
// the processes of the job, each holding the particles of its own slab (with
// three processes one of them holds none): every particle gets the same
// smoothing length and density as on one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "commons/densi.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "support/testutil.h"
// The derivative tests' fixtures and their stand-ins for services not yet in
// the program (this test program is one source file).
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

namespace {

using sphtest::Particle;

// A jittered lattice of 12^3 particles of spacing 1, with smoothing lengths
// far from their final values.
std::vector<Particle> particle_set() {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<Particle> p = sphtest::lattice(12, 1.0);
  for (Particle& q : p) {
    q.x += 0.2 * u(g);
    q.y += 0.2 * u(g);
    q.z += 0.2 * u(g);
    q.h = 2.0 + u(g);
  }
  return p;
}

struct Result {
  double h = 0, rho = 0;
};

// Loads the particles that `mine` selects with their identities, runs hcalc
// on nproc processes and returns the results by identity (1-based).
template <class F>
std::vector<Result> hcalc_on(const std::vector<Particle>& all, int nproc, int rank, F mine,
                             std::vector<int>& ids) {
  sphtest::reset_run();
  typef.ibound = 0;
  mpi.numproc = nproc;
  mpi.iproc = rank;
  std::vector<Particle> sel;
  ids.clear();
  for (size_t k = 0; k < all.size(); ++k)
    if (mine(all[k])) {
      sel.push_back(all[k]);
      ids.push_back(static_cast<int>(k) + 1);
    }
  sphtest::load(sel);
  for (size_t i = 0; i < sel.size(); ++i) unique.iunique(static_cast<int32_t>(i) + 1) = ids[i];
  hcalc();
  fio::flush_all();
  std::vector<Result> r(all.size() + 1);
  for (size_t i = 1; i <= sel.size(); ++i) r[ids[i - 1]] = {part.xyzmh(5, i), densi.rho(i)};
  return r;
}

TEST(HcalcMpi, SameSmoothingLengthsOnEveryProcessCount) {
  const int np = mpiu::size(), me = mpiu::rank();
  testutil::start_process();
  const std::vector<Particle> all = particle_set();
  std::vector<int> allids, ids;
  const std::vector<Result> ref = hcalc_on(all, 1, 0, [](const Particle&) { return true; }, allids);

  // slabs in x; with three processes or more the last one holds nothing
  const int nslab = np >= 3 ? np - 1 : np;
  auto owner = [&](const Particle& p) {
    const int s = static_cast<int>((p.x + 6.0) / 12.0 * nslab);
    return std::clamp(s, 0, nslab - 1);
  };
  const std::vector<Result> got =
      hcalc_on(all, np, me, [&](const Particle& p) { return owner(p) == me; }, ids);
  const int32_t nmine = static_cast<int32_t>(ids.size());
  EXPECT_EQ(mpiu::sum_all(nmine), static_cast<int32_t>(all.size()));
  if (np >= 3 && me == np - 1) {
    EXPECT_EQ(nmine, 0);
  }
  double worst_h = 0, worst_rho = 0;
  for (int id : ids) {
    ASSERT_GT(ref[id].h, 0.0);
    worst_h = std::max(worst_h, std::fabs(got[id].h - ref[id].h) / ref[id].h);
    worst_rho = std::max(worst_rho, std::fabs(got[id].rho - ref[id].rho) / ref[id].rho);
  }
  worst_h = mpiu::max_all(worst_h);
  worst_rho = mpiu::max_all(worst_rho);
  // the same sums in another order: agreement to the rounding of the stored
  // 4-byte values, far inside the iteration tolerance
  EXPECT_LT(worst_h, 1e-5);
  EXPECT_LT(worst_rho, 1e-5);
  if (me == 0) std::printf("  np=%d worst h %.1e rho %.1e\n", np, worst_h, worst_rho);
}

}  // namespace
