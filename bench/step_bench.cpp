// Speed of the interval integrator on a self-gravitating gas cloud: wall
// time per particle step (interval time over particles times full steps),
// split into the derivative evaluation, the tree (build and revision), the
// update, prediction and step control loops, the serial list work on the
// master thread, and the reductions of the event times and steps.  Each
// thread count of the list is run in turn on the same cloud; the process
// count is mpirun's.  Run by hand, for example
//   mpirun --bind-to none -np 1 bench_step_bench [N] [threads...]
//   mpirun --bind-to none -np 4 bench_step_bench 100000 1 2
// (default N = 100000 on a jittered cubic lattice in a sphere, threads 1 2 4 8).
#include <mpi.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "commons/active.h"
#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/divbcontrol.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "integrate/integrate.h"
#include "integrate/services.h"
// The fixture of the derivative tests (kernel tables, run reset).
#include "../tests/sph/sphfixture.cpp"

namespace {

double now() {
  using clk = std::chrono::steady_clock;
  return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

struct Times {
  double derivi = 0, tree = 0;
  long full = 0;
};
Times times;

void timed_derivi(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                  FArray2<double>& dv, FArray2<float>& dha, int32_t npart, int32_t ntot, FArray1<float>& a,
                  FArray2<double>* ek) {
  const double t0 = now();
  ::derivi(dt, itime, xyzmh, vxyzu, dv, dha, npart, ntot, a, ek);
  times.derivi += now() - t0;
  if (call.icall == 3) ++times.full;
}

void timed_insulate(int32_t mode, int32_t itime, int32_t ntot, int32_t npart, FArray2<double>& p,
                    FArray2<double>& f) {
  const double t0 = now();
  ::insulate(mode, itime, ntot, npart, p, f);
  times.tree += now() - t0;
}

struct Cloud {
  std::vector<sphtest::Particle> mine;
  std::vector<int64_t> ids;
  int64_t ntotal = 0;
  double h = 0;
};

// A jittered lattice cut to a sphere of radius 1 and mass 1, at rest, with
// thermal energy 0.3 of the binding energy; slabs in x for the processes.
Cloud make_cloud(int ntarget, int np, int me) {
  const double dx = std::cbrt(4.0 * M_PI / 3.0 / ntarget);
  const int n1 = static_cast<int>(2.0 / dx) + 2;
  std::mt19937 g(12345);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<sphtest::Particle> all;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n1; ++k) {
        const double x = -1 + (i + 0.5) * dx + 0.2 * dx * u(g), y = -1 + (j + 0.5) * dx + 0.2 * dx * u(g),
                     z = -1 + (k + 0.5) * dx + 0.2 * dx * u(g);
        if (x * x + y * y + z * z >= 1.0) continue;
        all.push_back({x, y, z, 0, 1.2 * dx, 0, 0, 0, 0.3 * 0.6});
      }
  Cloud c;
  c.ntotal = static_cast<int64_t>(all.size());
  c.h = 1.2 * dx;
  for (std::size_t k = 0; k < all.size(); ++k) {
    all[k].m = 1.0 / static_cast<double>(all.size());
    const int s = std::min(std::max(static_cast<int>((all[k].x + 1.0) / 2.0 * np), 0), np - 1);
    if (s != me) continue;
    c.mine.push_back(all[k]);
    c.ids.push_back(static_cast<int64_t>(k) + 1);
  }
  return c;
}

void load(const Cloud& c, int np, int me, double dtinit) {
  sphtest::reset_run();
  cgas.encal = "a";
  typef.iartvisc = 1;
  typef.ipdvwork = 1;
  typef.ishockheat = 1;
  typef.iselfgrav = 1;
  btree.treeacc = 0.5;
  mpi.numproc = np;
  mpi.iproc = me;
  logun.iuprint = 41 + me;  // progress lines and warnings away from standard output
  sphtest::load(c.mine);
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    unique.iunique(static_cast<int64_t>(i) + 1) = c.ids[i];
    sort.idumpslot(static_cast<int64_t>(i) + 1) = static_cast<int32_t>(i) + 1;
    timei.isteps(static_cast<int64_t>(i) + 1) = 0;
  }
  active.nactive = static_cast<int32_t>(c.mine.size());
  integ.tolgas = 1e-1;
  integ.tolptm = 1e-1;
  integ.tolh = 1e-1;
  divbcontrol.overclean_fac = 1.0;
  ptdump.nptdumps = 1;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  nextmpt = nextmpt_t{};
  ghost.nghost = 0;
  gtime.gt = 0.0;
  init.dtinit = dtinit;
  step_reset_first_call();
  integrator_services().derivi = &timed_derivi;
  integrator_services().insulate = &timed_insulate;
}

double acc(int k) { return perform.tperf(k); }

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int np = 1, me = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  const int ntarget = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::vector<int> threads;
  for (int a = 2; a < argc; ++a) threads.push_back(std::atoi(argv[a]));
  if (threads.empty()) threads = {1, 2, 4, 8};
  // The particle loops take the run-time schedule: dynamic chunks of 64
  // unless OMP_SCHEDULE says otherwise (the run-time's own default of
  // single iterations costs more than the work of a short loop).
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  // The end-of-interval line of every process goes to standard output:
  // keep only the root's table there.
  if (me != 0 && !std::freopen("/dev/null", "w", stdout)) return 1;

  const Cloud c = make_cloud(ntarget, np, me);
  // Four steps per interval at about 0.7 of the Courant time of the cloud.
  const double cs = std::sqrt(10.0 / 9.0 * 0.18);
  const double dt = 0.7 * 0.3 * c.h / (2.2 * cs);
  if (me == 0) {
    std::printf("step_bench: self-gravitating cloud, N = %lld, %d process(es), %ld cores online\n",
                static_cast<long long>(c.ntotal), np, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("the second interval of 4 x dt = %.3e; schedule %s; microseconds per particle step\n", dt,
                std::getenv("OMP_SCHEDULE") ? std::getenv("OMP_SCHEDULE") : "dynamic,64");
    std::printf("%8s %6s %10s %10s %10s %10s %10s %10s\n", "threads", "steps", "total", "derivs", "tree",
                "upd/pred", "lists", "reduce");
  }
  for (int nt : threads) {
    omp_set_num_threads(nt);
    load(c, np, me, dt);
    step(4.0 * dt);  // the first interval (initial steps, first derivative set), not timed
    gtime.gt += 4.0 * dt;
    times = Times{};
    for (int k = 1; k <= 142; ++k) perform.tperf(k) = 0.0;
    MPI_Barrier(MPI_COMM_WORLD);
    const double t0 = now();
    step(4.0 * dt);
    MPI_Barrier(MPI_COMM_WORLD);
    const double total = now() - t0;
    // Phases of the integrator (seconds on this process).
    const double upd = acc(90) + acc(84) + acc(93) + acc(111) + acc(87);
    const double red = acc(72) + acc(114);
    const double lists = total - times.derivi - times.tree - upd - red;
    double v[6] = {total, times.derivi, times.tree, upd, lists, red};
    MPI_Allreduce(MPI_IN_PLACE, v, 6, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    const double per = 1e6 / (static_cast<double>(c.ntotal) * static_cast<double>(std::max(times.full, 1L)));
    if (me == 0)
      std::printf("%8d %6ld %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", nt, times.full, v[0] * per, v[1] * per,
                  v[2] * per, v[3] * per, v[4] * per, v[5] * per);
  }
  integrator_services() = IntegratorServices{};
  MPI_Finalize();
  return 0;
}
