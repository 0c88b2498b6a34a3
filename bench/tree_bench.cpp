// Speed of the tree: build, full revision and the walk with gravity of every
// particle (the driver's modes 1, 2 and 3), for uniform and centrally
// condensed spheres, on several thread counts.  Run by hand:
//   bench_tree_bench [N ...]          (default 100000 1000000)
// Threads tried: 1 2 4 8 (or TREE_BENCH_THREADS="1 2 4").
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/btree.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/f1.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/ptsoft.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "prepare/kernel.h"
#include "tree/tree.h"

namespace {

double now() { return omp_get_wtime(); }

// Uniform sphere of radius 1, or a condensed one with density ~ r^-2
// (enclosed mass ~ r); masses 1/N, h = 1.2 (m/rho)^(1/3) (about 58 neighbours).
void make_set(int n, bool condensed, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> gn(0.0, 1.0);
  const double m = 1.0 / n;
  for (int i = 1; i <= n; ++i) {
    double r = condensed ? u(g) : std::cbrt(u(g));
    double a = gn(g), b = gn(g), c = gn(g), s = std::sqrt(a * a + b * b + c * c);
    const double rho = condensed ? 1.0 / (4.0 * M_PI * std::max(r, 1e-3) * std::max(r, 1e-3))
                                 : 3.0 / (4.0 * M_PI);
    dum.dumxyzmh(1, i) = r * a / s;
    dum.dumxyzmh(2, i) = r * b / s;
    dum.dumxyzmh(3, i) = r * c / s;
    dum.dumxyzmh(4, i) = m;
    dum.dumxyzmh(5, i) = 1.2 * std::cbrt(m / rho);
    phase.iphase(i) = 0;
    curlist.listcur(i) = i;
    current.iscurrent(i) = 1;
  }
  part.npart = n;
  active.nactive = n;
  curlist.nlst = n;
}

struct Times {
  double build, revise, walk;
  double meanneigh;
};

Times run(int n, int threads) {
  omp_set_num_threads(threads);
  Times t{};
  double t0 = now();
  insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  t.build = now() - t0;
  t0 = now();
  insulate(2, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  t.revise = now() - t0;
  t0 = now();
  insulate(3, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
  t.walk = now() - t0;
  double s = 0;
  for (int i = 1; i <= n; ++i) s += nlim.nneigh(i);
  t.meanneigh = s / n;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {100000, 1000000};
  std::vector<int> threads = {1, 2, 4, 8};
  if (const char* e = std::getenv("TREE_BENCH_THREADS")) {
    threads.clear();
    std::istringstream in(e);
    for (int t; in >> t;) threads.push_back(t);
  }
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  omp_sched_t kind;
  int chunk;
  omp_get_schedule(&kind, &chunk);

  omp_init_lock(&locks.locktree);
  physcon.pi = 3.141592653589;
  logun.iuprint = 6;
  ktable();
  ptsoft.psoft = 1e-6;
  ptsoft.iptsoft = 1;
  typef.iselfgrav = 1;
  btree.treeacc = 0.5;

  std::printf("Tree benchmark: %ld cores online, 1 process, run-time schedule %s,%d, theta 0.5\n",
              sysconf(_SC_NPROCESSORS_ONLN), kind == omp_sched_dynamic ? "dynamic" : (kind == omp_sched_guided ? "guided" : "static"), chunk);
  std::printf("%9s %-10s %3s %9s %10s %9s %10s %9s %10s %8s %8s %6s\n", "N", "set", "thr", "build s", "build p/s",
              "revise s", "revise p/s", "walk s", "walk p/s", "build x", "walk x", "nneigh");
  for (int n : sizes) {
    for (int cond = 0; cond < 2; ++cond) {
      double b1 = 0, w1 = 0;
      for (int th : threads) {
        make_set(n, cond == 1, 12345u + n);
        Times t = run(n, th);
        if (th == threads.front()) {
          b1 = t.build * th;
          w1 = t.walk * th;
        }
        std::printf("%9d %-10s %3d %9.3f %10.3e %9.4f %10.3e %9.3f %10.3e %8.2f %8.2f %6.1f\n", n,
                    cond ? "condensed" : "uniform", th, t.build, n / t.build, t.revise, n / t.revise, t.walk, n / t.walk,
                    b1 / t.build, w1 / t.walk, t.meanneigh);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
