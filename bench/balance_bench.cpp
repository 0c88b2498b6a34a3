// Speed of one balance after an interval: N particles in all (default 10^6)
// spread over the processes, types b, c (4 processes or more) and d, a
// uniform cube and a centrally condensed sphere, with 0.1 %, 1 % and 10 % of
// the particles moved to new places since the last balance.  Per case: the
// wall time (largest over the processes) of the fit with its bisection
// passes, the count ring, the turns, the hole filling, the bins, and the
// ghosts with the tree; bytes moved (all processes); and the largest over
// the mean particle count after the balance.  Run by hand, for example
//   OMP_NUM_THREADS=1 mpirun -np 4 bench_balance_bench [N] > /dev/null
// (the balance diagnostics go to standard output, the table to standard error).
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/dum.h"
#include "commons/inactive.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "base/constants.h"
#include "driver/startup.h"

namespace {

int np = 1, me = 0;

void position(bool condensed, std::mt19937_64& g, double p[3]) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if (!condensed) {
    for (int a = 0; a < 3; ++a) p[a] = u(g);
    return;
  }
  // Density falling as r^-2 inside the unit sphere: r uniform in (0, 1).
  double d[3], r2 = 0;
  do {
    r2 = 0;
    for (int a = 0; a < 3; ++a) {
      d[a] = u(g);
      r2 += d[a] * d[a];
    }
  } while (r2 > 1.0 || r2 == 0.0);
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(g) / std::sqrt(r2);
  for (int a = 0; a < 3; ++a) p[a] = d[a] * r;
}

// Process me takes every np-th particle of the whole set.
void lay(int64_t ntotal, bool condensed) {
  std::mt19937_64 g(2024);
  int32_t n = 0;
  for (int64_t k = 0; k < ntotal; ++k) {
    double p[3];
    position(condensed, g, p);
    if (k % np != me) continue;
    ++n;
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, n) = dum.dumxyzmh(a + 1, n) = p[a];
    part.xyzmh(4, n) = dum.dumxyzmh(4, n) = 1.0 / static_cast<double>(ntotal);
    part.xyzmh(5, n) = dum.dumxyzmh(5, n) = 0.02;
    phase.iphase(n) = 0;
    timei.isteps(n) = 1 << 10;
    sort.idumpslot(n) = sort.idumporder(n) = n;
    unique.iunique(n) = k + 1;
  }
  part.npart = n;
  active.nactive = n;
  inactive.nlistinactive = 0;
  ptmass.nptmass = ptmass.nptmasstot = 0;
}

void move_some(double fraction, bool condensed) {
  std::mt19937_64 g(99 + me);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1 || u(g) >= fraction) continue;
    double p[3];
    position(condensed, g, p);
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, i) = dum.dumxyzmh(a + 1, i) = p[a];
  }
}

double maxall(double v) {
  double r = 0;
  MPI_Allreduce(&v, &r, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  const int64_t ntotal = argc > 1 ? std::atoll(argv[1]) : 1000000;
  lunit();
  constan();
  mpi.numproc = np;
  mpi.iproc = me;
  logun.iuprint = 6;
  typef.ibound = 0;
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;

  if (me == 0) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::fprintf(stderr, "balance of %lld particles on %d processes (%s, %ld cores, 1 thread each)\n",
                 static_cast<long long>(ntotal), np, host, sysconf(_SC_NPROCESSORS_ONLN));
    std::fprintf(stderr, "%-4s %-9s %6s | %8s %5s %8s %8s %8s %8s %8s | %10s %7s\n", "type", "set", "moved",
                 "fit s", "passes", "ring s", "turns s", "fill s", "bins s", "tree s", "MB moved", "max/mean");
  }
  const char* types[] = {"b", "c", "d"};
  for (const char* t : types) {
    if (t[0] == 'c' && np < 4) continue;
    if ((t[0] == 'b' || t[0] == 'c') && (np & (np - 1)) != 0) continue;
    for (bool condensed : {false, true})
      for (double f : {0.001, 0.01, 0.1}) {
        mpichar.mpitype = t;
        reset_decomposition_fit();
        lay(ntotal, condensed);
        balance();  // the particles settle on their owners
        move_some(f, condensed);
        MPI_Barrier(MPI_COMM_WORLD);
        balance();
        const decomp::BalanceStats s = decomp::balance_stats();
        double bytes = static_cast<double>(s.bytes_sent), nmax = part.npart, nsum = part.npart;
        MPI_Allreduce(MPI_IN_PLACE, &bytes, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        MPI_Allreduce(MPI_IN_PLACE, &nmax, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
        MPI_Allreduce(MPI_IN_PLACE, &nsum, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        const double fit = maxall(s.fit), ring = maxall(s.ring), turns = maxall(s.turns);
        const double fill = maxall(s.compact), bins = maxall(s.bins), tree = maxall(s.tree);
        if (me == 0)
          std::fprintf(stderr, "%-4s %-9s %5.1f%% | %8.4f %5d %8.5f %8.4f %8.5f %8.4f %8.4f | %10.2f %7.3f\n", t,
                       condensed ? "condensed" : "uniform", 100 * f, fit, s.passes, ring, turns, fill, bins, tree,
                       bytes / 1e6, nmax / (nsum / np));
      }
  }
  MPI_Finalize();
  return 0;
}
