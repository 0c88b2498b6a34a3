// Speed of one derivative evaluation split over MPI processes in slabs, at a
// fixed total number of particles: seconds per evaluation, bytes sent per
// evaluation (all processes together) and the share of the time spent in
// the exchanges' MPI calls.  Run by hand, for example
//   OMP_NUM_THREADS=1 mpirun -np 4 bench_sph_mpi_derivi [N] [evaluations] [self-gravity] [split]
//   OMP_NUM_THREADS=4 mpirun --bind-to none -np 2 bench_sph_mpi_derivi 64000
// (default N = 15625 on a jittered cubic lattice, 3 timed evaluations after
// one that converges the smoothing lengths, self-gravity on with the tree
// opening criterion 0.5; 0 as third argument switches it off).  The split is
// "x" (the default: equal slabs along x) or a decomposition letter of the
// program, "b" or "c", fitted to the lattice by the program's own routine.
// A fifth argument "m" puts each process's particles in the memory order of a
// run (a Morton curve of their positions) instead of lattice order.
// Besides the totals it prints, per phase of the exchanges, the seconds per
// evaluation spent in it and in its MPI calls (the mean over the processes;
// the rest of a phase is the sums done for other processes between the
// calls), and a hash of the stored results of the last evaluation, the same
// from run to run on the same process count (one thread each), to check that
// a change of the exchanges keeps the results bit for bit.
#include <mpi.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/sort.h"
#include "commons/gradhterms.h"
#include "commons/nlim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "sph/exchange.h"
#include "sph/exchange_gravity.h"
// The fixtures of the derivative tests (kernel tables, run reset, loading)
// and the stand-ins of services not yet in the program.
#include "../tests/sph/fallbacks.cpp"
#include "../tests/sph/sphfixture.cpp"

namespace {

// FNV-1a over the bytes of the stored results of the own particles, in dump
// order (the same whatever their places in memory).
uint64_t result_hash(int n) {
  uint64_t hsh = 1469598103934665603ull;
  auto add = [&hsh](const void* v, std::size_t nb) {
    const unsigned char* c = static_cast<const unsigned char*>(v);
    for (std::size_t k = 0; k < nb; ++k) hsh = (hsh ^ c[k]) * 1099511628211ull;
  };
  for (int k = 1; k <= n; ++k) {
    const int i = sort.idumporder(k);
    add(&dum.dumxyzmh(5, i), 8);
    for (int c = 1; c <= 4; ++c) add(&f1.f1vxyzu(c, i), 8);
    add(&f1.f1ha(1, i), 4);
    add(&densi.rho(i), 4);
    add(&gradhterms.gradhs(1, i), 4);
    add(&gradhterms.gradhs(2, i), 4);
    add(&ener1.poten(i), 4);
    add(&divve.divv(i), 4);
    add(&divve.curlv(i), 4);
    add(&nlim.nneigh(i), 4);
    add(&eosq.pr(i), 4);
    add(&eosq.vsound(i), 4);
  }
  return hsh;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int np = 1, me = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  // The schedule the program's start-up sets.
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  // BENCH_PARTICLE_GRAVITY set: the gravity exchange sends the particles
  // (the exchange the locally essential trees replace), to compare them.
  if (std::getenv("BENCH_PARTICLE_GRAVITY")) exch::gravity_essential = false;
  const int ntarget = argc > 1 ? std::atoi(argv[1]) : 15625;
  const int nevals = argc > 2 ? std::atoi(argv[2]) : 3;
  const int selfgrav = argc > 3 ? std::atoi(argv[3]) : 1;
  const char split = argc > 4 ? argv[4][0] : 'x';
  const bool ordered = argc > 5 && argv[5][0] == 'm';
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
  if (split != 'x') {
    // The program's decomposition fitted to the slabs' particles, then every
    // process keeps the lattice points that it owns.
    mpichar.mpitype = std::string(1, split);
    check_decomposition();
    reset_decomposition_fit();
    active.nactive = part.npart;
    decomp::RankCounts numsend;
    FArray1<int32_t> owner(part.npart);
    maketransferlist(part.npart, numsend, owner, dum.dumxyzmh, phase.iphase);
    mine.clear();
    ids.clear();
    for (std::size_t k = 0; k < all.size(); ++k)
      if (classify(split, all[k].x, all[k].y, all[k].z) == me) {
        mine.push_back(all[k]);
        ids.push_back(static_cast<int>(k) + 1);
      }
    sphtest::load(mine);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) unique.iunique(static_cast<int64_t>(i) + 1) = ids[i];
  for (int32_t i = 1; i <= part.npart; ++i) sort.idumporder(sort.idumpslot(i)) = i;
  if (ordered) memory_order();  // the memory order of a run
  sphtest::evaluate();  // converges h

  double tsum = 0, mpisum = 0;
  long long bytes = 0, ents = 0, ebytes = 0;
  double phs[exch::nphases] = {}, phm[exch::nphases] = {};
  int passes = 0;
  std::vector<double> each(static_cast<std::size_t>(std::max(nevals, 0)));
  for (int e = 0; e < nevals; ++e) {
    for (std::size_t i = 1; i <= mine.size(); ++i) dum.dumxyzmh(5, i) *= 1.02;  // some passes to do
    exch::traffic() = {};
    exch::gravity_essential_entries = exch::gravity_essential_bytes = 0;
    MPI_Barrier(MPI_COMM_WORLD);
    const double t0 = MPI_Wtime();
    sphtest::evaluate();
    MPI_Barrier(MPI_COMM_WORLD);
    each[static_cast<std::size_t>(e)] = MPI_Wtime() - t0;
    tsum += each[static_cast<std::size_t>(e)];
    mpisum += exch::traffic().seconds;
    bytes += exch::traffic().bytes;
    ents += exch::gravity_essential_entries;
    ebytes += exch::gravity_essential_bytes;
    for (int k = 0; k < exch::nphases; ++k) {
      phs[k] += exch::traffic().phase_seconds[k];
      phm[k] += exch::traffic().phase_mpi[k];
    }
    passes = exch::traffic().passes;
  }
  double tmax = 0, mpimean = 0;
  long long btot = 0;
  MPI_Reduce(&tsum, &tmax, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  MPI_Reduce(&mpisum, &mpimean, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(&bytes, &btot, 1, MPI_LONG_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
  long long etot = 0, emax = 0, ebtot = 0;
  MPI_Reduce(&ents, &etot, 1, MPI_LONG_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(&ents, &emax, 1, MPI_LONG_LONG, MPI_MAX, 0, MPI_COMM_WORLD);
  MPI_Reduce(&ebytes, &ebtot, 1, MPI_LONG_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
  double phsum[exch::nphases] = {}, phmsum[exch::nphases] = {}, phsmax[exch::nphases] = {};
  MPI_Reduce(phs, phsum, exch::nphases, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(phm, phmsum, exch::nphases, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(phs, phsmax, exch::nphases, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  if (std::getenv("BENCH_PER_RANK")) {
    // Per process: the whole time, each phase and its MPI share (s/eval).
    std::vector<double> row(2 * exch::nphases + 1), rows(row.size() * static_cast<std::size_t>(np));
    row[0] = tsum / nevals;
    for (int k = 0; k < exch::nphases; ++k) {
      row[1 + 2 * k] = phs[k] / nevals;
      row[2 + 2 * k] = phm[k] / nevals;
    }
    MPI_Gather(row.data(), static_cast<int>(row.size()), MPI_DOUBLE, rows.data(),
               static_cast<int>(row.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (me == 0)
      for (int r = 0; r < np; ++r) {
        const double* q = rows.data() + row.size() * static_cast<std::size_t>(r);
        std::printf("# rank %3d:", r);
        for (std::size_t c = 1; c < row.size(); c += 2) std::printf(" %6.3f/%6.3f", q[c], q[c + 1]);
        std::printf("\n");
      }
  }
  const uint64_t hmine = result_hash(static_cast<int>(mine.size()));
  std::vector<uint64_t> hall(static_cast<std::size_t>(np));
  MPI_Gather(&hmine, 1, MPI_UINT64_T, hall.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  if (me == 0) {
    const double per = tmax / nevals;
    mpimean /= np;
    uint64_t hsh = 1469598103934665603ull;
    for (uint64_t v : hall) hsh = (hsh ^ v) * 1099511628211ull;
    std::printf("# machine: %ld cores online; %d ranks x %d threads; N = %zu; self-gravity %d; split %c; %s order\n",
                sysconf(_SC_NPROCESSORS_ONLN), np, omp_get_max_threads(), all.size(), selfgrav, split,
                ordered ? "memory (Morton)" : "lattice");
    std::printf("# ranks threads      N   s/eval   MB sent/eval   MPI share\n");
    std::printf("%7d %7d %6zu %8.3f %14.3f %10.1f%%\n", np, omp_get_max_threads(), all.size(), per,
                btot / 1.0e6 / nevals, 100.0 * mpimean / tmax);
    // Each evaluation apart (between barriers, so the same on every
    // process) and their median: on a machine whose cores are now and then
    // slowed by other work, the median says what the code does.
    if (nevals > 0) {
      std::printf("# evaluations (s):");
      for (double v : each) std::printf(" %.4f", v);
      std::sort(each.begin(), each.end());
      const std::size_t m = each.size() / 2;
      std::printf("; median %.4f\n", each.size() % 2 ? each[m] : 0.5 * (each[m - 1] + each[m]));
    }
    if (np > 1) {
      static const char* const names[exch::nphases] = {"density rings", "gravity exchange",
                                                       "import",        "sink agreement",
                                                       "derivatives",   "pass votes"};
      std::printf("# phase             s/eval (mean)   in MPI (mean)   s/eval (slowest)  [%d passes]\n",
                  passes);
      double insum = 0;
      for (int k = 0; k < exch::nphases; ++k) {
        insum += phsum[k] / np / nevals;
        std::printf("# %-18s %12.4f %15.4f %18.4f\n", names[k], phsum[k] / np / nevals,
                    phmsum[k] / np / nevals, phsmax[k] / nevals);
      }
      std::printf("# %-18s %12.4f\n", "outside them", per - insum);
      // The locally essential trees sent for gravity (none when the
      // particles are sent): entries over all processes and of the process
      // that sends most, per evaluation.
      std::printf("# gravity trees sent: %.4g entries (largest process %.4g), %.3f MB per evaluation\n",
                  static_cast<double>(etot) / nevals, static_cast<double>(emax) / nevals, ebtot / 1.0e6 / nevals);
    }
    std::printf("# result hash %016llx\n", static_cast<unsigned long long>(hsh));
  }
  MPI_Finalize();
  return 0;
}
