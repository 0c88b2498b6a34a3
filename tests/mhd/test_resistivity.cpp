// Implicit resistivity: the backward-Euler decay of a sine field on a
// periodic lattice, no resistivity, a stalled iteration and the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "commons/dissi.h"
#include "commons/numpa.h"
#include "commons/typef.h"
#include "mhd/lattice.h"
#include "mhd/resistivity_implicit.h"

namespace {

constexpr int kN = 12;

struct Outcome {
  int32_t iterres = 0;
  double resmax = 0;
  std::string out;
};

Outcome solve(int32_t ntot, FArray2<double>& B, double dt) {
  Outcome r;
  testing::internal::CaptureStdout();
  resistivity_implicit(0, 1, 0, dt, 2, part.npart, ntot, B, part.xyzmh, part.vxyzu, densi.rho,
                       eosq.vsound, numpa.alphaMM, r.iterres, r.resmax);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

void setup_eta(int iresist, double eta) {
  typef = typef_t{};
  typef.iresist = iresist;
  typef.iartvisc = 1;
  dissi.etamhd = eta;
  numpa.alphamax = 1.0;
}

}  // namespace

TEST(ImplicitResistivity, SineFieldDecaysAsBackwardEuler) {
  const int32_t ntot = mhdtest::make_periodic_lattice(kN);
  const int32_t np = part.npart;
  const double k = 2 * M_PI / kN, eta = 0.5;
  setup_eta(1, eta);
  auto& B = mhd.Bevol();
  for (int32_t a = 1; a <= ntot; ++a) {
    B(1, a) = 0;
    B(2, a) = std::sin(k * part.xyzmh(1, a));
    B(3, a) = 0.2;
  }
  const double dt = 1.0 / (eta * k * k);  // one step in interval units (isteps = imax)
  const Outcome r = solve(ntot, B, dt);
  EXPECT_LT(r.iterres, 1000) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("Complete with "), std::string::npos);
  EXPECT_NE(r.out.find("Succeeded with "), std::string::npos);
  EXPECT_LE(r.resmax, 1e-6);
  // amplitude from the projection on the sine
  double num = 0, den = 0;
  for (int32_t a = 1; a <= np; ++a) {
    const double s = std::sin(k * part.xyzmh(1, a));
    num += B(2, a) * s;
    den += s * s;
    EXPECT_NEAR(B(3, a), 0.2, 1e-6);
  }
  const double ratio = num / den, expect = 1.0 / (1.0 + eta * k * k * dt);
  EXPECT_NEAR(ratio / expect, 1.0, 0.05) << ratio << " " << expect;
  EXPECT_EQ(r.out.rfind("Entered Resistivity_Implicit ", 1), 1u);
}

TEST(ImplicitResistivity, NoResistivityChangesNothing) {
  const int32_t ntot = mhdtest::make_periodic_lattice(6);
  setup_eta(0, 1.0);
  auto& B = mhd.Bevol();
  for (int32_t a = 1; a <= ntot; ++a) B(2, a) = std::sin(part.xyzmh(1, a));
  const double b = B(2, 10);
  const Outcome r = solve(ntot, B, 1.0);
  EXPECT_EQ(r.iterres, 1);
  EXPECT_EQ(r.resmax, -std::numeric_limits<double>::max());
  EXPECT_NE(r.out.find("Complete with  1  iterations"), std::string::npos) << r.out;
  EXPECT_EQ(B(2, 10), b);
}

// Two particles that swap their fields from iteration to iteration, with a
// contraction so weak that the residuals repeat within 0.001 per cent.
TEST(ImplicitResistivity, RepeatingResidualStalls) {
  mhdtest::make_lattice(2);
  part.npart = 2;
  part.xyzmh(1, 1) = -0.5, part.xyzmh(2, 1) = 0, part.xyzmh(3, 1) = 0;
  part.xyzmh(1, 2) = 0.5, part.xyzmh(2, 2) = 0, part.xyzmh(3, 2) = 0;
  compact.ncompact = compact.ncompactlocal = 2;
  compact.compentry(1, 1) = 1, compact.compentry(2, 1) = 0, compact.compentry(3, 1) = 1;
  compact.compentry(1, 2) = 1, compact.compentry(2, 2) = 1, compact.compentry(3, 2) = 2;
  compact.compneigh(1) = 2;
  compact.compneigh(2) = 1;
  setup_eta(1, 1.0);
  auto& B = mhd.Bevol();
  B(1, 1) = 1.0;
  B(1, 2) = -1.0;
  const Outcome r = solve(2, B, 1e9);
  EXPECT_NE(r.out.find("GSIMPL: Almost Non-convergence "), std::string::npos) << r.out.substr(0, 3000);
  EXPECT_NE(r.out.find("GSIMPL: Non-convergence1"), std::string::npos) << r.out.substr(0, 3000);
  EXPECT_LT(r.iterres, 30);
  EXPECT_EQ(r.out.find("Complete with"), std::string::npos);
}

TEST(ImplicitResistivity, TheLimitEndsTheIteration) {
  const int32_t ntot = mhdtest::make_periodic_lattice(4);
  setup_eta(1, 0.5);
  auto& B = mhd.Bevol();
  for (int32_t a = 1; a <= ntot; ++a) B(2, a) = std::sin(part.xyzmh(1, a));
  B(2, 5) = std::numeric_limits<double>::quiet_NaN();  // a field that never settles
  const Outcome r = solve(ntot, B, 1.0);
  EXPECT_EQ(r.iterres, 1001);
  EXPECT_NE(r.out.find("GSIMPL: Warning. Maximum iterations reached"), std::string::npos);
  EXPECT_NE(r.out.find("GSIMPL: Finished iteration 1000 of 1000 ("), std::string::npos);
}

// A periodic box with the ghosts of the program's builder and a field that
// varies along x only: with every ghost slot taking its own real particle's
// iterate, the solution stays invariant along y and z and decays.
TEST(ImplicitResistivity, GhostsTakeTheirOwnParticlesField) {
  constexpr int n = 6;
  const int32_t ntot = mhdtest::make_periodic_lattice(n);
  const int32_t np = part.npart;
  ASSERT_GT(ntot, 2 * np);
  const double k = 2 * M_PI / n, eta = 0.5;
  setup_eta(1, eta);
  auto& B = mhd.Bevol();
  for (int32_t a = 1; a <= np; ++a) {
    B(1, a) = 0;
    B(2, a) = std::sin(k * part.xyzmh(1, a));
    B(3, a) = 0.2;
  }
  for (int32_t g = np + 1; g <= ntot; ++g)
    for (int c = 1; c <= 3; ++c) B(c, g) = B(c, ghost.ireal(g));
  const Outcome r = solve(ntot, B, 1.0 / (eta * k * k));
  ASSERT_LE(r.resmax, 1e-6) << r.out.substr(0, 2000);
  // particles 1 + n*n*i .. n*n*(i+1) share the plane x = i - (n-1)/2
  for (int32_t a = 1; a <= np; ++a) {
    const int32_t ref = 1 + n * n * ((a - 1) / (n * n));
    for (int c = 1; c <= 3; ++c) ASSERT_NEAR(B(c, a), B(c, ref), 1e-9) << a << " " << c;
    const double s = std::sin(k * part.xyzmh(1, a));
    EXPECT_LT(std::abs(B(2, a)), std::abs(s) + 1e-12);
    EXPECT_GE(B(2, a) * s, 0.0);
    EXPECT_NEAR(B(3, a), 0.2, 1e-6);
  }
}
