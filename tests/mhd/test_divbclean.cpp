// Divergence cleaning on a 12^3 lattice: the divergence of the set-up blob
// is carried away and damped, a uniform field stays, no sub-cycles change
// nothing, and an unusable result is put back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
