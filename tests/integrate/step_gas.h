// Gas runs through the interval integrator with the real derivative
// evaluation: a set of bodies, the particles of one process chosen by a
// rule, the run options of an adiabatic gas with pressure and viscosity,
// and the state at the end by identity.  Needs the derivative tests'
// fixture (sph/sphfixture.cpp) in the same program.
#pragma once
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "commons/btree.h"
#include "commons/densi.h"
#include "commons/ener1.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "sph/sphfixture.h"
#include "step_harness.h"

namespace steptest {

// The state of one particle at the end of a run.
struct Final {
  double x[3] = {0, 0, 0}, v[3] = {0, 0, 0}, u = 0, h = 0, m = 0;
  bool present = false;
};

struct GasOptions {
  double dtinit = 0.05;
  double tolgas = 1e-3;
  int iselfgrav = 0;
  int iartvisc = 1;
};

// Counts of the full-step events and the largest sum of m|v| seen at them,
// for the energy bounds of the collapse.
struct RunStats {
  int64_t full_events = 0;
  double max_mv = 0;
  double w_first = 0;  // softened gravitational energy with the h of the first evaluation
};
inline RunStats run_stats;

inline double softened_gravity_energy(const FArray2<double>& xyzmh);

// The real evaluation, with the counts of the full-step events.
inline void counted_derivi(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                           FArray2<double>& dv, FArray2<float>& dha, int32_t npart, int32_t ntot,
                           FArray1<float>& alpha, FArray2<double>* ekcle) {
  ::derivi(dt, itime, xyzmh, vxyzu, dv, dha, npart, ntot, alpha, ekcle);
  if (call.icall == 1 && typef.iselfgrav != 0) run_stats.w_first = softened_gravity_energy(xyzmh);
  if (call.icall != 3) return;
  ++run_stats.full_events;
  double mv = 0;
  for (int32_t i = 1; i <= npart; ++i)
    mv += xyzmh(4, i) * std::sqrt(vxyzu(1, i) * vxyzu(1, i) + vxyzu(2, i) * vxyzu(2, i) + vxyzu(3, i) * vxyzu(3, i));
  run_stats.max_mv = std::max(run_stats.max_mv, mv);
}

// Sets up the run on process rank of nproc with the bodies for which mine
// holds (identities are positions in all, from 1).
inline void load_gas(const std::vector<Body>& all, const GasOptions& o, int nproc, int rank,
                     const std::function<bool(const Body&)>& mine) {
  reset_run(o.dtinit);
  sphtest::reset_run();  // kernel tables, locks, plain gas defaults
  cgas.encal = "a";
  typef.ipdvwork = 1;
  typef.ishockheat = 1;
  typef.iartvisc = o.iartvisc;
  typef.iselfgrav = o.iselfgrav;
  integ.tolgas = o.tolgas;
  integ.errfac = 1.0 / 512.0;
  mpi.numproc = nproc;
  mpi.iproc = rank;
  logun.iuprint = 6;
  std::vector<Body> sel;
  std::vector<int64_t> ids;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (mine(all[k])) {
      sel.push_back(all[k]);
      ids.push_back(static_cast<int64_t>(k) + 1);
    }
  load(sel);
  for (std::size_t i = 0; i < sel.size(); ++i) unique.iunique(static_cast<int64_t>(i) + 1) = ids[i];
  run_stats = RunStats{};
  integrator_services().derivi = &counted_derivi;
}

// The own particles' state by identity (entries 1..all.size()).
inline std::vector<Final> final_state(std::size_t n) {
  std::vector<Final> f(n + 1);
  for (int32_t i = 1; i <= part.npart; ++i) {
    Final& r = f[static_cast<std::size_t>(unique.iunique(i))];
    for (int c = 0; c < 3; ++c) {
      r.x[c] = part.xyzmh(c + 1, i);
      r.v[c] = part.vxyzu(c + 1, i);
    }
    r.u = part.vxyzu(4, i);
    r.h = part.xyzmh(5, i);
    r.m = part.xyzmh(4, i);
    r.present = true;
  }
  return f;
}

// A perturbed cubic lattice of n^3 gas particles of unit spacing and mass,
// converging towards its centre (a compression that wakes the viscosity).
inline std::vector<Body> converging_lattice(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<Body> b;
  const double off = 0.5 * (n - 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const double x = i - off + 0.2 * u(g), y = j - off + 0.2 * u(g), z = k - off + 0.2 * u(g);
        b.push_back({x, y, z, 1.0, 1.2, -0.15 * x + 0.05 * u(g), -0.15 * y + 0.05 * u(g),
                     -0.15 * z + 0.05 * u(g), 1.0 + 0.2 * u(g)});
      }
  return b;
}

// A cold uniform sphere of n particles, total mass 1 and radius 1, at rest,
// with thermal energy a fraction alpha of its gravitational binding.
inline std::vector<Body> cold_sphere(int n, double alpha, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Body> b;
  const double m = 1.0 / n;
  const double h = 1.2 * std::cbrt(4.0 * M_PI / 3.0 / n);
  const double uth = alpha * 0.6;  // 3/5 GM/R per unit mass
  while (static_cast<int>(b.size()) < n) {
    const double x = u(g), y = u(g), z = u(g);
    if (x * x + y * y + z * z >= 1.0) continue;
    b.push_back({x, y, z, m, h, 0, 0, 0, uth});
  }
  return b;
}

// The M4-spline-softened gravitational energy of the own particles (one
// process) at positions, masses and smoothing lengths xyzmh, as the
// derivative evaluation's gravity has it.
inline double softened_gravity_energy(const FArray2<double>& xyzmh) {
  auto phi = [](double r, double h) {
    const double q = r / h, q2 = q * q;
    if (q >= 2.0) return -1.0 / r;
    if (q < 1.0) return (2.0 / 3.0 * q2 - 0.3 * q2 * q2 + 0.1 * q2 * q2 * q - 1.4) / h;
    return (4.0 / 3.0 * q2 - q2 * q + 0.3 * q2 * q2 - q2 * q2 * q / 30.0 - 1.6 + 1.0 / (15.0 * q)) / h;
  };
  double w = 0;
  const int32_t n = part.npart;
  for (int32_t i = 1; i <= n; ++i) {
    const double mi = xyzmh(4, i), hi = xyzmh(5, i);
    w += 0.5 * mi * mi * (-1.4) / hi;
    for (int32_t j = i + 1; j <= n; ++j) {
      double r2 = 1e-20;
      for (int c = 1; c <= 3; ++c) r2 += std::pow(xyzmh(c, i) - xyzmh(c, j), 2);
      const double r = std::sqrt(r2);
      w += mi * xyzmh(4, j) * 0.5 * (phi(r, hi) + phi(r, xyzmh(5, j)));
    }
  }
  return w;
}

inline double kinetic_and_thermal_energy() {
  double e = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double m = part.xyzmh(4, i);
    e += m * (0.5 * (std::pow(part.vxyzu(1, i), 2) + std::pow(part.vxyzu(2, i), 2) + std::pow(part.vxyzu(3, i), 2)) +
              part.vxyzu(4, i));
  }
  return e;
}

}  // namespace steptest
