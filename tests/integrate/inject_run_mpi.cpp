// Injection through whole intervals on every process of the job, with the
// bin bookkeeping checked after every event: a dead-particle sphere with a
// sink whose shell empties inwards at a different speed on each process, so
// that some processes refill at an event and others not.  Every identity is
// issued once in the run, the injection file holds every new particle once
// in rank order, and the counts balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/delay.h"
#include "commons/kerne.h"
#include "commons/ptmass.h"
#include "base/mpiutil.h"
#include "inject_fixture.h"
#include "planets/phoenix.h"
#include "prepare/kernel.h"
#include "base/random.h"
#include "support/shareddir.h"

namespace {

using namespace injtest;

// The stand-in evaluation with one collective, so that a process that left
// an evaluation out would leave the others waiting.
int64_t evaluations = 0;
void collective_eval(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>& dv,
                     FArray2<float>& dha, int32_t npart, int32_t ntot, FArray1<float>& alpha, FArray2<double>* ek) {
  standin_eval(dt, itime, xyzmh, vxyzu, dv, dha, npart, ntot, alpha, ek);
  ++evaluations;
  mpiu::sum_all(curlist.nlst);
}

// The shell refill's placement: at 0.98 of the dead radius in this
// process's azimuthal sector, falling inwards at a speed that grows with the
// rank.
void sector_phoenix(int32_t p, int32_t r, int32_t itime) {
  standin_phoenix(p, r, itime);
  const int np = std::max(mpi.numproc, 1);
  const double R = 0.98 * binary.deadrad;
  const int64_t k = placement.placed;
  const double z = 0.8 * (2.0 * std::fmod(0.618034 * k, 1.0) - 1.0), s = std::sqrt(1 - z * z);
  const double phi = 2 * M_PI * (mpi.iproc + std::fmod(0.754877 * k, 1.0)) / np;
  const double x[3] = {R * s * std::cos(phi), R * s * std::sin(phi), R * z};
  const double speed = 0.15 * (1 + mpi.iproc);
  for (int c = 1; c <= 3; ++c) {
    part.xyzmh(c, p) = x[c - 1];
    part.vxyzu(c, p) = -speed * x[c - 1] / R;
  }
}

// Gas at rest on a lattice inside radius 0.6, the points of this process's
// sector; a unit sink at the centre on the root.
void load_sphere() {
  const int np = mpiu::size(), me = mpiu::rank();
  reset_run(1.0 / 16);
  mpi.numproc = np;
  mpi.iproc = me;
  name_files();
  ktable();
  dead_sphere(12);
  crpart.ninshell = 0;
  std::vector<Body> b;
  std::vector<int64_t> ids;
  int64_t id = 0;
  if (me == 0) {
    b.push_back({0, 0, 0, 1.0, 0.05, 0, 0, 0, 0, 1});
    ids.push_back(++id);
  } else {
    ++id;
  }
  for (int i = -6; i <= 6; ++i)
    for (int j = -6; j <= 6; ++j)
      for (int k = -6; k <= 6; ++k) {
        const double x = 0.1 * i, y = 0.1 * j, z = 0.1 * k;
        if (x * x + y * y + z * z > 0.36 || (i == 0 && j == 0 && k == 0)) continue;
        ++id;
        double phi = std::atan2(y, x);
        if (phi < 0) phi += 2 * M_PI;
        if (std::min(static_cast<int>(phi / (2 * M_PI) * np), np - 1) != me) continue;
        b.push_back({x, y, z, 1e-4, 0.1, 0, 0, 0, 1.0});
        ids.push_back(id);
      }
  load(b);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    unique.iunique(static_cast<int64_t>(i) + 1) = ids[i];
    sort.idumporder(static_cast<int32_t>(i) + 1) = static_cast<int32_t>(i) + 1;
  }
  unique.iuniquemax = id;
  for (int32_t i = 1; i <= idim; ++i) accrem.iremove(i) = -1;
  for (int32_t i = 1; i <= part.npart; ++i) delay.notacc(i) = 0, ptmass.iptpart(i) = 0;
  ptmass.nptmass = 0;
  ptmass.raccout = 0.02;
  ptmass.raccin = 0.01;
  if (me == 0) {
    ptmass.nptmass = 1;
    ptmass.listpm(1) = 1;
    ptmass.iptpart(1) = 1;
    accurpt.xmassacc(1) = 1.0;
    accurpt.xmomaccx(1) = accurpt.xmomaccy(1) = accurpt.xmomaccz(1) = 0.0;
    accurpt.dmassacc(1) = 0.0;
    accurpt.dmomaccx(1) = accurpt.dmomaccy(1) = accurpt.dmomaccz(1) = 0.0;
  }
  ptmass.nptmasstot = 1;
  ptdump.iuptmass = 14;
  ptdump.ptfile = "Pinj";
  binfile.iuaccfile = 15;
  binfile.accfile = "Ainj";
  bodys.n1 = static_cast<int32_t>(id);
}

// real: the program's placement on the infall sphere (random directions
// over the whole sphere) instead of the sectors.
void refill_run(bool real) {
  const int np = mpiu::size(), me = mpiu::rank();
  testutil::SharedDir dir;
  load_sphere();
  Placements p(false);  // the real tree
  integrator_services().phoenix = &sector_phoenix;
  if (real) {
    integrator_services().phoenix = &::phoenix;
    binary.fractan = 0.5;
    binary.fracrad = 0.5;
    binary.specang = 0.1;
    binary.ptmassin = 1.0;
    ran1(-4357);
  }
  integrator_services().derivi = &collective_eval;
  rhs.vsound = 0.2f;
  const int64_t n0 = mpiu::sum_all(static_cast<int64_t>(active.nactive));
  const int64_t id0 = unique.iuniquemax;
  run_intervals(3, 1.0);
  if (me == 0) std::printf("  %lld events in the last interval\n", static_cast<long long>(bin_checker().events));
  ASSERT_GT(bin_checker().events, 30);

  // Each process refilled its own shell, several times.
  const int64_t added = mpiu::sum_all(static_cast<int64_t>(binary.nreassign));
  EXPECT_GT(binary.nreassign, 2 * crpart.Nshell) << me;
  EXPECT_EQ(unique.iuniquemax, id0 + added) << "alike on every process";

  // Every slot's identity once in the run: the identities are 1..iuniquemax.
  double n = 0, s1 = 0, s2 = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double id = static_cast<double>(unique.iunique(i));
    n += 1, s1 += id, s2 += id * id;
  }
  double a[3] = {n, s1, s2};
  mpiu::sum_all(a, 3);
  const double N = static_cast<double>(unique.iuniquemax);
  EXPECT_EQ(a[0], N);
  EXPECT_EQ(a[1], N * (N + 1) / 2);
  EXPECT_EQ(a[2], N * (N + 1) * (2 * N + 1) / 6);

  const int64_t live = mpiu::sum_all(static_cast<int64_t>(active.nactive));
  const int64_t gone = mpiu::sum_all(static_cast<int64_t>(binary.naccrete + binary.nkill));
  EXPECT_EQ(live, n0 + added - gone);

  fio::flush(binfile.iurfile);
  mpiu::barrier();
  if (me == 0) {
    const auto recs = read_records("Rinj");
    EXPECT_EQ(static_cast<int64_t>(recs.size()), added);
    for (const Record& r : recs) EXPECT_NEAR(std::hypot(r.x[0], r.x[1], r.x[2]), 0.98, 1e-12);
    // Within one event the processes' records follow in rank order (each
    // process places in its own sector).
    int last_rank = -1;
    double last_t = -1;
    for (const Record& r : recs) {
      if (real) break;
      double phi = std::atan2(r.x[1], r.x[0]);
      if (phi < 0) phi += 2 * M_PI;
      const int rank = std::min(static_cast<int>(phi / (2 * M_PI) * np), np - 1);
      if (r.t != last_t) {
        EXPECT_GT(r.t, last_t);
        last_rank = -1;
      }
      EXPECT_GE(rank, last_rank) << r.t;
      last_rank = rank;
      last_t = r.t;
    }
  }
  mpiu::barrier();
  fio::close(binfile.iurfile);
  fio::close(binfile.iuaccfile);
  integrator_services() = IntegratorServices{};
}

TEST(InjectRunMpi, ShellRefillWithASinkKeepsTheBinsAndIssuesEveryIdentityOnce) { refill_run(false); }
TEST(InjectRunMpi, TheInfallSpherePlacementRefillsAlike) { refill_run(true); }

}  // namespace
