// Divergence cleaning on a 12^3 lattice: the divergence of the set-up blob
// is carried away and damped, a uniform field stays, no sub-cycles change
// nothing, and an unusable result is put back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "commons/divbcontrol.h"
#include "io/fio.h"
#include "mhd/divbclean.h"
#include "mhd/lattice.h"
#include "support/testutil.h"

namespace {

constexpr int kN = 12;

// The non-zero divergence field of the set-up (geometry 3) per unit mass.
void blob(int32_t np, double amp = 1.0) {
  auto& B = mhd.Bevol();
  for (int32_t a = 1; a <= np; ++a) {
    const double r2 = part.xyzmh(1, a) * part.xyzmh(1, a) + part.xyzmh(2, a) * part.xyzmh(2, a) +
                      part.xyzmh(3, a) * part.xyzmh(3, a);
    const double q = r2 / 8.0;
    B(1, a) = r2 <= 8.0 ? amp * (1 - 2 * q * q + q * q * q * q) : 0.0;
    B(2, a) = 0.0;
    B(3, a) = 0.1 * amp;
    B(4, a) = 0.0;
  }
}

bool interior(int32_t a) {
  return std::abs(part.xyzmh(1, a)) < 3.6 && std::abs(part.xyzmh(2, a)) < 3.6 &&
         std::abs(part.xyzmh(3, a)) < 3.6;
}

void divstats(int32_t np, double& mx, double& rms) {
  mx = 0;
  rms = 0;
  int n = 0;
  for (int32_t a = 1; a <= np; ++a) {
    if (!interior(a)) continue;
    const double d = std::abs(divb_rate(4, a));
    mx = std::max(mx, d);
    rms += d * d;
    ++n;
  }
  rms = std::sqrt(rms / n);
}

}  // namespace

TEST(DivbClean, TheBlobsDivergenceFalls) {
  const int32_t np = mhdtest::make_lattice(kN);
  blob(np);
  double divbmax = -1;
  divbsubcycle(0, 100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
  double mx0, rms0;
  divstats(np, mx0, rms0);
  ASSERT_GT(mx0, 0.05);
  divbsubcycle(20, 100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
  double mx1, rms1;
  divstats(np, mx1, rms1);
  EXPECT_LT(mx1, mx0 / 2) << mx0 << " " << mx1;
  EXPECT_LT(rms1, rms0 / 2) << rms0 << " " << rms1;
  double psimax = 0;
  for (int32_t a = 1; a <= np; ++a) psimax = std::max(psimax, std::abs(mhd.Bevol()(4, a)));
  EXPECT_GT(psimax, 1e-4);
  EXPECT_GT(divbmax, 0.0);
}

TEST(DivbClean, UniformFieldAndNoSubcycles) {
  const int32_t np = mhdtest::make_lattice(kN);
  for (int32_t a = 1; a <= np; ++a) {
    mhd.Bevol()(1, a) = 0.3;
    mhd.Bevol()(2, a) = -0.2;
    mhd.Bevol()(3, a) = 0.5;
  }
  double divbmax = -1;
  divbsubcycle(10, 100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
  for (int32_t a = 1; a <= np; ++a) {
    EXPECT_NEAR(mhd.Bevol()(1, a), 0.3, 1e-12);
    EXPECT_NEAR(mhd.Bevol()(3, a), 0.5, 1e-12);
    EXPECT_NEAR(mhd.Bevol()(4, a), 0.0, 1e-12);
  }
  EXPECT_LT(divbmax, 1e-10);
  blob(np);
  const double b1 = mhd.Bevol()(1, 900);
  divbcontrol.nsubcycle = 0;
  testing::internal::CaptureStdout();
  divbclean_subcycle(100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(mhd.Bevol()(1, 900), b1);
  EXPECT_EQ(mhd.Bevol()(4, 900), 0.0);
}

TEST(DivbClean, UnusableResultIsPutBack) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e14}) {
    const int32_t np = mhdtest::make_lattice(kN);
    blob(np);
    if (std::isnan(bad)) mhd.Bevol()(1, 900) = bad;
    else blob(np, bad);
    const double b1 = mhd.Bevol()(1, 800), b3 = mhd.Bevol()(3, 800);
    divbcontrol.nsubcycle = 2;
    const auto r = testutil::run_child([&] {
      divbclean_subcycle(100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol());
      fio::flush_all();
      std::_Exit(mhd.Bevol()(1, 800) == b1 && mhd.Bevol()(3, 800) == b3 && mhd.Bevol()(4, 800) == 0.0 ? 0 : 3);
    });
    EXPECT_EQ(r.status, 0) << bad << r.out;
    EXPECT_NE(r.out.find("divB clean FAILED "), std::string::npos) << r.out;
  }
  divbcontrol.nsubcycle = 0;
}

// A periodic box with the ghosts of the program's builder against the same
// field on a lattice three boxes wide, whose central box sees real
// neighbours everywhere: with each ghost slot refreshed from its own real
// particle, one sub-cycle gives the central box the periodic box's result.
TEST(DivbClean, GhostsTakeTheirOwnParticlesField) {
  constexpr int n = 6, wide = 3 * n;
  const double k = 2 * M_PI / n;
  auto field = [&](int32_t a) {
    auto& B = mhd.Bevol();
    B(1, a) = std::sin(k * part.xyzmh(1, a)) + 0.3 * std::cos(k * part.xyzmh(2, a));
    B(2, a) = 0.2 * std::sin(k * part.xyzmh(3, a));
    B(3, a) = 0.1;
    B(4, a) = 0.0;
  };
  double divbmax = -1;
  int32_t np = mhdtest::make_lattice(wide);
  for (int32_t a = 1; a <= np; ++a) field(a);
  divbsubcycle(1, 100.0, np, np, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
  // the central box: lattice indices n .. 2n-1 on every axis
  std::vector<double> ref;
  for (int i = n; i < 2 * n; ++i)
    for (int j = n; j < 2 * n; ++j)
      for (int l = n; l < 2 * n; ++l)
        for (int c = 1; c <= 4; ++c) ref.push_back(mhd.Bevol()(c, 1 + l + wide * (j + wide * i)));

  const int32_t ntot = mhdtest::make_periodic_lattice(n);
  np = part.npart;
  ASSERT_GT(ntot, 2 * np);
  for (int32_t a = 1; a <= np; ++a) field(a);
  for (int32_t g = np + 1; g <= ntot; ++g)
    for (int c = 1; c <= 4; ++c) mhd.Bevol()(c, g) = mhd.Bevol()(c, ghost.ireal(g));
  divbsubcycle(1, 100.0, np, ntot, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
  double psimax = 0;
  for (int32_t a = 1; a <= np; ++a) {
    for (int c = 1; c <= 4; ++c) ASSERT_NEAR(mhd.Bevol()(c, a), ref[4 * (a - 1) + c - 1], 1e-12) << a << " " << c;
    psimax = std::max(psimax, std::abs(mhd.Bevol()(4, a)));
  }
  EXPECT_GT(psimax, 1e-3);  // the divergence of the field was being cleaned
}

// With no field and a uniform cleaning scalar psi in a periodic box, only
// the damping term acts: dpsi/dt = -(0.8 ch / h) psi, with ch the largest
// signal speed (here the sound speed, 3) and the sub-step dtsub = 0.5 h / ch,
// so that x = 0.8 ch dtsub / h = 0.4 whatever the size of h.  The two-stage
// sub-step (1/256, then 255/256 of dtsub) multiplies psi by
// 1 - x + (255/512) x^2 = 0.6796875; the continuous decay exp(-x) = 0.6703
// lies within the scheme's third-order error x^3/6 of it per sub-step.  The
// lattice is scaled to spacings of 0.01 and 25, far from 1, so that the
// rate must follow the particle's own h.
TEST(DivbClean, DampingOfPsiFollowsTheClosedFormRateOnLatticesOfAnyScale) {
  constexpr int n = 6, nsub = 4;
  const double cs = 3.0, psi0 = 0.7, x = 0.4;
  const double f = 1.0 - x + 255.0 / 512.0 * x * x;
  EXPECT_LT(std::abs(f - std::exp(-x)), x * x * x / 6);
  for (double scale : {0.01, 25.0}) {
    const int32_t ntot = mhdtest::make_periodic_lattice(n);
    const int32_t np = part.npart;
    for (int32_t a = 1; a <= ntot; ++a) {
      for (int c = 1; c <= 3; ++c) part.xyzmh(c, a) *= scale;
      part.xyzmh(4, a) = scale * scale * scale;
      part.xyzmh(5, a) *= scale;
      mhd.Bevol()(4, a) = psi0;
    }
    for (int32_t a = 1; a <= np; ++a) eosq.vsound(a) = static_cast<float>(cs);
    const double h = part.xyzmh(5, 1), dtsub = 0.5 * h / cs;
    double divbmax = -1;
    divbsubcycle(nsub, 100.0, np, ntot, part.xyzmh, densi.rho, mhd.Bevol(), divbmax);
    const double expect = std::pow(f, nsub);
    for (int32_t a = 1; a <= np; ++a) {
      ASSERT_NEAR(mhd.Bevol()(4, a) / psi0, expect, 1e-6) << scale << " " << a;
      for (int c = 1; c <= 3; ++c) ASSERT_NEAR(mhd.Bevol()(c, a), 0.0, 1e-6 * psi0 / cs) << scale << " " << a;
    }
    // The decay rate per unit time against 0.8 ch / h.
    const double rate = -std::log(mhd.Bevol()(4, 1) / psi0) / (nsub * dtsub);
    EXPECT_NEAR(rate / (0.8 * cs / h), 1.0, 0.05) << scale;
  }
  mhd.Bevol().zero();
}
