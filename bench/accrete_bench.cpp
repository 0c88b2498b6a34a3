// Speed of the accretion pass of a full-step event with 10 sinks in the run:
// seconds per pass, bytes received per process in the three rings, and the
// time of the two record chains (accreted particles and point-mass snapshot)
// measured alone.  Each process holds N gas particles in its own unit slab
// along x; the sinks sit on the slab faces, so their radii reach into the
// neighbouring processes' particles.  Run by hand, for example
//   OMP_NUM_THREADS=1 mpirun -np 4 bench_accrete_bench 100000 20
// (default N = 100000 per process, 10 passes).
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "commons/acclist.h"
#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/active.h"
#include "commons/binfile.h"
#include "commons/curlist.h"
#include "commons/idim.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nearmpt.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/polyk2.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/unique.h"
#include "base/constants.h"
#include "driver/startup.h"
#include "io/fio.h"
#include "prepare/kernel.h"
#include "sinks/pass.h"
#include "sinks/sinks.h"

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int np = 1, me = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  MPI_Comm_rank(MPI_COMM_WORLD, &me);
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 10;
  lunit();
  constan();
  unit();
  mpi.iproc = me;
  mpi.numproc = np;
  logun.iuprint = 40 + me;
  ktable();
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  init.istepmin = 1 << 20;
  polyk2.rhozero = 1.0;
  ptdump.ptfile = "Pbench";
  binfile.accfile = "Abench";
  nextmpt.dmpiece = 1e-12;

  std::mt19937 g(1234 + me);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double m = 1.0 / n;
  for (int i = 1; i <= n; ++i) {
    part.xyzmh(1, i) = me + u(g), part.xyzmh(2, i) = u(g), part.xyzmh(3, i) = u(g);
    part.xyzmh(4, i) = m, part.xyzmh(5, i) = 0.01;
    for (int c = 1; c <= 3; ++c) part.vxyzu(c, i) = 0.01 * (u(g) - 0.5);
    phase.iphase(i) = 0;
    sort.idumpslot(i) = i;
    unique.iunique(i) = static_cast<int64_t>(me) * idim + i;
  }
  part.npart = n;
  for (int i = 1; i <= idim; ++i) accrem.iremove(i) = -1;
  // sink k on process k mod np, on a face of that process's slab
  for (int k = 0; k < iptdim; ++k) {
    if (k % np != me) continue;
    const int i = ++part.npart;
    const int s = ++ptmass.nptmass;
    part.xyzmh(1, i) = me + ((k / np) % 2 ? 0.999 : 0.001);
    part.xyzmh(2, i) = 0.1 + 0.08 * k, part.xyzmh(3, i) = 0.5;
    part.xyzmh(4, i) = 1.0, part.xyzmh(5, i) = 0.03;
    phase.iphase(i) = 2;
    sort.idumpslot(i) = i;
    unique.iunique(i) = static_cast<int64_t>(me) * idim + i;
    ptmass.listpm(s) = i;
    ptmass.iptpart(i) = static_cast<int16_t>(s);
    accurpt.xmassacc(s) = 1.0;
  }
  ptmass.raccout = 0.03;
  ptmass.raccin = 0.005;
  ptmass.nptmasstot = iptdim;
  active.nactive = part.npart;

  double tpass = 0, bsink = 0, bcand = 0, bret = 0;
  int64_t taken = 0;
  for (int p = 0; p < passes; ++p) {
    curlist.nlstfull = 0;
    for (int i = 1; i <= part.npart; ++i)
      if (phase.iphase(i) >= 0) curlist.listcur(++curlist.nlstfull) = i;
    curlist.nlst = curlist.nlstfull;
    const int32_t before = acclist.nlstacc;
    MPI_Barrier(MPI_COMM_WORLD);
    const double t0 = MPI_Wtime();
    accrete(1.0, 0.1 * p, 0, part.npart, 0);
    tpass += MPI_Wtime() - t0;
    taken += acclist.nlstacc - before;
    int64_t sent = 0;
    for (int i = ptmass.nptmass + 1; i <= ptmass.nptmasstot; ++i) sent += nearmpt.iptneigh(i);
    bsink += 4.0 * (np - 1) + 84.0 * (ptmass.nptmasstot - ptmass.nptmass);
    bcand += 4.0 * (np - 1) + 108.0 * sinkpass::pass.nrecvtot;
    bret += 17.0 * sent;
  }
  // the record chains alone
  MPI_Barrier(MPI_COMM_WORLD);
  double t0 = MPI_Wtime();
  for (int p = 0; p < passes; ++p) sinkpass::accreted_records(1.0, acclist.nlstacc);
  const double tacc = (MPI_Wtime() - t0) / passes;
  MPI_Barrier(MPI_COMM_WORLD);
  t0 = MPI_Wtime();
  for (int p = 0; p < passes; ++p) sinkpass::snapshot(1.0);
  const double tsnap = (MPI_Wtime() - t0) / passes;

  double v[6] = {tpass / passes, bsink / passes, bcand / passes, bret / passes, tacc, tsnap};
  double vmax[6];
  MPI_Reduce(v, vmax, 6, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  int64_t takentot = 0;
  MPI_Reduce(&taken, &takentot, 1, MPI_INT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  if (me == 0) {
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    std::printf("accretion pass: %s, %d processes, %d particles each, %d sinks, %d passes\n", host, np, n, iptdim,
                passes);
    std::printf("  seconds per pass (slowest process) %12.6f\n", vmax[0]);
    std::printf("  bytes received per pass, largest on one process: sink ring %10.0f  candidates %10.0f  "
                "returns %10.0f\n",
                vmax[1], vmax[2], vmax[3]);
    std::printf("  record chains alone: accreted particles %10.6f s, point-mass snapshot %10.6f s\n", vmax[4],
                vmax[5]);
    std::printf("  particles taken in all passes %lld\n", static_cast<long long>(takentot));
  }
  fio::close_all();
  MPI_Finalize();
  return 0;
}
