// The per-interval statistics of the output cycle on one process: object
// statistics, energies and momenta, the summary, with and without the
// centre-of-mass shift of the constant-number boundaries (whose sums run in
// identity order).  No dump is written (the set-up path).
// Run by hand in a scratch directory: bench_report_inform [particles]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/polyk2.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "io/fio.h"
#include "report/report.h"

namespace {

double now() {
  using clk = std::chrono::steady_clock;
  return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

void state(int32_t n) {
  part.npart = n;
  for (int32_t i = 1; i <= n; ++i) {
    const double s = 1e-6 * ((static_cast<int64_t>(i) * 7919) % n);
    part.xyzmh(1, i) = s;
    part.xyzmh(2, i) = 1.0 - s;
    part.xyzmh(3, i) = 0.5 * s;
    part.xyzmh(4, i) = 1.0 / n;
    part.xyzmh(5, i) = 0.01;
    part.vxyzu(1, i) = -part.xyzmh(2, i);
    part.vxyzu(2, i) = part.xyzmh(1, i);
    part.vxyzu(4, i) = 0.1;
    phase.iphase(i) = 0;
    // identities in an order unlike the slots, as after a restart
    unique.iunique(i) = (static_cast<int64_t>(i) * 7919) % n + 1;
    sort.idumpslot(i) = i;
    densi.rho(i) = 1.0f;
  }
  bodys.n1 = n;
  mpi.numproc = 1;
  cgas.encal = "a";
  cgas.gamma = 5.0 / 3.0;
  varet.varet = "intener";
  polyk2.rhozero = 1.0;
}

double run(int reps) {
  const double t0 = now();
  for (int r = 0; r < reps; ++r) {
    FText<7> where("newrun ");
    inform(where);
  }
  return (now() - t0) / reps;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  fio::open_or_die(9, "bench_print.txt", fio::OpenMode{fio::Status::Replace});
  logun.iuprint = 9;
  state(n);
  const int reps = 5;
  typef.ibound = 0;
  const double plain = run(reps);
  typef.ibound = 8;
  const double shift = run(reps);
  std::printf("output cycle statistics, %d particles, 1 process, 1 thread\n", n);
  std::printf("  %-40s %10.4f s\n", "statistics, energies, summary", plain);
  std::printf("  %-40s %10.4f s\n", "the same with the centre-of-mass shift", shift);
  std::printf("  %-40s %10.2f\n", "ratio", shift / plain);
  return 0;
}
