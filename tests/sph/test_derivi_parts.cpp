// The stages of one evaluation on their own: divergence and curl of simple
// flows, the density extrapolation of non-current neighbours, the smoothing
// length solve of an isolated particle, screening by a point mass, the
// planet radius factor and the locally isothermal disc energy.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <vector>

#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/gtime.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "sph/densityiterate.h"
#include "sph/derivi.h"
#include "sph/divv.h"
#include "sph/sphphys.h"
#include "sphfixture.h"
#include "support/testutil.h"

namespace {

using sphtest::Particle;

bool inner(int i, double lim) {
  for (int c = 1; c <= 3; ++c)
    if (std::fabs(dum.dumxyzmh(c, i)) > lim) return false;
  return true;
}

TEST(DeriviParts, DivergenceOfExpansionAndCurlOfRotation) {
  struct Case {
    const char* what;
    double s, om;  // v = s r + om z x r
  } cases[] = {{"expansion", 0.3, 0.0}, {"rotation", 0.0, 0.5}, {"both", -0.2, 0.4}};
  for (const auto& c : cases) {
    sphtest::reset_run();
    std::vector<Particle> p = sphtest::lattice(10, 1.0);
    for (auto& q : p) {
      q.vx = c.s * q.x - c.om * q.y;
      q.vy = c.s * q.y + c.om * q.x;
      q.vz = c.s * q.z;
    }
    sphtest::load(p);
    sphtest::evaluate();
    int n = 0;
    for (int i = 1; i <= part.npart; ++i) {
      if (!inner(i, 1.6)) continue;
      ++n;
      const double rho = densi.rho(i);
      // divv and curlv hold rho div v and rho |curl v|.
      EXPECT_NEAR(divve.divv(i) / rho, 3.0 * c.s, 2e-3 * (1 + std::fabs(c.s))) << c.what;
      EXPECT_NEAR(divve.curlv(i) / rho, 2.0 * std::fabs(c.om), 2e-3) << c.what;
      // The viscosity-switch source sees the compression only.
      EXPECT_EQ(f1.f1ha(1, i), 0.0f);
    }
    EXPECT_EQ(n, 64);
  }
}

TEST(DeriviParts, SofteningGradHTermIsTheHDerivativeOfThePotentialSum) {
  sphtest::reset_run();
  typef.iselfgrav = 1;
  sphtest::load(sphtest::lattice(8, 1.0));
  sphtest::evaluate();
  // zeta = (dh/drho) sum_j m_j dphi(r_ij, h)/dh (self term included) at an
  // interior particle, against a centred difference of the potential sum.
  const int i = 4 * 64 + 4 * 8 + 5;  // an inner lattice point
  const double h = dum.dumxyzmh(5, i);
  auto phisum = [&](double hh) {
    double s = 0;
    for (int j = 1; j <= part.npart; ++j) {
      double r2 = 0;
      for (int c = 1; c <= 3; ++c) r2 += std::pow(dum.dumxyzmh(c, i) - dum.dumxyzmh(c, j), 2);
      const double q = std::sqrt(r2) / hh, q2 = q * q;
      double phi;
      if (q >= 2.0)
        phi = -1.0 / std::sqrt(r2);
      else if (q < 1.0)
        phi = (2.0 / 3.0 * q2 - 0.3 * q2 * q2 + 0.1 * q2 * q2 * q - 1.4) / hh;
      else
        phi = (4.0 / 3.0 * q2 - q2 * q + 0.3 * q2 * q2 - q2 * q2 * q / 30.0 - 1.6 + 1.0 / (15.0 * q)) / hh;
      s += dum.dumxyzmh(4, j) * phi;
    }
    return s;
  };
  const double dh = 1e-5 * h;
  const double dphidh = (phisum(h + dh) - phisum(h - dh)) / (2 * dh);
  const double zeta = -h / (3.0 * densi.rho(i)) * dphidh;
  EXPECT_NEAR(gradhterms.gradhs(2, i), zeta, 1e-4 * std::fabs(zeta) + 1e-7);
}

TEST(DeriviParts, ExtrapolationIsClippedToHalfTheDensity) {
  sphtest::reset_run();
  part.npart = 1;
  densi.rho(1) = 2.0f;
  phase.iphase(1) = 11;  // a solid: density only, no equation of state
  timei.it0(1) = 0;
  timei.it1(1) = 0;
  timei.isteps(1) = 1 << 20;
  struct Case {
    float divv;
    int itime;
    double expect;
  } cases[] = {{0.5f, timei.imax / 2, 2.0 - 0.5 * 0.5}, {100.0f, timei.imax, 1.0},
               {-100.0f, timei.imax, 3.0}, {1.0f, 0, 2.0}};
  for (const auto& c : cases) {
    divve.divv(1) = c.divv;
    extrapolate(1, 1.0, c.itime, dumderivi.dumrho, part.vxyzu, eosq.pr, eosq.vsound, nullptr);
    EXPECT_NEAR(dumderivi.dumrho(1), c.expect, 1e-6) << c.divv;
  }
  // Past the half step the elapsed time counts from it0 + isteps/2 (integer
  // halving of an odd step).
  timei.it1(1) = timei.imaxstep;
  timei.isteps(1) = 7;
  divve.divv(1) = 0.1f;
  extrapolate(1, static_cast<double>(timei.imax), 10, dumderivi.dumrho, part.vxyzu, eosq.pr,
              eosq.vsound, nullptr);
  EXPECT_NEAR(dumderivi.dumrho(1), 2.0 - 0.1 * (10 - 3), 1e-6);
}

TEST(DeriviParts, IsolatedParticlesBisectUntilTheyFindEachOther) {
  sphtest::reset_run();
  rbnd.rmax = 100.0;  // bracket of the bisection: [0, 2 hbig]
  // A lone particle far from a small cluster.
  std::vector<Particle> p = sphtest::lattice(4, 1.0);
  p.push_back({8.0, 0, 0, 1.0, 0.5, 0, 0, 0, 1.0});
  sphtest::load(p);
  testing::internal::CaptureStdout();
  sphtest::evaluate();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("(particle has no neighbours)"), std::string::npos);
  EXPECT_NE(out.find("WARNING: switching to bisection on particle"), std::string::npos);
  EXPECT_NE(out.find("WARNING: used bisection on"), std::string::npos);
  // The lone particle ends with the cluster in its kernel, density and h
  // agreeing.
  const int i = part.npart;
  const double h = dum.dumxyzmh(5, i), rho = densi.rho(i);
  EXPECT_GT(nlim.nneigh(i), 5);
  EXPECT_GT(2.0 * h, 8.0 - 1.5);
  EXPECT_NEAR(rho, std::pow(1.2 / h, 3), 3e-3 * rho);
}

TEST(DeriviParts, PassLimitEndsTheRunWithItsReport) {
  // A bracket too small to reach the other particle: no pass converges.
  auto r = testutil::run_child([] {
    omp_set_num_threads(1);  // the forked child has no thread pool
    testutil::TempDir dir;
    sphtest::reset_run();
    rbnd.rmax = 10.0;
    logun.iuprint = 9;  // the pass-by-pass lines go to the print file
    sphtest::load({{0, 0, 0, 1.0, 0.5, 0, 0, 0, 1.0}, {50, 0, 0, 1.0, 0.5, 0, 0, 0, 1.0}});
    sphtest::evaluate();
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR: density iteration failed for"), std::string::npos) << r.out.substr(0, 2000);
}

TEST(DeriviParts, APointMassScreensThePairsAroundIt) {
  const double s[3] = {0, 0, 0};
  const double a[3] = {-0.3, 0, 0}, b[3] = {0.3, 0, 0}, c[3] = {0.3, 0.4, 0}, d[3] = {0.1, 0.5, 0};
  EXPECT_TRUE(sph::screens(s, a, b));   // at the midpoint
  EXPECT_TRUE(sph::screens(s, a, c));   // inside the sphere on the pair
  EXPECT_FALSE(sph::screens(s, c, d));  // outside it
  // In a lattice whose centre holds a point mass, the screened pairs lose
  // their pressure forces, symmetrically: momentum stays conserved.
  sphtest::reset_run();
  std::vector<Particle> p = sphtest::lattice(7, 1.0);
  for (size_t k = 0; k < p.size(); ++k) {
    p[k].vx = 0.1 * std::sin(3.0 * k);
    p[k].vy = 0.1 * std::cos(5.0 * k);
  }
  sphtest::load(p);
  const int centre = 3 * 49 + 3 * 7 + 4;
  phase.iphase(centre) = 1;
  ptmass.nptmass = ptmass.nptmasstot = 1;
  ptmass.listpm(1) = centre;
  ptmass.iptpart(centre) = 1;
  sphtest::evaluate();
  const int i = centre + 1;  // the gas neighbour at (1, 0, 0)
  const double screened = f1.f1vxyzu(3, i);  // along the line to the centre
  double pm[3] = {0, 0, 0}, scale = 0;
  for (int k = 1; k <= part.npart; ++k) {
    if (k == centre) continue;
    for (int c3 = 0; c3 < 3; ++c3) pm[c3] += f1.f1vxyzu(c3 + 1, k);
    scale += std::fabs(f1.f1vxyzu(1, k));
  }
  for (double v : pm) EXPECT_LT(std::fabs(v), 1e-12 * scale);
  // The same point mass far outside: no pair is screened.
  dum.dumxyzmh(1, centre) = 100.0;
  sphtest::evaluate();
  EXPECT_GT(std::fabs(f1.f1vxyzu(3, i) - screened), 1e-3);
  ptmass.nptmass = ptmass.nptmasstot = 0;
}

TEST(DeriviParts, PlanetRadiusFactorAndLocallyIsothermalEnergy) {
  sphtest::reset_run();
  typef.iexf = 7;
  planet2.planetradius = 1.0;
  xforce.xmass = 0;
  sphtest::load(sphtest::lattice(5, 1.0));
  sphtest::evaluate();
  EXPECT_NEAR(planet2.rplanet(1), 1.01, 1e-12);  // t = 0
  gtime.gt = 10.0;  // the excess has decayed below 0.001
  sphtest::evaluate();
  EXPECT_EQ(planet2.rplanet(1), 1.0);
  planet2.planetradius = 0.0;
  initpt.initialptm = 0;
  sphtest::evaluate();
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(planet2.rplanet(k), 0.0);

  // Law 1 of the locally isothermal disc: u = (H/R)^2 / (gamma (gamma-1) R),
  // without a density factor at or below rho = 0.2.
  sphtest::reset_run();
  cgas.encal = "i";
  cgas.gamma = 1.4;
  typef.ibound = 100;
  planet2.HoverR = 0.05;
  std::vector<Particle> p = sphtest::lattice(6, 1.0, 0.1);
  for (auto& q : p) q.x += 10.0;
  sphtest::load(p);
  sphtest::evaluate();
  for (int i = 1; i <= part.npart; ++i) {
    const double r = std::hypot(dum.dumxyzmh(1, i), dum.dumxyzmh(2, i));
    double u = 0.05 * 0.05 / (1.4 * 0.4 * r);
    if (densi.rho(i) > 0.2f) u *= std::pow(densi.rho(i) / 0.2, 0.8);
    EXPECT_NEAR(dum.dumvxyzu(4, i), u, 1e-12 * u);
    EXPECT_NEAR(eosq.pr(i), 2.0 / 3.0 * u * dumderivi.dumrho(i), 1e-6 * eosq.pr(i));
  }
}

TEST(DeriviParts, NonCurrentNeighbourFeelsNothingAndTheEntriesFeelBothHalves) {
  sphtest::reset_run();
  std::vector<Particle> p = sphtest::lattice(6, 1.0);
  for (size_t k = 0; k < p.size(); ++k) p[k].u = 1.0 + 0.3 * std::sin(1.7 * k);
  sphtest::load(p);
  sphtest::evaluate();
  std::vector<double> a(part.npart + 1);
  for (int i = 1; i <= part.npart; ++i) a[i] = f1.f1vxyzu(1, i);
  // One inner particle not advanced now: the others feel the same forces (its
  // half computed for them from its stored state), it receives nothing.
  const int k = 2 * 36 + 2 * 6 + 3;
  current.iscurrent(k) = 0;
  int nl = 0;
  for (int i = 1; i <= part.npart; ++i)
    if (i != k) curlist.listcur(++nl) = i;
  curlist.nlst = nl;
  f1.f1vxyzu(1, k) = 123.0;
  sphtest::evaluate();
  for (int i = 1; i <= part.npart; ++i) {
    if (i == k) continue;
    EXPECT_NEAR(f1.f1vxyzu(1, i), a[i], 1e-9 * (1 + std::fabs(a[i]))) << i;
  }
  EXPECT_EQ(f1.f1vxyzu(1, k), 123.0);
}

TEST(DeriviParts, SinkCandidateIsTheDensestParticleWhenItsNeighboursAreOnStep) {
  struct Case {
    double raccout;
    int it0other;  // start time of one neighbour of the densest particle
    const char* line;
    int cand;
  } cases[] = {{5.0, 0, " and all local particles on step", 1},
               {5.0, 7, " but not all local particles on step", 0},
               {0.5, 0, "Ptmass creation failed on h ", 0}};
  int densest = 0;
  for (const auto& c : cases) {
    sphtest::reset_run();
    std::vector<Particle> p = sphtest::lattice(6, 1.0);
    for (auto& q : p) {  // a central condensation
      const double f = 1.0 / (1.0 + 0.1 * (q.x * q.x + q.y * q.y + q.z * q.z));
      q.x *= f;
      q.y *= f;
      q.z *= f;
    }
    sphtest::load(p);
    call.icall = 3;
    ptmass.iptcreate = 1;
    ptmass.raccout = c.raccout;
    nextmpt.critdenscode = 0.1;
    // The other particles start their step at another time (they are at
    // their half step now; the test reads their start times only).
    if (c.it0other != 0)
      for (int i = 1; i <= part.npart; ++i) {
        if (i == densest) continue;
        timei.it0(i) = c.it0other;
        timei.it1(i) = 0;
      }
    testing::internal::CaptureStdout();
    sphtest::evaluate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(nextmpt.icandlocal, c.cand);
    EXPECT_EQ(nextmpt.icandtot, c.cand);
    float rmax = 0;
    for (int i = 1; i <= part.npart; ++i) rmax = std::max(rmax, densi.rho(i));
    EXPECT_EQ(nextmpt.rhonex, rmax);
    if (c.cand) {
      EXPECT_EQ(densi.rho(nextmpt.irhonex), rmax);
      densest = nextmpt.irhonex;
    }
  }
}

TEST(DeriviParts, MirrorGhostsTakeTheirRealParticlesState) {
  // A half-space lattice x > 0 with mirror ghosts across x = 0: the layer next
  // to the mirror feels no pressure force across it, and the ghosts carry the
  // density, pressure and h of their real particles.
  sphtest::reset_run();
  std::vector<Particle> p;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k) p.push_back({0.5 + i, j - 4.0, k - 4.0, 1.0, 1.2, 0, 0, 0, 1.0});
  sphtest::load(p);
  const int npart = part.npart;
  int ntot = npart;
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
  sphtest::evaluate(ntot);
  int n = 0;
  for (int i = 1; i <= npart; ++i) {
    if (std::fabs(dum.dumxyzmh(2, i)) > 1.1 || std::fabs(dum.dumxyzmh(3, i)) > 1.1) continue;
    if (dum.dumxyzmh(1, i) > 1.0) continue;
    ++n;
    EXPECT_NEAR(f1.f1vxyzu(1, i), 0.0, 1e-6) << i;
  }
  EXPECT_EQ(n, 9);
  for (int g = npart + 1; g <= ntot; ++g) {
    const int r = ghost.ireal(g);
    EXPECT_EQ(densi.rho(g), densi.rho(r));
    EXPECT_EQ(eosq.pr(g), eosq.pr(r));
    EXPECT_EQ(dum.dumxyzmh(5, g), dum.dumxyzmh(5, r));
    EXPECT_EQ(gradhterms.gradhs(1, g), gradhterms.gradhs(1, r));
  }
  // Without the ghosts the same layer is pushed out of the lattice.
  sphtest::evaluate(npart);
  for (int i = 1; i <= npart; ++i) {
    if (std::fabs(dum.dumxyzmh(2, i)) > 1.1 || std::fabs(dum.dumxyzmh(3, i)) > 1.1) continue;
    if (dum.dumxyzmh(1, i) > 1.0) continue;
    EXPECT_LT(f1.f1vxyzu(1, i), -0.05) << i;
  }
}

}  // namespace
