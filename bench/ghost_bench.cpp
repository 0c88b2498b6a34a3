// Speed of the ghost passes and boundary corrections of a uniform lattice in
// a periodic box (boundary code 11) and in a box with reflective walls (code
// 1): seconds per ghost pass and per correction pass over every particle,
// ghosts per particle, and their share of one derivative evaluation of the
// same particles with their ghosts (tree build included).
//
// A process holds idim = 1,001,000 slots, ghosts included, so the largest
// lattice whose periodic ghosts fit is about 88^3 = 681,472 particles (with
// 259,720 ghosts); figures per particle carry over to 10^6 particles spread
// over more processes.
//
// Usage: bench_ghost_bench [n (lattice points per side, default 88)] [-d 0|1 (derivative
//        evaluation, default 1)] [-r repeats (default 3)]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/varet.h"
#include "driver/startup.h"
#include "integrate/ghost_builders.h"
#include "io/fio.h"
#include "mhd/fexternalb.h"
#include "prepare/kernel.h"
#include "base/random.h"
#include "sinks/planetpotential.h"
#include "sph/derivi.h"
#include "tree/tree.h"

#define WEAK __attribute__((weak))
WEAK void planetpotential(double&, double&, double&, int32_t, double, double, double, double) {}
WEAK void fexternalb(double, double, double, double, double, double&, double&, double&) {}

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A cubic lattice of n^3 particles filling the unit box [-0.5, 0.5)^3, at
// rest but for a small random velocity, with one particle in a hundred moved
// just across a face so that the correction pass has work to do.
void make_lattice(int n) {
  const double dx = 1.0 / n, m = 1.0 / (double(n) * n * n);
  int i = 0;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      for (int c = 0; c < n; ++c) {
        ++i;
        part.xyzmh(1, i) = -0.5 + (a + 0.5) * dx;
        part.xyzmh(2, i) = -0.5 + (b + 0.5) * dx;
        part.xyzmh(3, i) = -0.5 + (c + 0.5) * dx;
        if (i % 100 == 0) part.xyzmh(1, i) = 0.5 + 0.1 * dx;
        part.xyzmh(4, i) = m;
        part.xyzmh(5, i) = 1.2 * dx;
        part.vxyzu(1, i) = 1e-3 * std::sin(i);
        part.vxyzu(2, i) = 1e-3 * std::cos(i);
        part.vxyzu(3, i) = 0.0;
        part.vxyzu(4, i) = 0.05;
        phase.iphase(i) = 0;
        densi.rho(i) = 1.0f;
        eosq.pr(i) = 0.05f;
        eosq.vsound(i) = 0.2f;
      }
  part.npart = i;
}

void load_state(int ntot) {
  for (int i = 1; i <= ntot; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
    dum.dumalpha(i) = 1.0f;
  }
  for (int i = 1; i <= part.npart; ++i) {
    current.iscurrent(i) = 1;
    timei.it0(i) = 0;
    timei.it1(i) = 1 << 28;
    timei.isteps(i) = 1 << 29;
    curlist.listcur(i) = i;
    sort.idumpslot(i) = i;
  }
  curlist.nlst = part.npart;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 88, with_derivi = 1, repeats = 3;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "-d") && a + 1 < argc)
      with_derivi = std::atoi(argv[++a]);
    else if (!std::strcmp(argv[a], "-r") && a + 1 < argc)
      repeats = std::max(1, std::atoi(argv[++a]));
    else
      n = std::atoi(argv[a]);
  }
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);

  init_locks();
  physcon.pi = 3.141592653589;
  fio::open_or_die(9, "/dev/null", fio::OpenMode{});
  logun.iuprint = std::getenv("GHOST_BENCH_PRINT") ? 6 : 9;  // the count lines of the passes
  ktable();
  mpi.numproc = 1;
  typef.ipresgrad = 1;
  typef.iartvisc = 1;
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  cgas.encal = "i";
  cgas.gamma = 1.0;
  varet.varet = "intener";
  btree.treeacc = 0.5;
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  call.icall = 1;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 0.5;
  ran1(-1);

  std::printf("# ghost and correction passes, one process (the passes are serial; derivative "
              "evaluation on %d threads); machine: %u hardware threads\n",
              omp_get_max_threads(), std::thread::hardware_concurrency());
  std::printf("# %-9s %8s %10s %10s %9s %10s %9s\n", "box", "N", "ghost s", "correct s", "ghost/N",
              "derivi s", "share %");
  for (int code : {11, 1}) {
    typef.ibound = code;
    double tg = 1e30, tc = 1e30;
    for (int r = 0; r < repeats; ++r) {
      make_lattice(n);
      const int np = part.npart;
      for (int i = 1; i <= np; ++i) curlist.listcur(i) = i;
      int32_t imoved = 0;
      const double b = now();
      boundry(np, curlist.listcur, np, part.xyzmh, part.vxyzu, imoved);
      const double c = now();
      if (code == 11)
        ghostp11(np, part.xyzmh, part.vxyzu, nullptr, nullptr);
      else
        ghostp1(np, part.xyzmh, part.vxyzu, nullptr, nullptr);
      const double d = now();
      tc = std::min(tc, c - b);
      tg = std::min(tg, d - c);
    }
    const int np = part.npart, ntot = np + ghost.nghost;
    double td = 0.0;
    if (with_derivi) {
      load_state(ntot);
      const double a = now();
      mtree(ntot, np, dum.dumxyzmh);
      derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, np, ntot, dum.dumalpha,
             nullptr);
      td = now() - a;
    }
    std::printf("  %-9s %8d %10.4f %10.4f %9.3f %10.3f %9.2f\n", code == 11 ? "periodic" : "walled",
                np, tg, tc, double(ghost.nghost) / np, td, td > 0 ? 100.0 * (tg + tc) / td : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
