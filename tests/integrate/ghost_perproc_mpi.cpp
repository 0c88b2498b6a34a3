// Ghosts are made per process from that process's own particles, with no
// exchange: a process without particles builds none and says so, and the
// ghosts of all processes together are those one process holding every
// particle would build.
#include <gtest/gtest.h>

#include <mpi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commons/ghost.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/rbnd.h"
#include "base/mpiutil.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

using Builder = void (*)(int32_t, FArray2<double>&, FArray2<double>&, FArray2<double>*, FArray2<double>*);

// A lattice of 8^3 points in the unit box with one smoothing length, dealt
// out to the processes in slabs of x; process 1 gets nothing.
std::vector<P> lattice(bool all) {
  std::vector<P> p;
  const int n = 8, np = mpiu::size(), me = mpiu::rank();
  for (int a = 0; a < n; ++a) {
    int owner = a * np / n;
    if (owner == 1) owner = 0;
    if (!all && owner != me) continue;
    for (int b = 0; b < n; ++b)
      for (int c = 0; c < n; ++c) {
        P q;
        q.x = -0.5 + (a + 0.5) / n, q.y = -0.5 + (b + 0.5) / n, q.z = -0.5 + (c + 0.5) / n;
        q.h = 0.15;
        q.vx = 0.01 * a, q.vy = 0.02 * b, q.vz = 0.03 * c;
        p.push_back(q);
      }
  }
  return p;
}

// Ghost images keyed by position, as a sorted list of coordinates.
std::vector<std::vector<double>> images() {
  std::vector<std::vector<double>> v;
  for (const auto& g : ghosts()) v.push_back({g.x, g.y, g.z, g.vx, g.vy, g.vz});
  std::sort(v.begin(), v.end());
  return v;
}

class PerProcess : public ::testing::TestWithParam<int> {};

TEST_P(PerProcess, OwnParticlesOnlyAndNoExchange) {
  const int code = GetParam();
  reset();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
  Builder build = code == 11 ? ghostp11 : ghostp1;

  // Every particle on this process alone.
  load(lattice(true));
  {
    Print quiet;
    build(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  }
  const auto all = images();

  // This process's share; the root builds twice while the others wait at
  // no collective of the builder.
  load(lattice(false));
  Print print;
  if (mpiu::rank() == 0) build(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  build(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  const auto mine = images();
  for (const auto& g : ghosts()) {
    ASSERT_LE(g.ireal, part.npart);
  }
  if (mpiu::rank() == 1) {
    EXPECT_EQ(ghost.nghost, 0);
  }
  const auto lines = print.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            " npart, nghost " + std::to_string(part.npart) + " " + std::to_string(ghost.nghost));

  // Every image made here is one that the single holder makes too, and the
  // counts add up to its count.
  for (const auto& g : mine) EXPECT_TRUE(std::binary_search(all.begin(), all.end(), g));
  EXPECT_EQ(mpiu::sum_all(static_cast<int32_t>(mine.size())), static_cast<int32_t>(all.size()));
  MPI_Barrier(MPI_COMM_WORLD);
}

INSTANTIATE_TEST_SUITE_P(Ghosts, PerProcess, ::testing::Values(11, 1),
                         [](const auto& info) { return info.param == 11 ? "periodic" : "walled"; });

}  // namespace
