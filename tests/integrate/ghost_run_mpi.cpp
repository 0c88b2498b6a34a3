// A uniform lattice in a periodic box and in a walled box through several
// intervals of the integrator, held by one process and by every process of
// the job in slabs of x: each process makes the ghosts of its own particles,
// the derivative exchange carries their effect to the others, and every
// particle ends with the density and velocity it has on one process.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/mpi.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "integrate/test_ghost_runfix.h"
// The integrator tests' stand-ins (this test program is one source file).

namespace {

using namespace ghostrun;

struct Result {
  double rho = 0, v[3] = {0, 0, 0}, x = 0;
};

// Runs the particles that this process holds (every one, or its slab) and
// returns the results by identity, summed over the processes.
std::vector<double> run(int ibound, bool slabs) {
  const int np = mpiu::size(), me = mpiu::rank();
  sph_run(ibound, 0.01);
  mpi.numproc = slabs ? np : 1;
  mpi.iproc = slabs ? me : 0;
  const double v[3] = {0, 0, 0};
  const std::vector<Body> all = lattice(8, v);
  std::vector<Body> mine;
  std::vector<int> ids;
  for (size_t k = 0; k < all.size(); ++k) {
    const int layer = static_cast<int>(k) / 64;  // x layers of 64 particles
    if (!slabs || layer * np / 8 == me) {
      mine.push_back(all[k]);
      ids.push_back(static_cast<int>(k));
    }
  }
  steptest::load(mine);
  for (size_t i = 0; i < ids.size(); ++i) unique.iunique(static_cast<int32_t>(i) + 1) = ids[i] + 1;
  testutil::TempDir dir;
  steptest::print_to_file();
  steptest::run_intervals(2, 0.01);
  fio::close(8);
  logun.iuprint = 6;
  // density, vx, vy, vz per identity; on one process only the root counts
  std::vector<double> r(4 * all.size(), 0.0);
  if (slabs || me == 0)
    for (size_t i = 0; i < ids.size(); ++i) {
      const int32_t s = static_cast<int32_t>(i) + 1;
      r[4 * ids[i]] = densi.rho(s);
      for (int c = 0; c < 3; ++c) r[4 * ids[i] + 1 + c] = part.vxyzu(c + 1, s);
    }
  mpiu::sum_all(r.data(), static_cast<int>(r.size()));
  return r;
}

class LatticeRunMpi : public ::testing::TestWithParam<int> {};

TEST_P(LatticeRunMpi, SameDensityOnEveryProcessCount) {
  testutil::start_process();
  const std::vector<double> one = run(GetParam(), false);
  const std::vector<double> many = run(GetParam(), true);
  ASSERT_EQ(one.size(), many.size());
  double drho = 0, dv = 0, rmin = 1e30, rmax = 0;
  for (size_t k = 0; k < one.size() / 4; ++k) {
    drho = std::max(drho, std::abs(one[4 * k] - many[4 * k]) / one[4 * k]);
    rmin = std::min(rmin, many[4 * k]);
    rmax = std::max(rmax, many[4 * k]);
    for (int c = 1; c <= 3; ++c) dv = std::max(dv, std::abs(many[4 * k + c]));
  }
  EXPECT_LT(drho, 1e-4);
  EXPECT_LT((rmax - rmin) / rmax, 1e-4);
  EXPECT_LT(dv, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Ghosts, LatticeRunMpi, ::testing::Values(11, 1),
                         [](const auto& info) { return info.param == 11 ? "periodic" : "walled"; });

}  // namespace
