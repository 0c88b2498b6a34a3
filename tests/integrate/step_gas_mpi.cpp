// A gas set with pressure and viscosity through whole intervals with the
// real derivative evaluation, on one process and on all the processes of the
// job, each holding the particles of a slab chosen here (in one case the
// last process holds none): the momentum is kept, and every particle ends
// where it ends on one process, within the density iteration's tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/mpiutil.h"
#include "step_gas.h"
// The fixture of the derivative tests (this test program is one source
// file).
#include "sph/sphfixture.cpp"

namespace {

using namespace steptest;

struct Sums {
  double p[3] = {0, 0, 0}, scale = 0;
};

Sums momentum_of(const std::vector<Final>& f) {
  Sums s;
  for (const Final& r : f) {
    if (!r.present) continue;
    double v2 = 0;
    for (int c = 0; c < 3; ++c) {
      s.p[c] += r.m * r.v[c];
      v2 += r.v[c] * r.v[c];
    }
    s.scale += r.m * std::sqrt(v2);
  }
  return s;
}

void check(bool empty_last) {
  const int np = mpiu::size(), me = mpiu::rank();
  const std::vector<Body> all = converging_lattice(8, 5);
  GasOptions o;
  // The one-process run, made by every process alone.
  load_gas(all, o, 1, 0, [](const Body&) { return true; });
  run_intervals(2, 0.5);
  const std::vector<Final> ref = final_state(all.size());
  const int64_t ref_steps = run_stats.full_events;

  double xmin = 1e30, xmax = -1e30;
  for (const Body& b : all) {
    xmin = std::min(xmin, b.x);
    xmax = std::max(xmax, b.x);
  }
  const int nslab = empty_last && np > 1 ? np - 1 : np;
  auto owner = [&](const Body& b) {
    return std::min(static_cast<int>((b.x - xmin) / (xmax - xmin + 1e-9) * nslab), nslab - 1);
  };
  load_gas(all, o, np, me, [&](const Body& b) { return owner(b) == me; });
  if (empty_last && np > 1 && me == np - 1) EXPECT_EQ(part.npart, 0);
  run_intervals(2, 0.5);
  const std::vector<Final> got = final_state(all.size());
  EXPECT_EQ(run_stats.full_events, ref_steps) << "the same events as on one process";

  // Momentum over all processes.
  Sums s = momentum_of(got);
  mpiu::sum_all(s.p, 3);
  s.scale = mpiu::sum_all(s.scale);
  double p0[3] = {0, 0, 0};
  for (const Body& b : all) {
    p0[0] += b.m * b.vx;
    p0[1] += b.m * b.vy;
    p0[2] += b.m * b.vz;
  }
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.p[c], p0[c], 1e-12 * s.scale) << c;

  // Each particle against the one-process run.
  double dx = 0, dv = 0, du = 0, dh = 0;
  int32_t n = 0;
  for (std::size_t k = 1; k < got.size(); ++k) {
    if (!got[k].present) continue;
    ++n;
    for (int c = 0; c < 3; ++c) {
      dx = std::max(dx, std::fabs(got[k].x[c] - ref[k].x[c]));
      dv = std::max(dv, std::fabs(got[k].v[c] - ref[k].v[c]));
    }
    du = std::max(du, std::fabs(got[k].u - ref[k].u) / ref[k].u);
    dh = std::max(dh, std::fabs(got[k].h - ref[k].h) / ref[k].h);
  }
  EXPECT_EQ(mpiu::sum_all(n), static_cast<int32_t>(all.size()));
  dx = mpiu::max_all(dx);
  dv = mpiu::max_all(dv);
  du = mpiu::max_all(du);
  dh = mpiu::max_all(dh);
  if (me == 0)
    std::printf("  np=%d empty_last=%d: largest differences x %.1e v %.1e u %.1e h %.1e\n", np,
                empty_last, dx, dv, du, dh);
  // Unit spacing and speeds of order 0.5: the iteration tolerance of h
  // (1e-3) bounds what the sums in another order may change.
  EXPECT_LT(dx, 1e-4);
  EXPECT_LT(dv, 1e-4);
  EXPECT_LT(du, 1e-4);
  EXPECT_LT(dh, 1e-4);
  integrator_services() = IntegratorServices{};
}

TEST(StepGasMpi, SlabsOnEveryProcess) { check(false); }
TEST(StepGasMpi, LastProcessEmpty) { check(true); }

}  // namespace
