// Gas through whole intervals with the real derivative evaluation: momentum
// of a converging lattice with pressure and viscosity, and the energy of an
// adiabatic collapse of a cold self-gravitating sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

// The derivative tests' fixture (sph/sphfixture.cpp: kernel tables and gas
// defaults) is compiled into this test program once, by test_hcalc.cpp.
#include "step_gas.h"

namespace {

using namespace steptest;

TEST(StepGas, ConvergingLatticeKeepsItsMomentum) {
  const std::vector<Body> all = converging_lattice(8, 3);
  GasOptions o;
  load_gas(all, o, 1, 0, [](const Body&) { return true; });
  double p0[3] = {0, 0, 0}, scale = 0;
  for (const Body& b : all) {
    p0[0] += b.m * b.vx;
    p0[1] += b.m * b.vy;
    p0[2] += b.m * b.vz;
    scale += b.m * std::sqrt(b.vx * b.vx + b.vy * b.vy + b.vz * b.vz);
  }
  run_intervals(2, 0.5);
  const std::vector<Final> f = final_state(all.size());
  double p1[3] = {0, 0, 0}, e_th = 0;
  for (std::size_t k = 1; k < f.size(); ++k) {
    ASSERT_TRUE(f[k].present);
    for (int c = 0; c < 3; ++c) p1[c] += f[k].m * f[k].v[c];
    e_th += f[k].m * f[k].u;
  }
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p1[c], p0[c], 1e-12 * scale) << c;
  EXPECT_GT(run_stats.full_events, 4) << "several steps in the two intervals";
  // The compression heated the gas.
  double e_th0 = 0;
  for (const Body& b : all) e_th0 += b.m * b.u;
  EXPECT_GT(e_th, e_th0);
  integrator_services() = IntegratorServices{};
}

// Relative change of the total energy of the collapse over one free-fall
// time (1.11 for mass 1 and radius 1) and the bound the tolerance allows:
// the step control keeps the estimated velocity error of one step below
// about 1.06 tolgas per particle, so the energy moves by at most that times
// the largest sum of m|v| at every full step (with a factor 2 for the
// position error and the density iteration).
struct Collapse {
  double de = 0, bound = 0, rho_growth = 0;
  int64_t steps = 0;
};

Collapse collapse(double tolgas) {
  const std::vector<Body> all = cold_sphere(300, 0.05, 11);
  GasOptions o;
  o.iselfgrav = 1;
  o.tolgas = tolgas;
  o.dtinit = 1.11 / 64.0;
  load_gas(all, o, 1, 0, [](const Body&) { return true; });
  btree.treeacc = 0.0;  // gravity summed directly: no tree error in the balance
  const double k0 = kinetic_and_thermal_energy();
  run_intervals(4, 1.11 / 4.0);
  const double w0 = run_stats.w_first, e0 = k0 + w0;
  float rho1 = 0;
  for (int32_t i = 1; i <= part.npart; ++i) rho1 = std::max(rho1, densi.rho(i));
  const double e1 = kinetic_and_thermal_energy() + softened_gravity_energy(part.xyzmh);
  Collapse c;
  c.de = std::fabs(e1 - e0) / std::fabs(w0);
  c.bound = 2.0 * 1.06 * tolgas * run_stats.max_mv * run_stats.full_events / std::fabs(w0);
  c.steps = run_stats.full_events;
  c.rho_growth = rho1 / (1.0 / (4.0 * M_PI / 3.0));
  integrator_services() = IntegratorServices{};
  return c;
}

TEST(StepGas, AdiabaticCollapseKeepsTotalEnergyWithinTheToleranceBound) {
  // Tolerances at which the error control, not the Courant limit, sets the
  // steps of this collapse.
  const Collapse a = collapse(1e-6);
  const Collapse b = collapse(1e-6 / 4.0);
  std::printf("collapse: dE/|W| %.2e (bound %.2e, %lld steps), tol/4: %.2e (bound %.2e, %lld steps), rho x%.1f\n",
              a.de, a.bound, static_cast<long long>(a.steps), b.de, b.bound, static_cast<long long>(b.steps),
              a.rho_growth);
  EXPECT_GT(a.rho_growth, 5.0) << "the sphere collapsed";
  EXPECT_LT(a.de, a.bound);
  EXPECT_LT(b.de, b.bound);
  EXPECT_LT(b.de, a.de) << "a smaller tolerance keeps the energy better";
  EXPECT_GT(b.steps, a.steps);
}

}  // namespace
