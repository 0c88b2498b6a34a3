// Whole intervals of the integrator with a balance after each, on all the
// processes of the job, against the same run on one process: particles on
// independent orbits (x'' = -x about the origin) cross the domains of every
// decomposition letter the process count allows, migrate after every
// interval, and end with exactly the state, identity by identity, of the run
// on one process.  The run starts from the split of a set written as one
// block ("d", "s") or from an arbitrary hand-out that the first balance puts
// right.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "commons/dum.h"
#include "commons/ener3.h"
#include "commons/gradhterms.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/planet2.h"
#include "commons/inactive.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "decompose/gatherall.h"
#include "base/mpiutil.h"
#include "integrate/step_harness.h"
// The stand-ins of the integrator's tests (this test program is one file).

namespace {

using namespace steptest;

int me() { return mpiu::rank(); }
int np() { return mpiu::size(); }

std::vector<Body> bodies(int n) {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Body> b;
  while (static_cast<int>(b.size()) < n) {
    const double x = u(g), y = u(g), z = u(g);
    if (x * x + y * y + z * z > 1.0) continue;
    b.push_back({x, y, z, 1.0 / n, 1e6, 0.8 * u(g) - y, 0.8 * u(g) + x, 0.5 * u(g), 1.0 + 0.5 * u(g)});
  }
  return b;
}

// Body k (0-based, identity k + 1) on this process when keep(k).
template <class Keep>
void load_share(const std::vector<Body>& all, Keep keep) {
  int32_t n = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (!keep(k)) continue;
    ++n;
    const Body& q = all[k];
    const double xv[5] = {q.x, q.y, q.z, q.m, q.h};
    const double vv[4] = {q.vx, q.vy, q.vz, q.u};
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, n) = dum.dumxyzmh(c, n) = xv[c - 1];
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, n) = dum.dumvxyzu(c, n) = vv[c - 1];
    for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, n) = f2.f2vxyzu(c, n) = 0.0;
    f1.f1ha(1, n) = f1.f1ha(2, n) = f2.f2ha(1, n) = f2.f2ha(2, n) = 0.0f;
    phase.iphase(n) = 0;
    timei.isteps(n) = 0;
    numpa.alphaMM(n) = 1.0f;
    unique.iunique(n) = static_cast<int64_t>(k) + 1;
    sort.idumpslot(n) = sort.idumporder(n) = n;
    ptmass.iptpart(n) = 0;
    ghost.hasghost(n) = 0;
  }
  part.npart = n;
  active.nactive = n;
  inactive.nlistinactive = 0;
}

// x, v, u of every live particle by identity, over all processes.
std::map<int64_t, std::vector<double>> gather_state() {
  std::vector<double> mine;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    mine.push_back(static_cast<double>(unique.iunique(sort.idumpslot(i))));
    for (int c = 1; c <= 3; ++c) mine.push_back(part.xyzmh(c, i));
    for (int c = 1; c <= 4; ++c) mine.push_back(part.vxyzu(c, i));
  }
  const std::vector<double> all = decompfix::gather_everywhere(mine, MPI_DOUBLE);
  const int total = static_cast<int>(all.size());
  std::map<int64_t, std::vector<double>> out;
  for (int k = 0; k + 8 <= total; k += 8) {
    const int64_t id = static_cast<int64_t>(all[static_cast<std::size_t>(k)]);
    EXPECT_EQ(out.count(id), 0u) << "identity " << id << " twice";
    out[id] = std::vector<double>(all.begin() + k + 1, all.begin() + k + 8);
  }
  return out;
}

// A fresh run of the integrator on numproc processes (this one iproc).
void begin_run(const char* type, int32_t numproc, int32_t iproc) {
  reset_run(1.0 / 64.0);
  mpi.numproc = numproc;
  mpi.iproc = iproc;
  integrator_services().derivi = &standin_eval;
  rhs.kind = Rhs::oscillator;
  rhs.omega2 = 1.0;
  mpichar.mpitype = type;
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;
  mpireal.rhocentre = 1e30;
  planet2.phirange = 1.6;
  reset_decomposition_fit();
}

// Runs the intervals, each followed by a balance; returns the bytes of
// particle data sent between processes over the run.
int64_t run(int intervals) {
  int64_t moved = 0;
  for (int k = 0; k < intervals; ++k) {
    step(1.0);
    gtime.gt += 1.0;
    balance();
    balance_check_local(true);
    moved += decomp::balance_stats().bytes_sent;
  }
  return mpiu::sum_all(moved);
}

TEST(IntervalsMpi, EveryLetterEndsAsOnOneProcess) {
  testutil::start_process();
  const std::vector<Body> all = bodies(300);
  constexpr int intervals = 3;

  // The run on one process, made by every process alone (the same run
  // everywhere: the integrator's reductions then agree).
  begin_run("d", 1, 0);
  load_share(all, [](std::size_t) { return true; });
  run(intervals);
  std::map<int64_t, std::vector<double>> ref;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    std::vector<double> v;
    for (int c = 1; c <= 3; ++c) v.push_back(part.xyzmh(c, i));
    for (int c = 1; c <= 4; ++c) v.push_back(part.vxyzu(c, i));
    ref[unique.iunique(sort.idumpslot(i))] = v;
  }
  ASSERT_EQ(ref.size(), all.size());

  for (const char* type : decompfix::letters()) {
    SCOPED_TRACE(type);
    begin_run(type, np(), me());
    const std::string t(type);
    const bool split_start = t == "d" || (t == "s" && (np() == 2 || np() == 4 || np() == 8));
    if (split_start) {
      // Every process holds the whole block and cuts it down.
      load_share(all, [](std::size_t) { return true; });
      int32_t offset = 0;
      split(part.npart, ptmass.nptmass, offset, part.npart, inactive.nlistinactive, timei.isteps, phase.iphase,
            part.xyzmh, part.vxyzu, densi.rho, ener3.potenadd, gradhterms.gradhs, numpa.alphaMM,
            unique.iunique, ptmass.listpm, ptmass.spinx, ptmass.spiny, ptmass.spinz, ptmass.angaddx,
            ptmass.angaddy, ptmass.angaddz, ptmass.spinadx, ptmass.spinady, ptmass.spinadz,
            inactive.listinactive);
      for (int32_t i = 1; i <= part.npart; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
      active.nactive = part.npart;
    } else {
      load_share(all, [](std::size_t k) { return static_cast<int>(k % np()) == me(); });
    }
    EXPECT_EQ(mpiu::sum_all(part.npart), static_cast<int32_t>(all.size()));
    const int64_t moved = run(intervals);
    const std::map<int64_t, std::vector<double>> got = gather_state();
    ASSERT_EQ(got.size(), ref.size());
    int32_t ndiff = 0;
    for (const auto& [id, v] : ref) {
      auto it = got.find(id);
      ASSERT_NE(it, got.end()) << "identity " << id;
      if (it->second != v) ++ndiff;
    }
    EXPECT_EQ(ndiff, 0) << "particles whose state differs from the one-process run";
    if (np() > 1 && t != "s") {
      EXPECT_GT(moved, 0) << "particles crossed between processes";
    }
    integrator_services() = IntegratorServices{};
    if (me() == 0) std::printf("  %s on %d processes: %lld bytes moved, %d differ\n", type, np(),
                               static_cast<long long>(moved), ndiff);
  }
}

}  // namespace
