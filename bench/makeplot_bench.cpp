// makeplot option r: the dust-to-gas search through the (R, z) cell grid
// against the direct double loop, on 1 and 8 threads.
//   bench_makeplot_bench [ndust ngas]   (default 100000 1000000; the double
//   loop runs on a tenth of each)
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "commons/densi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "tools/tools.h"

namespace {

// Dust is spread evenly among the gas rather than put in one block: with 100000 dust and 1000000
// gas the stride n / ndust is 11, so slots 1, 12, 23, ... become dust. The fixed seed makes a
// second call with the same counts give the same particles.
void fill(int32_t ndust, int32_t ngas) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int32_t n = ndust + ngas;
  for (int32_t i = 1; i <= n; ++i) {
    // The second test caps the dust when the stride is rounded down: for 2 dust and 3 gas it is 2,
    // slots 1, 3 and 5 fit, and 5 / 2 = 2 turns the last into gas.
    const bool dust = (i - 1) % (n / ndust) == 0 && i / (n / ndust) < ndust;
    phase.iphase(i) = static_cast<int8_t>(dust ? 11 : 0);
    part.xyzmh(1, i) = 0.4 + 2.0 * u(gen);          // R of a disc section
    part.xyzmh(3, i) = 0.05 * (u(gen) - 0.5) * 2;   // thin in z
    part.xyzmh(4, i) = 1e-7;
    part.xyzmh(5, i) = 0.01 + 0.02 * u(gen);
    densi.rho(i) = static_cast<float>(1e-2 * (0.5 + u(gen)));
  }
  part.npart = n;
}

template <class F>
double seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Both counts must be given; a single argument is ignored.
  const int32_t ndust = argc > 2 ? std::atoi(argv[1]) : 100000;
  const int32_t ngas = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const double udens = 5.9e-9;
  std::vector<double> m0;
  // m0 is captured by reference, so it must be assigned after each fill and before the first
  // reset.
  auto reset = [&] {
    for (int32_t i = 1; i <= part.npart; ++i) part.xyzmh(4, i) = m0[static_cast<std::size_t>(i)];
  };
  fill(ndust, ngas);
  m0.assign(static_cast<std::size_t>(part.npart) + 1, 1e-7);
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    reset();
    // Built outside the timed call, so the seconds cover the search alone.
    const tools::GasPlane gas = tools::gas_plane_local(part.npart);
    const double t = seconds([&] { tools::dust_to_gas_grid(part.npart, gas, udens, false); });
    std::printf("grid   %7d dust x %8d gas, %d threads: %8.3f s\n", ndust, ngas, threads, t);
  }
  // The smaller set overwrites the low slots and lowers npart, which bounds the loops below.
  fill(ndust / 10, ngas / 10);
  m0.assign(static_cast<std::size_t>(part.npart) + 1, 1e-7);
  std::vector<double> direct(static_cast<std::size_t>(part.npart) + 1);
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    const tools::GasPlane gas = tools::gas_plane_local(part.npart);
    reset();
    const double td = seconds([&] { tools::dust_to_gas_direct(part.npart, gas, udens, false); });
    // Saved before the reset, which overwrites the column holding the result.
    for (int32_t i = 1; i <= part.npart; ++i) direct[static_cast<std::size_t>(i)] = part.xyzmh(4, i);
    reset();
    const double tg = seconds([&] { tools::dust_to_gas_grid(part.npart, gas, udens, false); });
    int32_t differ = 0;
    // Exact comparison: a difference in the last bit counts as one.
    for (int32_t i = 1; i <= part.npart; ++i) differ += direct[static_cast<std::size_t>(i)] != part.xyzmh(4, i);
    std::printf("%7d dust x %8d gas, %d threads: direct %8.3f s, grid %8.4f s, ratio %8.1f, %d differ\n", ndust / 10,
                ngas / 10, threads, td, tg, td / tg, differ);
  }
  return 0;
}
