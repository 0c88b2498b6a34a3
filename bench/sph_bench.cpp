// Speed of one derivative evaluation of a self-gravitating gas cloud,
// uniform or centrally condensed, on one process and several thread counts:
// call 1 (the first call of a particle set, h far from converged) and a later
// call (h within 2 % of converged).  Seconds per evaluation split into tree
// build, density iteration, divergence, forces; density passes; mean
// neighbour count; resident memory per particle.
//
// Usage: bench_sph_bench [N ...] [-t threads,threads,...] [-c uniform|condensed|both]
//                        [-g 0|1 (self-gravity, default 1)] [-r repeats] [-s] [-m]
// With -r each evaluation is repeated and the best is printed.
// With -s each evaluation is repeated with the speed-ups of the density
// iteration added one by one (every-pass gravity in slot order; gravity once
// at the converged h; passes in tree order; particle coordinates in the walk
// layout; cached neighbour candidates), best of two runs each.
// With -m the cloud's particles are put in the memory order a run holds them
// in (a Morton curve of their positions, made at the start of the run and
// after every interval), each keeping its dump position and identity;
// without it they lie in random slots.  The hash is taken in dump order, so
// that it shows whether the results depend on the particles' places in memory.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/gradhterms.h"
#include "commons/farray.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "decompose/decompose.h"
#include "base/error.h"
#include "driver/startup.h"
#include "mhd/fexternalb.h"
#include "prepare/kernel.h"
#include "sinks/planetpotential.h"
#include "sph/densityiterate.h"
#include "sph/derivi.h"
#include "tree/tree.h"
#include "tree/walklayout.h"

#define WEAK __attribute__((weak))
WEAK void planetpotential(double&, double&, double&, int32_t, double, double, double, double) {}
WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {}

namespace {

// Slot of each dump position when the particles were put in the memory order
// of a run (-m); empty otherwise (slot = dump position).
std::vector<int> slot_of;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A hash of every stored result of the evaluation (accelerations, energy
// rate, potential, density, h, grad-h term), to see that a change of the
// code leaves them bit for bit alone and that repeats on the same thread
// count agree.
unsigned long long result_hash(int n) {
  unsigned long long h = 1469598103934665603ull;
  auto mix = [&](const void* p, std::size_t len) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < len; ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  for (int k = 1; k <= n; ++k) {
    const int i = slot_of.empty() ? k : slot_of[k];
    for (int c = 1; c <= 4; ++c) mix(&f1.f1vxyzu(c, i), sizeof(double));
    mix(&ener1.poten(i), sizeof(float));
    mix(&ener1.dq(i), sizeof(float));
    mix(&densi.rho(i), sizeof(float));
    mix(&dum.dumxyzmh(5, i), sizeof(double));
    mix(&gradhterms.gradhs(1, i), sizeof(float));
  }
  if (const char* f = std::getenv("SPH_BENCH_DUMP")) {
    static int ndump = 0;
    std::ofstream o(std::string(f) + "." + std::to_string(ndump++));
    o << std::hexfloat;
    for (int i = 1; i <= n; ++i)
      o << f1.f1vxyzu(1, i) << ' ' << f1.f1vxyzu(4, i) << ' ' << ener1.poten(i) << ' '
        << ener1.dq(i) << ' ' << densi.rho(i) << ' ' << dum.dumxyzmh(5, i) << ' '
        << gradhterms.gradhs(1, i) << '\n';
  }
  return h;
}

long rss_kb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A sphere of unit radius and unit mass: uniform, or with rho ~ 1/r.
void make_cloud(int n, bool condensed) {
  std::mt19937_64 g(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double m = 1.0 / n;
  for (int i = 1; i <= n; ++i) {
    const double r = condensed ? std::sqrt(u(g)) : std::cbrt(u(g));
    const double ct = 2.0 * u(g) - 1.0, st = std::sqrt(1.0 - ct * ct), ph = 2.0 * M_PI * u(g);
    const double x[3] = {r * st * std::cos(ph), r * st * std::sin(ph), r * ct};
    // Local mean density: 3/(4 pi) uniform, 1/(2 pi r) for rho ~ 1/r.
    const double rho = condensed ? 1.0 / (2.0 * M_PI * std::max(r, 0.01)) : 3.0 / (4.0 * M_PI);
    const double h = 1.2 * std::cbrt(m / rho);
    for (int c = 0; c < 3; ++c) part.xyzmh(c + 1, i) = x[c];
    part.xyzmh(4, i) = m;
    part.xyzmh(5, i) = h;
    part.vxyzu(1, i) = part.vxyzu(2, i) = part.vxyzu(3, i) = 0.0;
    part.vxyzu(4, i) = 0.05;
    phase.iphase(i) = 0;
  }
  part.npart = n;
}

// Puts the cloud's particles in the memory order of a run (the program's
// own ordering, done at the start and after every interval); slot_of
// records where each dump position went.
void run_order(int n) {
  for (int i = 1; i <= n; ++i) {
    sort.idumpslot(i) = sort.idumporder(i) = i;
    unique.iunique(i) = i;
  }
  const double t0 = now();
  memory_order();
  std::printf("# memory order of %d particles: %.4f s\n", n, now() - t0);
  slot_of.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int s = 1; s <= n; ++s) slot_of[sort.idumpslot(s)] = s;
}

void load_state(int n) {
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
    current.iscurrent(i) = 1;
    timei.it0(i) = 0;
    timei.it1(i) = 1 << 28;
    timei.isteps(i) = 1 << 29;
    curlist.listcur(i) = i;
    sort.idumpslot(i) = i;
    unique.iunique(i) = i;  // identities order the sums of the tree and the pair forces
    dum.dumalpha(i) = 1.0f;
  }
  // Spatial order: each slot keeps the dump position (and so the identity)
  // of the particle it now holds.
  if (!slot_of.empty())
    for (int k = 1; k <= n; ++k) sort.idumpslot(slot_of[k]) = k;
  curlist.nlst = n;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  std::vector<int> threads = {1, 2, 4, 8};
  std::string clouds = "both";
  int selfgrav = 1;
  bool stages = false;
  int repeats = 1;
  bool ordered = false;  // in the memory order of a run (-m)
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "-t") && a + 1 < argc) {
      threads.clear();
      std::stringstream ss(argv[++a]);
      std::string t;
      while (std::getline(ss, t, ',')) threads.push_back(std::atoi(t.c_str()));
    } else if (!std::strcmp(argv[a], "-s")) {
      stages = true;
    } else if (!std::strcmp(argv[a], "-m")) {
      ordered = true;
    } else if (!std::strcmp(argv[a], "-r") && a + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++a]));
    } else if (!std::strcmp(argv[a], "-g") && a + 1 < argc) {
      selfgrav = std::atoi(argv[++a]);
    } else if (!std::strcmp(argv[a], "-c") && a + 1 < argc) {
      clouds = argv[++a];
    } else {
      sizes.push_back(static_cast<int>(std::atof(argv[a])));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);

  init_locks();
  physcon.pi = 3.141592653589;
  logun.iuprint = 6;
  ktable();
  mpi.numproc = 1;
  typef.ipresgrad = 1;
  typef.iselfgrav = selfgrav;
  typef.iartvisc = 1;
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  cgas.encal = "i";
  cgas.gamma = 1.0;
  varet.varet = "intener";
  rbnd.rmax = 1.0;
  btree.treeacc = 0.5;
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  call.icall = 1;
  derivi_check_options();

  if (stages) {
    const char* names[5] = {"every-pass gravity", "gravity once", "tree order", "leaf coords",
                            "neighbour cache"};
    std::printf("# density-iteration speed-ups one by one: seconds per derivative evaluation "
                "(density+divv+forces, best of 2), ratio to the stage before\n");
    std::printf("# %-9s %8s %3s %-20s %9s %7s %9s %7s\n", "cloud", "N", "thr", "stage", "call 1",
                "ratio", "later", "ratio");
    for (int n : sizes)
      for (int ic = 0; ic < 2; ++ic) {
        const bool condensed = ic == 1;
        if (clouds == "uniform" && condensed) continue;
        if (clouds == "condensed" && !condensed) continue;
        for (int nt : threads) {
          omp_set_num_threads(nt);
          double prev1 = 0, prev2 = 0;
          for (int st = 0; st < 5; ++st) {
            density_gravity_once = st >= 1;
            density_tree_order = st >= 2;
            walk_layout_copy_leaves = st >= 3;
            density_neighbour_cache = st >= 4;
            double best1 = 1e30, best2 = 1e30;
            for (int rep = 0; rep < 2; ++rep) {
              make_cloud(n, condensed);
              slot_of.clear();
              if (ordered) run_order(n);
              load_state(n);
              mtree(n, n, dum.dumxyzmh);
              double a = now();
              derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, n, n,
                     dum.dumalpha, nullptr);
              best1 = std::min(best1, now() - a);
              for (int i = 1; i <= n; ++i) dum.dumxyzmh(5, i) *= 1.02;
              a = now();
              derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, n, n,
                     dum.dumalpha, nullptr);
              best2 = std::min(best2, now() - a);
            }
            std::printf("  %-9s %8d %3d %-20s %9.3f %7.2f %9.3f %7.2f\n",
                        condensed ? "condensed" : "uniform", n, nt, names[st], best1,
                        st ? prev1 / best1 : 1.0, best2, st ? prev2 / best2 : 1.0);
            std::fflush(stdout);
            prev1 = best1;
            prev2 = best2;
          }
        }
      }
    return 0;
  }

  std::printf("# derivative evaluation, call 1, one process, self-gravity %d, schedule from "
              "OMP_SCHEDULE or dynamic,64; machine: %u hardware threads; particles in %s order\n",
              selfgrav, std::thread::hardware_concurrency(),
              ordered ? "the memory order of a run (-m)" : "random");
  std::printf("# seconds: total = tree build + evaluation; eval = density + divv + forces + the "
              "rest; best of %d; speedup = eval of the first thread count x its threads / eval\n",
              repeats);
  std::printf("# %-9s %8s %3s %8s %8s %8s %8s %8s %8s %8s %6s %7s %8s\n", "cloud", "N", "thr",
              "total", "tree", "eval", "density", "divv", "forces", "speedup", "passes", "neigh",
              "B/part");
  std::printf("#   (each line ends with a hash of the stored results)\n");
  for (int n : sizes) {
    for (int ic = 0; ic < 2; ++ic) {
      const bool condensed = ic == 1;
      if (clouds == "uniform" && condensed) continue;
      if (clouds == "condensed" && !condensed) continue;
      double t1 = 0, t2 = 0;
      for (int nt : threads) {
        omp_set_num_threads(nt);
        // Best of the repeats (by the evaluation's seconds) for each call.
        struct Row {
          double total = 1e30, tree = 0, eval = 1e30;
          DeriviTimes t;
          int passes = 0;
          unsigned long long hash = 0;
        } r1, r2;
        double nmean = 0;
        long rss = 0;
        for (int rep = 0; rep < repeats; ++rep) {
          make_cloud(n, condensed);
          slot_of.clear();
          if (ordered) run_order(n);
          load_state(n);
          const double a = now();
          mtree(n, n, dum.dumxyzmh);
          const double b = now();
          derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, n, n, dum.dumalpha,
                 nullptr);
          const double c = now();
          if (c - b < r1.eval) {
            r1.total = c - a;
            r1.tree = b - a;
            r1.eval = c - b;
            r1.t = derivi_times();
            r1.passes = density_passes();
          }
          r1.hash = result_hash(n);
          double nsum = 0;
          for (int i = 1; i <= n; ++i) nsum += nlim.nneigh(i);
          nmean = nsum / n;
          rss = rss_kb();
          // A later call: the smoothing lengths within 2 % of converged.
          for (int i = 1; i <= n; ++i) dum.dumxyzmh(5, i) *= 1.02;
          const double d0 = now();
          derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, n, n, dum.dumalpha,
                 nullptr);
          const double d1 = now();
          if (d1 - d0 < r2.eval) {
            r2.total = r2.eval = d1 - d0;
            r2.t = derivi_times();
            r2.passes = density_passes();
          }
          r2.hash = result_hash(n);
        }
        if (nt == threads.front()) {
          t1 = r1.eval * nt;
          t2 = r2.eval * nt;
        }
        std::printf("  %-9s %8d %3d %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %6d %7.1f %8.0f  call 1 %016llx\n",
                    condensed ? "condensed" : "uniform", n, nt, r1.total, r1.tree, r1.eval,
                    r1.t.density, r1.t.divv, r1.t.forces, t1 / r1.eval, r1.passes, nmean,
                    1024.0 * rss / n, r1.hash);
        std::printf("  %-9s %8d %3d %8.3f %8s %8.3f %8.3f %8.3f %8.3f %8.2f %6d %7s %8s  later call %016llx\n",
                    condensed ? "condensed" : "uniform", n, nt, r2.total, "-", r2.eval, r2.t.density,
                    r2.t.divv, r2.t.forces, t2 / r2.eval, r2.passes, "", "", r2.hash);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
