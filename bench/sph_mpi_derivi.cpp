// Speed of one derivative evaluation split over MPI processes in slabs, at a
// fixed total number of particles: seconds per evaluation, bytes sent per
// evaluation (all processes together) and the share of the time spent in
// the exchanges' MPI calls.  Run by hand, for example
//   OMP_NUM_THREADS=1 mpirun -np 4 bench_sph_mpi_derivi [N] [evaluations] [self-gravity]
//   OMP_NUM_THREADS=4 mpirun --bind-to none -np 2 bench_sph_mpi_derivi 64000
// (default N = 15625 on a jittered cubic lattice, 3 timed evaluations after
// one that converges the smoothing lengths, self-gravity on with the tree
// opening criterion 0.5; 0 as third argument switches it off).
#include <mpi.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/dum.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "sph/exchange.h"
// The fixtures of the derivative tests (kernel tables, run reset, loading)
// and the stand-ins of services not yet in the program.
#include "../tests/sph/fallbacks.cpp"
#include "../tests/sph/sphfixture.cpp"

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int np = 1, me = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  // The schedule the program's start-up sets.
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  const int ntarget = argc > 1 ? std::atoi(argv[1]) : 15625;
  const int nevals = argc > 2 ? std::atoi(argv[2]) : 3;
  const int selfgrav = argc > 3 ? std::atoi(argv[3]) : 1;
  const int n1 = std::max(2, static_cast<int>(std::lround(std::cbrt(static_cast<double>(ntarget)))));

  // Jittered lattice of unit spacing with small random velocities.
  std::mt19937 g(12345);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<sphtest::Particle> all;
  const double off = 0.5 * (n1 - 1);
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n1; ++k)
        all.push_back({i - off + 0.2 * u(g), j - off + 0.2 * u(g), k - off + 0.2 * u(g), 1.0, 1.2,
                       0.1 * u(g), 0.1 * u(g), 0.1 * u(g), 1.0});
  std::vector<sphtest::Particle> mine;
  std::vector<int> ids;
  for (std::size_t k = 0; k < all.size(); ++k) {
    int s = static_cast<int>((all[k].x + off + 0.5) / (n1 + 0.0) * np);
    s = std::min(std::max(s, 0), np - 1);
    if (s == me) {
      mine.push_back(all[k]);
      ids.push_back(static_cast<int>(k) + 1);
    }
  }

  sphtest::reset_run();
  cgas.encal = "a";
  typef.iartvisc = 1;
  typef.ipdvwork = 1;
  typef.ishockheat = 1;
  typef.iselfgrav = selfgrav;
  btree.treeacc = 0.5;
  mpi.numproc = np;
  mpi.iproc = me;
  logun.iuprint = 41;  // warnings of the iteration away from standard output
  sphtest::load(mine);
  for (std::size_t i = 0; i < ids.size(); ++i) unique.iunique(static_cast<int64_t>(i) + 1) = ids[i];
  sphtest::evaluate();  // converges h

  double tsum = 0, mpisum = 0;
  long long bytes = 0;
  for (int e = 0; e < nevals; ++e) {
    for (std::size_t i = 1; i <= mine.size(); ++i) dum.dumxyzmh(5, i) *= 1.02;  // some passes to do
    exch::traffic() = {};
    MPI_Barrier(MPI_COMM_WORLD);
    const double t0 = MPI_Wtime();
    sphtest::evaluate();
    MPI_Barrier(MPI_COMM_WORLD);
    tsum += MPI_Wtime() - t0;
    mpisum += exch::traffic().seconds;
    bytes += exch::traffic().bytes;
  }
  double tmax = 0, mpimean = 0;
  long long btot = 0;
  MPI_Reduce(&tsum, &tmax, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  MPI_Reduce(&mpisum, &mpimean, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(&bytes, &btot, 1, MPI_LONG_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
  if (me == 0) {
    const double per = tmax / nevals;
    mpimean /= np;
    std::printf("# machine: %ld cores online; %d ranks x %d threads; N = %zu; self-gravity %d\n",
                sysconf(_SC_NPROCESSORS_ONLN), np, omp_get_max_threads(), all.size(), selfgrav);
    std::printf("# ranks threads      N   s/eval   MB sent/eval   MPI share\n");
    std::printf("%7d %7d %6zu %8.3f %14.3f %10.1f%%\n", np, omp_get_max_threads(), all.size(), per,
                btot / 1.0e6 / nevals, 100.0 * mpimean / tmax);
  }
  MPI_Finalize();
  return 0;
}
