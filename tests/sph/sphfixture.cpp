/*
 * Prepares the global state that the SPH derivative code reads, so that a test can run a single
 * evaluation without an integrator. A test resets the options, adjusts those it needs, loads a
 * particle set and then evaluates. Everything passes through the shared common blocks, so the
 * reset has to come before the changes and the load before the evaluation. Results are read back
 * from the same blocks.
 */
#include "sphfixture.h"

#include <cmath>

#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dissi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/f1.h"
#include "commons/gradhterms.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planetesimal_l.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/rotat.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/updated.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "driver/startup.h"
#include "prepare/kernel.h"
#include "sph/derivi.h"
#include "tree/tree.h"

namespace sphtest {

void fill_kernel_tables() {
  physcon.pi = 3.141592653589;
  ktable();
}

void reset_run() {
  // The locks outlive a single test, so they are made once per process however often the reset
  // runs.
  static bool locks_made = false;
  if (!locks_made) {
    init_locks();
    locks_made = true;
  }
  fill_kernel_tables();
  // Value-initialising the whole block drops options an earlier test switched on.
  typef = typef_t{};
  typef.ipresgrad = 1;
  cgas.gamma = 5.0 / 3.0;
  cgas.coolrate = 0;
  cgas.encal = "i";
  varet.varet = "intener";
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  numpa.alphamin = 0.1;
  presb.pext = 0;
  dissi.damp = 0;
  expan.vexpan = 0;
  rotat.omega = 0;
  xforce.xmass = 0;
  xforce.planetmass = 0;
  xforce.hzero = 0;
  gtime.gt = 0;
  call.icall = 1;
  ptmass.nptmass = 0;
  ptmass.nptmasstot = 0;
  ptmass.iptcreate = 0;
  planetesimal_l.lgasdrag = 0;
  mpi.numproc = 1;
  mpi.iproc = 0;
  logun.iuprint = 6;
  rbnd.rmax = 100.0;
  btree.treeacc = 0.0;  // every node opened: gravity summed directly
  timei.imax = 1 << 29;
  timei.imaxstep = 1 << 30;
  derivi_check_options();
}

// Particle arrays count from 1 while the vector counts from 0. Entries beyond n keep their old
// contents.
void load(const std::vector<Particle>& p) {
  const int n = static_cast<int>(p.size());
  part.npart = n;
  for (int i = 1; i <= n; ++i) {
    const Particle& q = p[i - 1];
    const double xv[5] = {q.x, q.y, q.z, q.m, q.h};
    const double vv[4] = {q.vx, q.vy, q.vz, q.u};
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = dum.dumxyzmh(c, i) = xv[c - 1];
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = dum.dumvxyzu(c, i) = vv[c - 1];
    phase.iphase(i) = 0;
    current.iscurrent(i) = 1;
    timei.it0(i) = 0;
    // Half of isteps: the step runs from 0 to 2^29 with its midpoint at 2^28.
    timei.it1(i) = 1 << 28;
    timei.isteps(i) = 1 << 29;
    curlist.listcur(i) = i;
    unique.iunique(i) = i;
    sort.idumpslot(i) = i;
    divve.divv(i) = 0;
    numpa.alphaMM(i) = static_cast<float>(numpa.alpha);
    dum.dumalpha(i) = numpa.alphaMM(i);
    nlim.nneigh(i) = 0;
  }
  curlist.nlst = n;
}

// The default of 0 is raised to npart, meaning no ghosts. The tree is built first, from the same
// predicted positions that derivi receives.
void evaluate(int ntot) {
  if (ntot < part.npart) ntot = part.npart;
  mtree(ntot, part.npart, dum.dumxyzmh);
  derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, part.npart, ntot,
         dum.dumalpha, nullptr);
}

// The last index runs fastest, so point (i, j, k) becomes particle i*n*n + j*n + k + 1 after
// loading; for n = 7 the centre (3, 3, 3) is particle 172.
std::vector<Particle> lattice(int n, double dx, double m) {
  std::vector<Particle> p;
  // For n = 10 and dx = 1 this is 4.5, so coordinates run from -4.5 to 4.5.
  const double off = 0.5 * (n - 1) * dx;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        p.push_back({i * dx - off, j * dx - off, k * dx - off, m, 1.2 * dx, 0, 0, 0, 1.0});
  return p;
}

}  // namespace sphtest
