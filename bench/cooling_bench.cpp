// Speed of the cooling routines: the builds of the two tables (once per run),
// one call of the cooling function and of the relaxation, and the
// per-particle interstellar model over a set of particles on 1 and on all
// threads (each call runs at least 201 sub-steps).
//
// Usage: bench_cooling_bench [particles (default 20000)] [threads (default 8)]
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commons/abundances.h"
#include "commons/cgas.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/h2.h"
#include "commons/part.h"
#include "commons/f1.h"
#include "commons/densi.h"
#include "commons/physcon.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "cooling/cool_func.h"
#include "cooling/coolinmo.h"
#include "cooling/energ_cooling.h"
#include "cooling/thermeq.h"
#include "base/constants.h"

namespace {
// Reads a clock that only runs forward, so the difference of two readings is a valid duration even
// if the system time is set in between.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int npart = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int nthreads = argc > 2 ? std::atoi(argv[2]) : 8;
  constan();
  unit();

  double t0 = now();
  coolinmo();
  const double t_coolinmo = now() - t0;
  t0 = now();
  thermeq();
  const double t_thermeq = now() - t0;

  double ab[ncool_abund] = {0.1, 0.79, 0.0102, 0.01, 4.5e-4, 0.0, 2e-4, 0.0, 3e-5};
  double lam, terms[ncool_terms], sink = 0.0;
  const int ncalls = 1000000;
  t0 = now();
  for (int k = 0; k < ncalls; ++k) {
    // t climbs by 0.01 per call, from 10 at k = 0 to 10009.99 at the last k, so the average covers
    // a wide range and not one repeated argument.
    const double t = 10.0 + 0.01 * k;
    cool_func(t, 30.0, 3.086e19, ab, lam, terms);
    // Summing the results, and printing the sum at the end, keeps the compiler from dropping calls
    // whose values would otherwise go unused.
    sink += lam;
  }
  const double t_coolfunc = (now() - t0) / ncalls;
  t0 = now();
  for (int k = 0; k < ncalls; ++k) {
    // u starts afresh in each pass, so nothing coolcurve leaves in it reaches the next call; the
    // start values cycle through 100 steps from 0.001 to 0.1.
    double u = 1e-3 * (1 + k % 100);
    const float rho = 1e-14f;
    coolcurve(u, rho, 1.0);
    sink += u;
  }
  const double t_coolcurve = (now() - t0) / ncalls;

  // These settings have to stand before the first sweep, and h2.h2div already before the loop that
  // fills the densities.
  typef.ipdvwork = 4;
  varet.varet = "intener";
  cgas.gamma = 5.0 / 3.0;
  h2.h2div = 1.67e-24;
  h2.Rconst = 3e-18;
  h2.dissrate0 = 5e-11;
  h2.extcol = 5.348e-22;
  h2.crrate = 1e-17;
  h2.codiss = 1e-10;
  h2.h2add = 2e-4;
  h2.heatdist = 3.086e19;
  h2.photodist = 1.0801e20;
  h2.hicoldist = 3.086e20;
  // Particles from slot 2 on (slot 1 prints diagnostics).
  const int32_t last = npart + 1;
  for (int i = 2; i <= last; ++i) {
    // i % 97 = 0 gives n = 0.1 and 96 gives about 909. The moduli 97, 13, 1000 and 3 in this loop
    // share no factor, so density, h2ratio, temperature and abco do not vary in step.
    const double n = std::pow(10.0, -1.0 + 4.0 * (i % 97) / 97.0);
    densi.rho(i) = static_cast<float>(n * 7.0 / 5.0 * h2.h2div / units.udens);
    abundances.h2ratio(i) = 0.25 * (i % 13) / 13.0;
    // Turns a temperature between 30 and 1029 into an internal energy in code units; the 2/3 is
    // gamma - 1 for the gamma of 5/3 set above.
    part.vxyzu(4, i) = (30.0 + i % 1000) * physcon.rgasconst / ((2.0 / 3.0) * 1.4 * units.uenerg);
    abundances.abHIq(i) = 0.99;
    abundances.abhpq(i) = 0.01;
    abundances.abeq(i) = 0.0102;
    abundances.abco(i) = 1e-6 * (i % 3);
    eosq.pr(i) = 1.0f;
  }
  auto sweep = [&](int threads) {
    omp_set_num_threads(threads);
    const double s = now();
#pragma omp parallel for schedule(dynamic, 64)
    // Blocks of 64 go to whichever thread is free, which evens out the load when particles differ
    // in cost.
    for (int i = 2; i <= last; ++i) {
      const int32_t ip = i, unused = 0;
      const double time = 0.0, dt = 1e-4;
      f1.f1vxyzu(4, i) = 0.0;
      energ_cooling(ip, unused, last, time, part.vxyzu, f1.f1vxyzu, part.xyzmh, abundances.h2ratio, dt,
                    abundances.abhpq, abundances.abeq, abundances.abHIq, abundances.abco, densi.rho);
    }
    return now() - s;
  };
  // The single-thread time is the reference for the printed ratio t1 / tn: 8 s against 2 s gives
  // 4.00.
  const double t1 = sweep(1);
  const double tn = sweep(nthreads);

  std::printf("cooling routines (%d hardware threads)\n", omp_get_num_procs());
  std::printf("  coolinmo (rate table)         %10.3f ms\n", 1e3 * t_coolinmo);
  std::printf("  thermeq (equilibrium table)   %10.3f ms\n", 1e3 * t_thermeq);
  std::printf("  cool_func per call            %10.3f us\n", 1e6 * t_coolfunc);
  std::printf("  coolcurve per call            %10.3f us\n", 1e6 * t_coolcurve);
  std::printf("  energ_cooling, %d particles: 1 thread %.3f s (%.1f us each), %d threads %.3f s, ratio %.2f\n",
              npart, t1, 1e6 * t1 / npart, nthreads, tn, t1 / tn);
  std::printf("  (checksum %g)\n", sink);
  return 0;
}
