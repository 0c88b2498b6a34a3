// Speed of the tree: build, full revision and the walk with gravity of every
// particle (the driver's modes 1, 2 and 3), for uniform and centrally
// condensed spheres, on several thread counts.  Run by hand:
//   bench_tree_bench [N ...]          (default 100000 1000000)
// Threads tried: 1 2 4 8 (or TREE_BENCH_THREADS="1 2 4").  The build is
// timed as the median of several builds (TREE_BENCH_BUILDS, default enough
// for about 10^6 particles in all), with the seconds of its stages (summed
// over those builds and divided by their number) and a hash of the tree it
// makes: every link, level, node entry, node datum and flag, and the walk
// layout.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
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
#include "commons/sort.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "prepare/kernel.h"
#include "tree/tree.h"
#include "tree/walklayout.h"
#include "treesetup.h"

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
    sort.idumpslot(i) = i;
    unique.iunique(i) = i;  // identities break the build's ties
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
  TreeBuildTimes stages;
  unsigned long long hash;
};

// Every field of the tree the build makes, bit for bit.
unsigned long long tree_hash(int n) {
  unsigned long long h = 1469598103934665603ull;
  auto mix = [&](const void* p, std::size_t len) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < len; ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  const int root = parms.itreeroot;
  mix(&root, sizeof root);
  mix(&parms.ntreelevel, sizeof(int32_t));
  mix(&parms.nlisttree, sizeof(int32_t));
  mix(datums.levelstart.data(), sizeof(int32_t) * (parms.ntreelevel + 1));
  mix(datums.listtree.data(), sizeof(int32_t) * parms.nlisttree);
  mix(datums.nodelink.data(), sizeof(int32_t) * 3 * root);
  mix(datums.nodedata.data(), sizeof(float) * 7 * root);
  mix(dum.dumxyzmh.ptr(1, n + 1), sizeof(double) * 5 * (root - n));
  mix(datums.nodelevel.data() + n, sizeof(int16_t) * (root - n));
  mix(datums.nodemoved.data(), sizeof(int8_t) * root);
  mix(datums.imassintree.data(), sizeof(int8_t) * n);
  const WalkLayout& L = walk_layout();
  const int nw = L.w[0].skip;
  // A leaf's entry holds its particle's coordinates only while an
  // evaluation copies them in.
  for (int q = 0; q < nw; ++q) {
    const WalkEntry& e = L.w[q];
    mix(&e.idx, sizeof(int32_t));
    mix(&e.skip, sizeof(int32_t));
    mix(&e.pend, sizeof(int32_t));
    if (e.idx > n) mix(&e, sizeof(WalkEntry));
  }
  mix(L.lbeg, sizeof(int32_t) * (nw + 1));
  mix(&L.maxpend, sizeof(int32_t));
  for (int e = 1; e <= root; ++e) {
    mix(&L.pos[e], sizeof(int32_t));
    if (e > n) mix(&L.size[e], sizeof(int32_t));
  }
  return h;
}

Times run(int n, int threads, int builds) {
  omp_set_num_threads(threads);
  Times t{};
  std::vector<double> bt;
  tree_build_times = TreeBuildTimes{};
  tree_build_timing = true;
  for (int b = 0; b < builds; ++b) {
    const double t0 = now();
    insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
    bt.push_back(now() - t0);
  }
  tree_build_timing = false;
  t.stages = tree_build_times;
  std::sort(bt.begin(), bt.end());
  t.build = bt[bt.size() / 2];
  t.hash = tree_hash(n);
  double t0 = now();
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
  tree_bench_setup();
  omp_sched_t kind;
  int chunk;
  omp_get_schedule(&kind, &chunk);

  std::printf("Tree benchmark: %ld cores online, 1 process, run-time schedule %s,%d, theta 0.5\n",
              sysconf(_SC_NPROCESSORS_ONLN), kind == omp_sched_dynamic ? "dynamic" : (kind == omp_sched_guided ? "guided" : "static"), chunk);
  std::printf("%9s %-10s %3s %9s %10s %9s %10s %9s %10s %8s %8s %6s\n", "N", "set", "thr", "build s", "build p/s",
              "revise s", "revise p/s", "walk s", "walk p/s", "build x", "walk x", "nneigh");
  for (int n : sizes) {
    for (int cond = 0; cond < 2; ++cond) {
      double b1 = 0, w1 = 0;
      // One untimed pass first, so that no timing pays for the first touch
      // of the arrays.
      make_set(n, cond == 1, 12345u + n);
      int builds = std::max(3, 1000000 / n);
      if (const char* e = std::getenv("TREE_BENCH_BUILDS")) builds = std::max(1, std::atoi(e));
      run(n, threads.back(), 1);
      for (int th : threads) {
        make_set(n, cond == 1, 12345u + n);
        Times t = run(n, th, builds);
        if (th == threads.front()) {
          b1 = t.build * th;
          w1 = t.walk * th;
        }
        std::printf("%9d %-10s %3d %9.3f %10.3e %9.4f %10.3e %9.3f %10.3e %8.2f %8.2f %6.1f\n", n,
                    cond ? "condensed" : "uniform", th, t.build, n / t.build, t.revise, n / t.revise, t.walk, n / t.walk,
                    b1 / t.build, w1 / t.walk, t.meanneigh);
        const TreeBuildTimes& s = t.stages;
        const double f = 1e3 / builds;
        std::printf("    build ms: leaves %.3f sort %.3f slabs %.3f cells %.3f nearest %.3f pairs %.3f compact %.3f "
                    "layout %.3f; levels %d (%d parallel); tree %016llx\n",
                    f * s.leaves, f * s.sort, f * s.slabs, f * s.cells, f * s.nearest, f * s.pairs, f * s.compact,
                    f * s.layout, s.levels / builds, s.levels_parallel / builds, t.hash);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
