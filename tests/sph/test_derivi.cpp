// One derivative evaluation on one process, driven as the integrator's first
// call: density and smoothing length on a lattice, conservation of the pair
// forces, the pressure-gradient force of a smooth profile, the
// viscosity-switch source, the update list, and the refused configurations.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/gradhterms.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_l.h"
#include "commons/presb.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/updated.h"
#include "sph/densityiterate.h"
#include "sph/derivi.h"
#include "sph/sphphys.h"
#include "sphfixture.h"
#include "support/testutil.h"

namespace {

using sphtest::Particle;

double wkernel(double q) {
  if (q < 1.0) return 1.0 - 1.5 * q * q + 0.75 * q * q * q;
  if (q < 2.0) return 0.25 * std::pow(2.0 - q, 3);
  return 0.0;
}

// Density at particle i with smoothing length h by the analytic kernel.
double rho_at(int i, double h) {
  double s = 0;
  for (int j = 1; j <= part.npart; ++j) {
    double r2 = 0;
    for (int c = 1; c <= 3; ++c) r2 += std::pow(dum.dumxyzmh(c, i) - dum.dumxyzmh(c, j), 2);
    s += dum.dumxyzmh(4, j) * wkernel(std::sqrt(r2) / h);
  }
  return s / (M_PI * h * h * h);
}

bool interior(int i, double margin, double half) {
  for (int c = 1; c <= 3; ++c)
    if (std::fabs(dum.dumxyzmh(c, i)) > half - margin) return false;
  return true;
}

TEST(Derivi, CubicLatticeConvergesToOneDensityAndSmoothingLength) {
  sphtest::reset_run();
  sphtest::load(sphtest::lattice(10, 1.0));
  sphtest::evaluate();
  int n = 0;
  double h0 = 0, rho0 = 0;
  for (int i = 1; i <= part.npart; ++i) {
    if (!interior(i, 3.0, 4.5)) continue;
    const double h = dum.dumxyzmh(5, i), rho = densi.rho(i);
    if (n == 0) {
      h0 = h;
      rho0 = rho;
    }
    ++n;
    // Every interior particle sees the same neighbourhood and converges alike.
    EXPECT_NEAR(h, h0, 1e-9 * h0);
    EXPECT_NEAR(rho, rho0, 1e-6 * rho0);
    // Shells i^2 + j^2 + k^2 <= 5 lie within 2h: 56 neighbours.
    EXPECT_EQ(nlim.nneigh(i), 56);
    // The density and h agree: rho = m (1.2/h)^3 within the iteration tolerance.
    EXPECT_NEAR(rho, std::pow(1.2 / h, 3), 3.5e-3 * rho);
    // The converged value of the analytic solution of a unit lattice.
    EXPECT_NEAR(h, 1.19967, 2e-3 * h);
    EXPECT_NEAR(rho, 1.000825, 3e-3);
    // The grad-h term is 1/omega with omega = 1 + (h/3rho) drho/dh.
    const double dh = 1e-4 * h;
    const double drhodh = (rho_at(i, h + dh) - rho_at(i, h - dh)) / (2 * dh);
    const double omega = 1.0 + h / (3.0 * rho_at(i, h)) * drhodh;
    EXPECT_NEAR(1.0 / gradhterms.gradhs(1, i), omega, 2e-4);
    // pressure of the isothermal law with u = 1: P = (2/3) u rho
    EXPECT_NEAR(eosq.pr(i), 2.0 / 3.0 * rho, 1e-6);
  }
  EXPECT_EQ(n, 64);
  EXPECT_GE(density_passes(), 2);
  EXPECT_EQ(compact.ncompact, part.npart);
}

std::vector<Particle> random_cloud(int n, unsigned seed, double vscale) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0), m(0.5, 1.5), e(0.5, 1.5);
  std::vector<Particle> p;
  for (int i = 0; i < n; ++i)
    p.push_back({u(g), u(g), u(g), m(g) / n, 0.25, vscale * u(g), vscale * u(g), vscale * u(g), e(g)});
  return p;
}

struct Totals {
  double p[3] = {0, 0, 0}, l[3] = {0, 0, 0}, pscale = 0, lscale = 0;
  double erate = 0, escale = 0;
};
Totals totals() {
  Totals t;
  for (int i = 1; i <= part.npart; ++i) {
    const double m = dum.dumxyzmh(4, i);
    const double* x = dum.dumxyzmh.ptr(1, i);
    const double* v = dum.dumvxyzu.ptr(1, i);
    const double* a = f1.f1vxyzu.ptr(1, i);
    const double la[3] = {x[1] * a[2] - x[2] * a[1], x[2] * a[0] - x[0] * a[2], x[0] * a[1] - x[1] * a[0]};
    for (int c = 0; c < 3; ++c) {
      t.p[c] += m * a[c];
      t.l[c] += m * la[c];
    }
    t.pscale += m * std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    t.lscale += m * std::sqrt(la[0] * la[0] + la[1] * la[1] + la[2] * la[2]);
    const double va = v[0] * a[0] + v[1] * a[1] + v[2] * a[2];
    t.erate += m * (va + a[3]);
    t.escale += m * (std::fabs(va) + std::fabs(a[3]));
  }
  return t;
}

TEST(Derivi, PairForcesConserveMomentumAndAngularMomentum) {
  struct Case {
    int iartvisc, iselfgrav;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {1, 1}};
  for (const auto& c : cases) {
    sphtest::reset_run();
    typef.iartvisc = c.iartvisc;
    typef.iselfgrav = c.iselfgrav;
    sphtest::load(random_cloud(600, 7, 0.5));
    sphtest::evaluate();
    const Totals t = totals();
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(std::fabs(t.p[k]), 1e-13 * t.pscale) << c.iartvisc << " " << c.iselfgrav;
      EXPECT_LT(std::fabs(t.l[k]), 1e-13 * t.lscale) << c.iartvisc << " " << c.iselfgrav;
    }
  }
}

TEST(Derivi, TotalEnergyRateVanishesWithoutGravity) {
  // Adiabatic gas with the work term and shock heating: the pressure work and
  // the viscous heating cancel the kinetic-energy rate pair by pair.
  for (int visc : {0, 1, 2}) {
    sphtest::reset_run();
    cgas.encal = "a";
    typef.ipdvwork = 1;
    typef.ishockheat = 1;
    typef.iartvisc = visc;
    sphtest::load(random_cloud(600, 11, 0.5));
    sphtest::evaluate();
    const Totals t = totals();
    // Pressures and densities are stored in 4-byte reals.
    EXPECT_LT(std::fabs(t.erate), 2e-6 * t.escale) << visc;
  }
}

// Gravitational energy of the SPH particle set with softened pairs:
// W = 1/2 sum_i sum_j m_i m_j (phi(r_ij, h_i) + phi(r_ij, h_j))/2 with the
// self terms, at positions x + d v and smoothing lengths h + d hdot.
double wgrav(double d, const std::vector<double>& hdot) {
  const int n = part.npart;
  double w = 0;
  for (int i = 1; i <= n; ++i) {
    const double mi = dum.dumxyzmh(4, i), hi = dum.dumxyzmh(5, i) + d * hdot[i];
    w += 0.5 * mi * mi * (-1.4) / hi;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double mj = dum.dumxyzmh(4, j), hj = dum.dumxyzmh(5, j) + d * hdot[j];
      double r2 = 0;
      for (int c = 1; c <= 3; ++c) {
        const double dx = (dum.dumxyzmh(c, i) + d * dum.dumvxyzu(c, i)) -
                          (dum.dumxyzmh(c, j) + d * dum.dumvxyzu(c, j));
        r2 += dx * dx;
      }
      r2 += 1e-20;
      const double r = std::sqrt(r2);
      // The softened pair potential of the cubic spline, continuous in q.
      auto phi = [&](double h) {
        const double q = r / h, q2 = q * q;
        if (q >= 2.0) return -1.0 / r;
        if (q < 1.0) return (2.0 / 3.0 * q2 - 0.3 * q2 * q2 + 0.1 * q2 * q2 * q - 1.4) / h;
        return (4.0 / 3.0 * q2 - q2 * q + 0.3 * q2 * q2 - q2 * q2 * q / 30.0 - 1.6 + 1.0 / (15.0 * q)) / h;
      };
      w += 0.5 * mi * mj * 0.5 * (phi(hi) + phi(hj));
    }
  }
  return w;
}

TEST(Derivi, TotalEnergyRateVanishesWithDirectlySummedGravity) {
  sphtest::reset_run();
  cgas.encal = "a";
  typef.ipdvwork = 1;
  typef.iselfgrav = 1;
  sphtest::load(random_cloud(500, 5, 0.5));
  for (int i = 1; i <= part.npart; ++i) dum.dumxyzmh(4, i) *= 50.0;  // gravity comparable to pressure
  sphtest::evaluate();
  // h follows the density: dh/dt = -(h / 3 rho) drho/dt with drho/dt = -divv.
  std::vector<double> hdot(part.npart + 1, 0.0);
  for (int i = 1; i <= part.npart; ++i)
    hdot[i] = dum.dumxyzmh(5, i) * divve.divv(i) / (3.0 * densi.rho(i));
  const double d = 1e-5;
  const double dwdt = (wgrav(d, hdot) - wgrav(-d, hdot)) / (2 * d);
  const Totals t = totals();
  const double tol = 2e-6 * (t.escale + std::fabs(dwdt));
  EXPECT_LT(std::fabs(t.erate + dwdt), tol) << t.erate << " " << dwdt;
  // The gravity does work: the balance is not empty.
  EXPECT_GT(std::fabs(dwdt), 1e3 * tol);
}

TEST(Derivi, ResultsDoNotDependOnTheThreadCount) {
  // Mirrored halves are added under locks: any lost update would show here.
  std::vector<std::vector<double>> res;
  for (int nt : {1, 4}) {
    sphtest::reset_run();
    typef.iartvisc = 1;
    typef.iselfgrav = 1;
    typef.ipdvwork = 1;
    cgas.encal = "a";
    sphtest::load(random_cloud(1500, 21, 0.5));
    omp_set_num_threads(nt);
    sphtest::evaluate();
    omp_set_num_threads(2);
    std::vector<double> r;
    for (int i = 1; i <= part.npart; ++i) {
      for (int c = 1; c <= 4; ++c) r.push_back(f1.f1vxyzu(c, i));
      r.push_back(dum.dumxyzmh(5, i));
      r.push_back(ener1.poten(i));
    }
    res.push_back(r);
  }
  double scale = 0;
  for (double v : res[0]) scale = std::max(scale, std::fabs(v));
  // Summation order differs between thread counts: rounding only (the
  // potential is a 4-byte sum).
  for (size_t k = 0; k < res[0].size(); ++k) {
    const double rel = k % 6 == 5 ? 1e-6 : 1e-9;
    EXPECT_NEAR(res[0][k], res[1][k], rel * (std::fabs(res[0][k]) + 1e-6 * scale)) << k;
  }
}

TEST(Derivi, ATeamOfMoreThanTwoHundredAndFiftySixThreads) {
  // The per-thread work of the pair forces is sized to the team: a team of
  // 300 gives the forces of one thread up to the order of the sums.
  std::vector<std::vector<double>> res;
  for (int nt : {1, 300}) {
    sphtest::reset_run();
    typef.iartvisc = 1;
    cgas.encal = "a";
    sphtest::load(random_cloud(400, 5, 0.5));
    omp_set_num_threads(nt);
    sphtest::evaluate();
    omp_set_num_threads(2);
    std::vector<double> r;
    for (int i = 1; i <= part.npart; ++i)
      for (int c = 1; c <= 4; ++c) r.push_back(f1.f1vxyzu(c, i));
    res.push_back(r);
  }
  double scale = 0;
  for (double v : res[0]) scale = std::max(scale, std::fabs(v));
  ASSERT_GT(scale, 0.0);
  for (size_t k = 0; k < res[0].size(); ++k) EXPECT_NEAR(res[0][k], res[1][k], 1e-9 * scale) << k;
}

// A lattice stretched along x to the density profile rho = 1 + A sin(2 pi x / L).
std::vector<Particle> stretched(double amp, double len, int nx, int ny) {
  std::vector<Particle> p;
  const double k = 2 * M_PI / len;
  for (int i = 0; i < nx; ++i) {
    const double xi = -0.5 * nx + 0.5 + i;  // mass coordinate
    double x = xi;
    for (int it = 0; it < 50; ++it) {  // xi = x - (A/k)(cos kx - 1)
      const double f = x - (amp / k) * (std::cos(k * x) - 1.0) - xi;
      x -= f / (1.0 + amp * std::sin(k * x));
    }
    for (int j = 0; j < ny; ++j)
      for (int l = 0; l < ny; ++l)
        p.push_back({x, j - 0.5 * (ny - 1), l - 0.5 * (ny - 1), 1.0, 1.2, 0, 0, 0, 1.5});
  }
  return p;
}

TEST(Derivi, PressureGradientOfASmoothProfile) {
  sphtest::reset_run();
  const double amp = 0.2, len = 24.0, k = 2 * M_PI / len;
  // The constant external pressure takes out the mean pressure, whose
  // lattice error would otherwise dominate; the force is the same -grad(P)/rho.
  presb.pext = 1.0;
  sphtest::load(stretched(amp, len, 36, 14));
  sphtest::evaluate();
  double err2 = 0, ref2 = 0, side = 0;
  int n = 0;
  for (int i = 1; i <= part.npart; ++i) {
    const double x = dum.dumxyzmh(1, i), y = dum.dumxyzmh(2, i), z = dum.dumxyzmh(3, i);
    if (std::fabs(x) > 12.5 || std::fabs(y) > 1.1 || std::fabs(z) > 1.1) continue;
    const double rho = 1.0 + amp * std::sin(k * x);
    const double ax = -amp * k * std::cos(k * x) / rho;  // P = rho: a = -grad(rho)/rho
    err2 += std::pow(f1.f1vxyzu(1, i) - ax, 2);
    ref2 += ax * ax;
    side = std::max({side, std::fabs(f1.f1vxyzu(2, i)), std::fabs(f1.f1vxyzu(3, i))});
    // The density itself follows the profile.
    EXPECT_NEAR(densi.rho(i), rho, 0.03) << x;
    ++n;
  }
  ASSERT_GT(n, 80);
  EXPECT_LT(std::sqrt(err2 / ref2), 0.05);
  EXPECT_LT(side, 0.01 * std::sqrt(ref2 / n));
}

TEST(Derivi, ViscositySwitchSourceOnlyWhereTheFlowConverges) {
  sphtest::reset_run();
  typef.iartvisc = 6;
  numpa.alphamin = 0.125;  // a value a 4-byte coefficient holds exactly
  numpa.alpha = numpa.alphamin;
  std::vector<Particle> p = sphtest::lattice(16, 1.0);
  for (auto& q : p) {
    q.vx = q.x < 0 ? -0.1 * (q.x + 4.0) : -0.4;  // converging on the left, uniform on the right
    q.y *= 0.6;
    q.z *= 0.6;
    q.x *= 1.0;
  }
  // A flatter box in y and z keeps the test small.
  std::vector<Particle> keep;
  for (auto& q : p)
    if (std::fabs(q.y) < 3.5 && std::fabs(q.z) < 3.5) keep.push_back(q);
  sphtest::load(keep);
  sphtest::evaluate();
  int nleft = 0, nright = 0;
  for (int i = 1; i <= part.npart; ++i) {
    const double x = dum.dumxyzmh(1, i), y = dum.dumxyzmh(2, i), z = dum.dumxyzmh(3, i);
    EXPECT_EQ(f1.f1ha(1, i), 0.0f);
    if (std::fabs(y) > 1.0 || std::fabs(z) > 1.0) continue;
    const double src = f1.f1ha(2, i);
    if (x < -2.5 && x > -5.0) {
      EXPECT_GT(src, 0.0) << x;
      EXPECT_NEAR(src, 0.1, 0.01) << x;
      ++nleft;
    } else if (x > 2.5 && x < 5.0) {
      EXPECT_EQ(src, 0.0) << x;
      ++nright;
    }
  }
  EXPECT_GT(nleft, 5);
  EXPECT_GT(nright, 5);
}

TEST(Derivi, UpdateListHoldsEveryNonCurrentNeighbourOnce) {
  sphtest::reset_run();
  sphtest::load(random_cloud(800, 3, 0.2));
  sphtest::evaluate();  // every particle gets a valid state first
  // Now only every third particle is advanced.
  int nl = 0;
  for (int i = 1; i <= part.npart; ++i) {
    current.iscurrent(i) = (i % 3 == 0);
    if (current.iscurrent(i)) curlist.listcur(++nl) = i;
  }
  curlist.nlst = nl;
  sphtest::evaluate();
  std::set<int> expect;
  for (int e = 1; e <= compact.ncompact; ++e)
    for (int k = 1; k <= compact.compentry(1, e); ++k) {
      const int j = compact.compneigh(compact.compentry(2, e) + k);
      if (!current.iscurrent(j)) expect.insert(j);
    }
  // The pair forces reset the count; the divergence pass consumed the list.
  std::set<int> got;
  for (int k = 1; k <= static_cast<int>(expect.size()); ++k) got.insert(datums.listupd(k));
  EXPECT_EQ(got, expect);
  for (int j : expect) EXPECT_EQ(updated.iupdated(j), 0);
  EXPECT_EQ(compact.ncompact, nl);
}

TEST(Derivi, ConfigurationsThatDivideByZeroAreRefusedAtTheStart) {
  struct Case {
    const char* what;
    void (*set)();
  } cases[] = {
      {"gamma.EQ.1", [] {
         cgas.encal = "i";
         typef.ibound = 100;
         cgas.gamma = 1.0;
       }},
      {"beta cooling needs a point mass", [] {
         cgas.encal = "c";
         typef.ipdvwork = 1;
         cgas.coolrate = 1.0;
       }},
      {"trpar all 0", [] { typef.iexf = 8; }},
      {"drag scheme needs encal", [] {
         planetesimal_l.lgasdrag = 1;
         planetesimal.prad(1) = 1.0;
         planetesimal.prho(1) = 1.0;
         typef.idragscheme = 1;
         cgas.encal = "a";
       }},
  };
  for (const auto& c : cases) {
    auto r = testutil::run_child([&] {
      sphtest::reset_run();
      c.set();
      derivi_check_options();
    });
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.out.find(c.what), std::string::npos) << r.out;
  }
}

}  // namespace
