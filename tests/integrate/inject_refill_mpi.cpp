// The shell refill on several processes: processes that refill and one that
// does not all take part in the evaluation of the new particles; the new
// identities follow each other in rank order above the run's largest one,
// alike on every process; the root appends every process's records in rank
// order to the one injection file, and a second refill continues it.  A
// process that holds no particle refills as one process holding them all.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/mpiutil.h"
#include "inject_fixture.h"
#include "planets/phoenix.h"
#include "base/random.h"
#include "support/shareddir.h"

namespace {

using namespace injtest;

int32_t evaluations = 0;
int32_t listed_everywhere = 0;

// The stand-in evaluation, with one collective so that a process that left
// it out would leave the others waiting.
void collective_eval(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>& dv,
                     FArray2<float>& dha, int32_t npart, int32_t ntot, FArray1<float>& alpha, FArray2<double>* ek) {
  standin_eval(dt, itime, xyzmh, vxyzu, dv, dha, npart, ntot, alpha, ek);
  ++evaluations;
  listed_everywhere = mpiu::sum_all(curlist.nlst);
}

// The run's settings of a dead-particle sphere of radius 1 with 10 in the
// shell beyond 0.9.
void set_run() {
  reset_run(0.25);
  mpi.numproc = mpiu::size();
  mpi.iproc = mpiu::rank();
  name_files();
  dead_sphere(10);
  unique.iuniquemax = 1000;
  bodys.n1 = 1000;
}

// Process r holds 20 + 5 r gas particles inside half the dead radius; its
// shell lacks 3 r particles.
void load_process() {
  const int me = mpiu::rank();
  set_run();
  const int32_t n = 20 + 5 * me;
  std::vector<Body> b;
  for (int32_t i = 1; i <= n; ++i) b.push_back({0.01 * i, 0.02 * me, 0.0, 1e-3, 0.1, 0, 0, 0, 1});
  load(b);
  for (int32_t i = 1; i <= n; ++i) sort.idumporder(i) = i;
}

void refill(int64_t itime) {
  const int me = mpiu::rank();
  crpart.ninshell = 10 - 3 * me;  // process 0 lacks nothing
  int32_t ntot = part.npart;
  for (int32_t i = 1; i <= ntot; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
  }
  shell_refill(1.0, itime, timei.imax - itime, ntot);
}

TEST(ShellRefillMpi, EveryProcessEvaluatesAndIdentitiesFollowInRankOrder) {
  const int np = mpiu::size(), me = mpiu::rank();
  testutil::SharedDir dir;
  load_process();
  Placements p;  // counting tree: the stand-in counts nothing, h doubles
  integrator_services().insulate = [](int32_t mode, int32_t, int32_t, int32_t, FArray2<double>&, FArray2<double>&) {
    if (mode != 3) return;
    for (int32_t k = 1; k <= curlist.nlst; ++k) nlim.nneigh(curlist.listcur(k)) = 50;
  };
  integrator_services().derivi = &collective_eval;
  const int64_t itime = timei.imax / 2;
  const int32_t s = 1 << 24;
  rebin_at(itime, s);
  const int32_t n0 = part.npart;
  evaluations = 0;
  refill(itime);

  int32_t total = 0, below = 0;
  for (int r = 0; r < np; ++r) {
    total += 3 * r;
    if (r < me) below += 3 * r;
  }
  EXPECT_EQ(evaluations, 1) << "every process evaluates, also one that added nothing";
  EXPECT_EQ(listed_everywhere, total);
  EXPECT_EQ(part.npart, n0 + 3 * me);
  EXPECT_EQ(unique.iuniquemax, 1000 + total);
  EXPECT_EQ(bodys.n1, 1000 + total);
  for (int32_t k = 1; k <= 3 * me; ++k) {
    EXPECT_EQ(unique.iunique(n0 + k), 1000 + below + k);
    EXPECT_EQ(timei.isteps(n0 + k), s);
  }
  check_bins_event(itime, true);

  // A second refill at the next full step: the file continues.
  rebin_at(itime + s, s);
  refill(itime + s);
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(unique.iuniquemax, 1000 + 2 * total);
  std::set<int64_t> mine;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (unique.iunique(i) > 1000) mine.insert(unique.iunique(i));
  EXPECT_EQ(static_cast<int32_t>(mine.size()), 6 * me);
  // identities over all processes: each once
  int32_t sum = 0;
  for (int64_t id : mine) sum += static_cast<int32_t>(id - 1000);
  EXPECT_EQ(mpiu::sum_all(sum), (2 * total) * (2 * total + 1) / 2);

  fio::flush(binfile.iurfile);
  mpiu::barrier();
  if (me == 0) {
    const auto recs = read_records("Rinj");
    ASSERT_EQ(static_cast<int32_t>(recs.size()), 2 * total);
    // rank order within each refill: process r's slots follow its own particles
    std::size_t at = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r < np; ++r)
        for (int32_t k = 1; k <= 3 * r; ++k, ++at) {
          EXPECT_EQ(recs[at].slot, 20 + 5 * r + 3 * r * pass + k) << pass << " " << r << " " << k;
          EXPECT_EQ(recs[at].t, pass == 0 ? 0.5 : 0.5 + static_cast<double>(s) / timei.imax);
        }
  }
  mpiu::barrier();
  fio::close(binfile.iurfile);
  integrator_services() = IntegratorServices{};
}

// The placement on the infall sphere for a central unit mass.
void infall_settings() {
  typef.ibound = 90;
  binary.fractan = 0.5;
  binary.fracrad = 0.5;
  binary.specang = 0.1;
  binary.ptmassin = 1.0;
}

// Process 0 holds no particle; process r > 0 holds 20 + 5 r, each of its
// own mass and internal energy.  The new particles of every process have the
// mass, internal energy and first smoothing length that the program's
// placement gives on one process holding all particles in rank order.
TEST(ShellRefillMpi, AProcessWithoutParticlesRefillsAsOneProcessHoldingThemAll) {
  const int np = mpiu::size(), me = mpiu::rank();
  testutil::SharedDir dir;
  std::vector<Body> all, mine;
  for (int r = 1; r < np; ++r)
    for (int32_t i = 1; i <= 20 + 5 * r; ++i) {
      const double k = static_cast<double>(all.size() + 1);
      all.push_back({0.01 * i, 0.02 * r, 0.0, 1e-3 * (1.0 + 0.01 * k), 0.1, 0, 0, 0, 1.0 + 0.1 * k});
      if (r == me) mine.push_back(all.back());
    }
  const int64_t itime = timei.imax / 2;
  const int32_t s = 1 << 24;

  // One process with all of them.
  set_run();
  infall_settings();
  load(all);
  ran1(-4357);
  const int32_t q = part.npart + 1;
  phoenix(q, static_cast<int32_t>(timei.imax - itime), static_cast<int32_t>(itime));
  const double mass1 = part.xyzmh(4, q), u1 = part.vxyzu(4, q), h1 = part.xyzmh(5, q);
  ASSERT_EQ(mass1, all[2].m);
  ASSERT_EQ(u1, all[2].u);
  ASSERT_TRUE(std::isfinite(h1) && h1 > 0.0);

  // Each process with its own share; the slots beyond the share hold
  // nothing of the one-process set.
  for (int32_t i = 1; i <= static_cast<int32_t>(all.size()) + 10; ++i) {
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = 0.0;
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = 0.0;
  }
  set_run();
  infall_settings();
  load(mine);
  for (int32_t i = 1; i <= part.npart; ++i) sort.idumporder(i) = i;
  ASSERT_EQ(part.npart == 0, me == 0);
  Placements p;
  integrator_services().phoenix = &::phoenix;
  integrator_services().insulate = [](int32_t mode, int32_t, int32_t, int32_t, FArray2<double>&, FArray2<double>&) {
    if (mode != 3) return;
    for (int32_t k = 1; k <= curlist.nlst; ++k) nlim.nneigh(curlist.listcur(k)) = 50;
  };
  integrator_services().derivi = &collective_eval;
  rebin_at(itime, s);
  const int32_t n0 = part.npart, add = me == 0 ? 4 : 2;
  crpart.ninshell = crpart.Nshell - add;
  int32_t ntot = part.npart;
  for (int32_t i = 1; i <= ntot; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
  }
  shell_refill(1.0, itime, timei.imax - itime, ntot);

  ASSERT_EQ(part.npart, n0 + add);
  EXPECT_EQ(mpiu::sum_all(part.npart), static_cast<int32_t>(all.size()) + 4 + 2 * (np - 1));
  for (int32_t k = n0 + 1; k <= n0 + add; ++k) {
    EXPECT_EQ(part.xyzmh(4, k), mass1) << me << " " << k;
    EXPECT_EQ(part.vxyzu(4, k), u1) << me << " " << k;
    EXPECT_EQ(part.xyzmh(5, k), h1) << me << " " << k;
    EXPECT_NEAR(std::hypot(part.xyzmh(1, k), part.xyzmh(2, k), part.xyzmh(3, k)), 0.98, 1e-12);
    EXPECT_EQ(phase.iphase(k), 0);
  }
  check_bins_event(itime, true);
  fio::flush(binfile.iurfile);
  mpiu::barrier();
  if (me == 0) {
    EXPECT_EQ(static_cast<int32_t>(read_records("Rinj").size()), 4 + 2 * (np - 1));
  }
  mpiu::barrier();
  fio::close(binfile.iurfile);
  integrator_services() = IntegratorServices{};
}

}  // namespace
