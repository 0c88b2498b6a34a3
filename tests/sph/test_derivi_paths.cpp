// Paths of one derivative evaluation that only some configurations reach,
// each checked against what the physics requires: pairs screened by a point
// mass, gravity of neighbours that are not advanced now, ghost neighbours
// with gravity on, the two limiters of viscosity form 2, the switch of the
// smoothing-length solve to bisection, and the radiation term that cannot
// be evaluated without its arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "sph/densityiterate.h"
#include "sph/forcei.h"
#include "sph/sphphys.h"
#include "sphfixture.h"
#include "support/testutil.h"

namespace {

using sphtest::Particle;

using sphtest::spline_dw;
using sphtest::spline_mass;
using sphtest::spline_phi;

// Kernel gradient factor of particle k at distance r: dW/dr / (r Omega)
// times r, i.e. the factor G of the SPH pair sums.
double gfac(int k, double r) {
  const double h = dum.dumxyzmh(5, k);
  return spline_dw(r / h) / (M_PI * h * h * h * h) * gradhterms.gradhs(1, k);
}

double dist(int i, int j, double d[3]) {
  double r2 = 1e-20;
  for (int c = 0; c < 3; ++c) {
    d[c] = dum.dumxyzmh(c + 1, i) - dum.dumxyzmh(c + 1, j);
    r2 += d[c] * d[c];
  }
  return std::sqrt(r2);
}

std::vector<Particle> cloud(int n, unsigned seed, double mscale) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0), m(0.5, 1.5);
  std::vector<Particle> p;
  for (int i = 0; i < n; ++i)
    p.push_back({u(g), u(g), u(g), mscale * m(g) / n, 0.25, 0.5 * u(g), 0.5 * u(g), 0.5 * u(g),
                 1.0 + 0.3 * u(g)});
  return p;
}

std::vector<double> column(const FArray2<double>& a, int c, int n) {
  std::vector<double> v(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) v[static_cast<std::size_t>(i)] = a(c, i);
  return v;
}

// Adiabatic gas with the work term, shock heating and self-gravity.
void adiabatic_run(int iselfgrav) {
  sphtest::reset_run();
  cgas.encal = "a";
  typef.ipdvwork = 1;
  typef.ishockheat = 1;
  typef.iselfgrav = iselfgrav;
}

TEST(DeriviPaths, APointMassBetweenTwoParticlesTakesAwayTheirPressureOnly) {
  // A massless point mass at the centre of a lattice removes the pressure
  // force of every pair that it lies between (inside the sphere on the pair's
  // separation), both halves of it; the work term and the gravity of those
  // pairs stay.  Moved far away, it screens nothing.
  std::vector<Particle> p = sphtest::lattice(6, 1.0);
  for (std::size_t k = 0; k < p.size(); ++k) {
    p[k].u = 1.0 + 0.3 * std::sin(1.7 * static_cast<double>(k));
    p[k].vx = 0.1 * std::sin(3.0 * static_cast<double>(k));
    p[k].vy = 0.1 * std::cos(5.0 * static_cast<double>(k));
  }
  p.push_back({0, 0, 0, 0.0, 1.2, 0, 0, 0, 1.0});
  const int n = static_cast<int>(p.size()), pm = n;
  auto run = [&](double xpm) {
    adiabatic_run(1);
    p.back().x = xpm;
    sphtest::load(p);
    phase.iphase(pm) = 1;
    ptmass.nptmass = ptmass.nptmasstot = 1;
    ptmass.listpm(1) = pm;
    ptmass.iptpart(pm) = 1;
    sphtest::evaluate();
    ptmass.nptmass = ptmass.nptmasstot = 0;
  };
  run(50.0);
  const std::vector<double> ax = column(f1.f1vxyzu, 1, n), ay = column(f1.f1vxyzu, 2, n),
                            az = column(f1.f1vxyzu, 3, n), du = column(f1.f1vxyzu, 4, n);
  run(0.0);
  const double s[3] = {0, 0, 0};
  double worst = 0, big = 0, duscale = 0, dudiff = 0;
  for (int i = 1; i < pm; ++i) {
    // The pressure force that the screened pairs of i would have given it.
    double want[3] = {0, 0, 0};
    const double pti = eosq.pr(i) / (densi.rho(i) * densi.rho(i));
    for (int j = 1; j < pm; ++j) {
      if (j == i) continue;
      double d[3];
      const double r = dist(i, j, d);
      const double ri[3] = {dum.dumxyzmh(1, i), dum.dumxyzmh(2, i), dum.dumxyzmh(3, i)};
      const double rj[3] = {dum.dumxyzmh(1, j), dum.dumxyzmh(2, j), dum.dumxyzmh(3, j)};
      if (!sph::screens(s, ri, rj)) continue;
      const double ptj = eosq.pr(j) / (densi.rho(j) * densi.rho(j));
      const double f = dum.dumxyzmh(4, j) * (pti * gfac(i, r) + ptj * gfac(j, r));
      for (int c = 0; c < 3; ++c) want[c] += f * d[c] / r;
    }
    const double got[3] = {f1.f1vxyzu(1, i) - ax[i], f1.f1vxyzu(2, i) - ay[i], f1.f1vxyzu(3, i) - az[i]};
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst, std::fabs(got[c] - want[c]));
      big = std::max(big, std::fabs(want[c]));
    }
    duscale = std::max(duscale, std::fabs(du[i]));
    dudiff = std::max(dudiff, std::fabs(f1.f1vxyzu(4, i) - du[i]));
  }
  EXPECT_GT(big, 0.05);  // the screened pairs carry real forces
  EXPECT_LT(worst, 1e-6 * big);
  // The work term (the energy rate here, without viscosity) is not screened.
  EXPECT_GT(duscale, 1e-3);
  EXPECT_LT(dudiff, 1e-12 * duscale);
}

TEST(DeriviPaths, NeighboursNotAdvancedNowGiveTheSameGravityAsAdvancedOnes) {
  // The force on a particle does not depend on which of its neighbours are
  // advanced now: with every third particle listed, the listed particles
  // feel exactly the forces of the evaluation with all listed, softened
  // gravity and softening grad-h term of both halves included (for a
  // neighbour not advanced the entry computes the neighbour's half itself).
  // Momentum then balances between the listed and the other particles.
  adiabatic_run(1);
  sphtest::load(cloud(500, 5, 50.0));  // gravity comparable to pressure
  const int n = part.npart;
  sphtest::evaluate();
  std::vector<std::vector<double>> full;
  for (int c = 1; c <= 4; ++c) full.push_back(column(f1.f1vxyzu, c, n));
  std::vector<double> pot(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) pot[static_cast<std::size_t>(i)] = ener1.poten(i);
  // Without gravity, to show that gravity is a large part of the forces.
  adiabatic_run(0);
  sphtest::load(cloud(500, 5, 50.0));
  sphtest::evaluate();
  double gscale = 0;
  for (int i = 1; i <= n; ++i)
    for (int c = 1; c <= 3; ++c)
      gscale = std::max(gscale, std::fabs(full[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(i)] - f1.f1vxyzu(c, i)));

  adiabatic_run(1);
  sphtest::load(cloud(500, 5, 50.0));
  sphtest::evaluate();
  int nl = 0;
  for (int i = 1; i <= n; ++i) {
    current.iscurrent(i) = i % 3 == 0;
    if (current.iscurrent(i)) curlist.listcur(++nl) = i;
  }
  curlist.nlst = nl;
  sphtest::evaluate();
  double worst = 0, scale = 0, mom[3] = {0, 0, 0}, mscale = 0;
  for (int i = 1; i <= n; ++i) {
    const double m = dum.dumxyzmh(4, i);
    for (int c = 1; c <= 3; ++c) {
      const double want = full[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(i)];
      const double a = current.iscurrent(i) ? f1.f1vxyzu(c, i) : want;
      if (current.iscurrent(i)) worst = std::max(worst, std::fabs(a - want));
      scale = std::max(scale, std::fabs(want));
      mom[c - 1] += m * a;
      mscale += m * std::fabs(a);
    }
    if (current.iscurrent(i)) {
      EXPECT_NEAR(f1.f1vxyzu(4, i), full[3][static_cast<std::size_t>(i)],
                  1e-9 * std::fabs(full[3][static_cast<std::size_t>(i)]) + 1e-12)
          << i;
      EXPECT_NEAR(ener1.poten(i), pot[static_cast<std::size_t>(i)], 1e-6 * std::fabs(pot[static_cast<std::size_t>(i)])) << i;
    }
  }
  EXPECT_GT(gscale, 0.3 * scale);
  EXPECT_LT(worst, 1e-9 * scale);
  for (double v : mom) EXPECT_LT(std::fabs(v), 1e-12 * mscale);
  for (int i = 1; i <= n; ++i) current.iscurrent(i) = 1;
}

TEST(DeriviPaths, GhostNeighboursGiveTheSofteningTermButNoGravity) {
  // A half-space lattice x > 0 with mirror ghosts across x = 0 and gravity
  // on.  Ghosts are not mass: the real particles attract each other only,
  // with the pair softening of both smoothing lengths (the tree gives the
  // Newtonian rest), and their potential holds the real partners only.  The
  // ghosts do enter the density and so the smoothing lengths: the softening
  // grad-h term, -sum m_j (zeta_i G_i + zeta_j G_j)/2 rhat, runs over every
  // neighbour, ghosts included (a ghost with the zeta, Omega and h of its
  // real particle).
  std::vector<Particle> p;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 7; ++j)
      for (int k = 0; k < 7; ++k)
        p.push_back({0.5 + i, j - 3.0, k - 3.0, 1.0 + 0.2 * std::sin(i + 2.0 * j + 3.0 * k), 1.2, 0, 0, 0, 1.0});
  const int npart = static_cast<int>(p.size());
  int ntot = npart;
  auto run = [&](int iselfgrav) {
    adiabatic_run(iselfgrav);
    sphtest::load(p);
    ntot = npart;
    for (int i = 1; i <= npart; ++i) {
      if (dum.dumxyzmh(1, i) > 3.0) continue;
      ++ntot;
      for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, ntot) = dum.dumxyzmh(c, i);
      for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, ntot) = dum.dumvxyzu(c, i);
      dum.dumxyzmh(1, ntot) = -dum.dumxyzmh(1, i);
      phase.iphase(ntot) = 0;
      current.iscurrent(ntot) = 0;
      ghost.ireal(ntot) = i;
      dum.dumalpha(ntot) = dum.dumalpha(i);
    }
    // The ghosts take the smoothing lengths of their real particles at the
    // end of an evaluation; the second one starts with them in the tree, as
    // a run does, so that every neighbour is found through its own h too.
    sphtest::evaluate(ntot);
    sphtest::evaluate(ntot);
  };
  run(0);
  const std::vector<double> ax = column(f1.f1vxyzu, 1, npart), ay = column(f1.f1vxyzu, 2, npart),
                            az = column(f1.f1vxyzu, 3, npart);
  run(1);
  double worst = 0, big = 0, soft = 0, pworst = 0;
  for (int i = 1; i <= npart; ++i) {
    const double hi = dum.dumxyzmh(5, i), mi = dum.dumxyzmh(4, i);
    double want[3] = {0, 0, 0}, s[3] = {0, 0, 0}, sghost[3] = {0, 0, 0};
    double pot = mi * spline_phi(0.0, hi);
    for (int j = 1; j <= ntot; ++j) {
      if (j == i) continue;
      double d[3];
      const double r = dist(i, j, d), mj = dum.dumxyzmh(4, j);
      const int jr = j <= npart ? j : ghost.ireal(j);
      const double hj = dum.dumxyzmh(5, jr);
      if (j <= npart) {
        const double f = mj * 0.5 * (spline_mass(r / hi) + spline_mass(r / hj)) / (r * r * r);
        for (int c = 0; c < 3; ++c) want[c] -= f * d[c];
        pot += mj * 0.5 * (spline_phi(r, hi) + spline_phi(r, hj));
      }
      const double sf = 0.5 * mj *
                        (gradhterms.gradhs(2, i) * gfac(i, r) + gradhterms.gradhs(2, jr) * gfac(jr, r));
      for (int c = 0; c < 3; ++c) {
        s[c] -= sf * d[c] / r;
        if (j > npart) sghost[c] -= sf * d[c] / r;
      }
    }
    const double got[3] = {f1.f1vxyzu(1, i) - ax[i], f1.f1vxyzu(2, i) - ay[i], f1.f1vxyzu(3, i) - az[i]};
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst, std::fabs(got[c] - want[c] - s[c]));
      big = std::max(big, std::fabs(want[c] + s[c]));
    }
    for (int c = 0; c < 3; ++c) soft = std::max(soft, std::fabs(sghost[c]));
    pworst = std::max(pworst, std::fabs(ener1.poten(i) - pot) / std::fabs(pot));
  }
  EXPECT_GT(soft, 1e-2 * big);  // the ghosts' softening term is far above the tolerance
  EXPECT_LT(worst, 1e-6 * big);
  EXPECT_LT(pworst, 1e-6);
}

TEST(DeriviPaths, ViscosityForm2TakesTheLimitersOfBothParticles) {
  // Particle i at rest in a lattice at rest; its neighbour j moves towards it
  // at 45 degrees, so that i sees as much shear as compression (limiter near
  // 1/2), while a particle k beyond i's reach runs head-on into j and gives
  // j a compression without shear (limiter near 1).  Only the pair (i, j)
  // approaches among i's pairs, so i's viscous force is that pair's alone.
  // With beta = 0 the factor of form 2 is that of form 1 times the mean
  // limiter (f_i + f_j)/2 of the pair, in both halves: whether j is advanced
  // now (j computes its half) or not (i computes j's half for itself).
  std::vector<Particle> p = sphtest::lattice(8, 1.0);
  auto at = [](int x, int y, int z) { return x * 64 + y * 8 + z + 1; };
  const int i = at(2, 3, 4), j = at(3, 3, 4), k = at(5, 3, 4);
  const double v0 = 0.5;
  p[static_cast<std::size_t>(j - 1)].vx = -v0 / std::sqrt(2.0);
  p[static_cast<std::size_t>(j - 1)].vy = v0 / std::sqrt(2.0);
  p[static_cast<std::size_t>(k - 1)].vx = -1.0;
  for (bool jcurrent : {true, false}) {
    auto run = [&](int visc) {
      sphtest::reset_run();
      numpa.alpha = 1.0;
      numpa.beta = 0.0;
      typef.iartvisc = visc;
      sphtest::load(p);
      sphtest::evaluate();
      if (!jcurrent) {
        // j keeps the state of the evaluation above.
        current.iscurrent(j) = 0;
        int nl = 0;
        for (int q = 1; q <= part.npart; ++q)
          if (q != j) curlist.listcur(++nl) = q;
        curlist.nlst = nl;
        sphtest::evaluate();
        current.iscurrent(j) = 1;
      }
      return std::vector<double>{f1.f1vxyzu(1, i), f1.f1vxyzu(2, i), f1.f1vxyzu(3, i)};
    };
    const std::vector<double> a0 = run(0), a1 = run(1), a2 = run(2);
    auto limiter = [](int q) {
      const double d = std::fabs(divve.divv(q) / densi.rho(q)), c = std::fabs(divve.curlv(q) / densi.rho(q));
      return d / (d + c + 1e-4 * eosq.vsound(q) / dum.dumxyzmh(5, q));
    };
    const double fi = limiter(i), fj = limiter(j);
    EXPECT_NEAR(fi, 0.5, 0.02) << jcurrent;
    EXPECT_GT(fj, 0.9) << jcurrent;
    const double mean = 0.5 * (fi + fj);
    double v1 = 0;
    for (int c = 0; c < 3; ++c) v1 = std::max(v1, std::fabs(a1[c] - a0[c]));
    EXPECT_GT(v1, 1e-3) << jcurrent;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a2[c] - a0[c], mean * (a1[c] - a0[c]), 1e-6 * v1) << c << " " << jcurrent;
  }
}

TEST(DeriviPaths, NewtonRaphsonStillRestrictedAtPass30FinishesByBisection) {
  // The centre particle of a small lattice starts with a thousand times its
  // smoothing length: Newton-Raphson may shrink h by at most a factor 0.8 a
  // pass and is still far off at pass 30, where the solve switches to
  // bisection.  It ends with the h of an ordinary start.
  const int c = 2 * 25 + 2 * 5 + 3;
  sphtest::reset_run();
  sphtest::load(sphtest::lattice(5, 1.0));
  sphtest::evaluate();
  const double href = dum.dumxyzmh(5, c);
  const int passes_ref = density_passes();

  sphtest::reset_run();
  std::vector<Particle> p = sphtest::lattice(5, 1.0);
  p[static_cast<std::size_t>(c - 1)].h = 1000.0 * 1.2;
  sphtest::load(p);
  testing::internal::CaptureStdout();
  sphtest::evaluate();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: switching to bisection on particle"), std::string::npos);
  EXPECT_NE(out.find("(more than  30  iterations)"), std::string::npos) << out.substr(0, 3000);
  EXPECT_EQ(out.find("(omega < tiny)"), std::string::npos);
  EXPECT_NE(out.find("bisection ( 31 )"), std::string::npos);
  EXPECT_NE(out.find("SWITCH BACK TO N-R"), std::string::npos);
  EXPECT_GT(density_passes(), 31);
  EXPECT_LT(passes_ref, 30);
  const double h = dum.dumxyzmh(5, c), rho = densi.rho(c);
  EXPECT_NEAR(h, href, 2e-3 * href);
  EXPECT_NEAR(rho, std::pow(1.2 / h, 3), 3e-3 * rho);
}

TEST(DeriviPaths, RadiationTermWithoutItsArraysStopsTheRun) {
  auto r = testutil::run_child([] {
    sphtest::reset_run();
    cgas.encal = "r";
    forcei(1, 0, 0, curlist.listcur, 1e-12, 0, 0, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu,
           dumderivi.dumrho, eosq.pr, eosq.vsound, dum.dumalpha, nullptr, nullptr);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - radiation term without ekcle or the radiation vector in forcei"))
      << r.out;
  // With both arrays it goes on.
  r = testutil::run_child([] {
    sphtest::reset_run();
    cgas.encal = "r";
    FArray2<double> ekcle(5, 4), radvec(3, 4);
    forcei(1, 0, 0, curlist.listcur, 1e-12, 0, 0, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu,
           dumderivi.dumrho, eosq.pr, eosq.vsound, dum.dumalpha, &ekcle, &radvec);
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace

TEST(DeriviPaths, PairForcesInStretchesOfTargetsGiveTheSameSumsBitForBit) {
  // The force loop takes its targets in stretches and keeps the mirrored
  // pair halves of one stretch at a time.  Cut into stretches of a few
  // dozen halves (every entry then hands halves to many other stretches),
  // the forces, heating and potentials are those of one stretch, bit for
  // bit: with every particle listed and with every third one.
  auto sums = [](int every) {
    adiabatic_run(1);
    sphtest::load(cloud(500, 7, 50.0));
    const int n = part.npart;
    sphtest::evaluate();
    int nl = 0;
    for (int i = 1; i <= n; ++i) {
      current.iscurrent(i) = i % every == 0;
      if (current.iscurrent(i)) curlist.listcur(++nl) = i;
    }
    curlist.nlst = nl;
    sphtest::evaluate();
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) {
      for (int c = 1; c <= 4; ++c) v.push_back(f1.f1vxyzu(c, i));
      v.push_back(ener1.poten(i));
      v.push_back(ener1.dq(i));
    }
    for (int i = 1; i <= n; ++i) current.iscurrent(i) = 1;
    return v;
  };
  for (int every : {1, 3}) {
    const std::vector<double> one = sums(every);
    const int64_t was = forcei_stretch_places(40);
    const std::vector<double> cut = sums(every);
    forcei_stretch_places(was);
    ASSERT_EQ(one.size(), cut.size());
    int differ = 0;
    for (std::size_t k = 0; k < one.size(); ++k)
      if (std::memcmp(&one[k], &cut[k], sizeof(double)) != 0) ++differ;
    EXPECT_EQ(differ, 0) << "every " << every;
  }
}
