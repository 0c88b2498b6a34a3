// The SPH smoothing utility on a uniform lattice.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/densi.h"
#include "commons/kerne.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "setup/answers.h"
#include "support/testutil.h"
#include "tools/tools.h"

namespace {

constexpr int nl = 14;       // lattice points per side
constexpr double h = 1.2;    // smoothing length, lattice spacing 1
constexpr double u0 = 2.0;
const double v0[3] = {0.1, -0.2, 0.3};

void lattice() {
  testutil::start_process();
  typef.ibound = 0;
  int32_t k = 0;
  for (int ix = 0; ix < nl; ++ix)
    for (int iy = 0; iy < nl; ++iy)
      for (int iz = 0; iz < nl; ++iz) {
        ++k;
        part.xyzmh(1, k) = ix, part.xyzmh(2, k) = iy, part.xyzmh(3, k) = iz;
        part.xyzmh(4, k) = 1.0;
        part.xyzmh(5, k) = h;
        for (int c = 0; c < 3; ++c) part.vxyzu(c + 1, k) = v0[c];
        part.vxyzu(4, k) = u0;
        phase.iphase(k) = 0;
        densi.rho(k) = 0.0f;
      }
  part.npart = k;
}

int32_t slot(int ix, int iy, int iz) { return (ix * nl + iy) * nl + iz + 1; }

void give_answers(const std::string& text) {
  testutil::write_file("answers", text);
  fio::open_or_die(10, "answers", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  answers::attach(10, "answers");
}

// The cubic spline without its normalisation.
double w(double q) {
  if (q < 1) return 1 - 1.5 * q * q + 0.75 * q * q * q;
  if (q < 2) return 0.25 * std::pow(2 - q, 3);
  return 0;
}

TEST(Smoothd, UniformLatticeGivesTheSphSumAndUniformFields) {
  testutil::TempDir dir;
  lattice();
  give_answers("n\nn\nn\nn\nn\n");
  smoothd();
  fio::close(10);
  // The SPH density sum at a lattice point, each neighbour once.
  double sum = 0;
  for (int a = -3; a <= 3; ++a)
    for (int b = -3; b <= 3; ++b)
      for (int c = -3; c <= 3; ++c) sum += w(std::sqrt(a * a + b * b + c * c) / h);
  const double rho = kerne.wnorm * sum / (h * h * h);
  for (int ix = 5; ix <= 8; ++ix)
    for (int iy = 5; iy <= 8; ++iy)
      for (int iz = 5; iz <= 8; ++iz) {
        const int32_t i = slot(ix, iy, iz);
        EXPECT_NEAR(densi.rho(i) / rho, 1.0, 1e-6) << i;
        EXPECT_NEAR(part.vxyzu(4, i) / u0, 1.0, 1e-6) << i;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(part.vxyzu(c + 1, i) / v0[c], 1.0, 1e-6) << i;
      }
  // At an edge the density is lower: fewer neighbours.
  EXPECT_LT(densi.rho(slot(0, 0, 0)), 0.5 * rho);
}

// A periodic box and a walled box round the lattice, their faces half a
// spacing beyond the outer lattice planes: the ghosts continue the lattice,
// so every particle, at the faces too, has the neighbourhood of an inner
// one, provided each ghost brings the value of the particle it copies.
// The energy u0 + a cos(k (x + 1/2)), with k = 2 pi / 14, is periodic over
// the box and even about both x faces, so its continuation is the same
// through periodic images and mirror images: the smoothed energy is
// u0 + a C cos(k (x + 1/2)) with the kernel's factor C for that wave.
TEST(Smoothd, GhostNeighboursBringTheValuesOfTheirParticles) {
  const double a = 0.5, k = 2 * M_PI / nl;
  double sum = 0, sumcos = 0;
  for (int p = -3; p <= 3; ++p)
    for (int q = -3; q <= 3; ++q)
      for (int r = -3; r <= 3; ++r) {
        const double wk = w(std::sqrt(p * p + q * q + r * r) / h);
        sum += wk;
        sumcos += wk * std::cos(k * p);
      }
  const double C = sumcos / sum;
  for (int ibound : {11, 1}) {
    testutil::TempDir dir;
    lattice();
    typef.ibound = ibound;
    rbnd.xmin = rbnd.ymin = rbnd.zmin = -0.5;
    rbnd.xmax = rbnd.ymax = rbnd.zmax = nl - 0.5;
    for (int32_t i = 1; i <= part.npart; ++i) part.vxyzu(4, i) = u0 + a * std::cos(k * (part.xyzmh(1, i) + 0.5));
    give_answers("n\nn\nn\nn\nn\n");
    testing::internal::CaptureStdout();
    smoothd();
    testing::internal::GetCapturedStdout();
    fio::close(10);
    typef.ibound = 0;
    const double rho = kerne.wnorm * sum / (h * h * h);  // the kernel is set up by the utility
    for (int32_t i = 1; i <= part.npart; ++i) {
      const double x = part.xyzmh(1, i);
      ASSERT_NEAR(densi.rho(i) / rho, 1.0, 1e-5) << ibound << " " << i;
      ASSERT_NEAR(part.vxyzu(4, i), u0 + a * C * std::cos(k * (x + 0.5)), 1e-5 * u0) << ibound << " " << i;
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(part.vxyzu(c + 1, i) / v0[c], 1.0, 1e-5) << ibound << " " << i;
    }
  }
}

TEST(Smoothd, AThresholdBelowEveryHLeavesTheSelfTermAndIsKept) {
  testutil::TempDir dir;
  lattice();
  part.xyzmh(5, 1) = 0.9;  // one smaller h, still above the threshold
  give_answers("y\n0.5\nn\ny\n0.5\nn\nn\n");
  smoothd();
  fio::close(10);
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double hi = part.xyzmh(5, i);
    const double self = kerne.wnorm / (hi * hi * hi);
    ASSERT_NEAR(densi.rho(i) / self, 1.0, 1e-6) << i;
    // q = u / rho, smoothed by itself alone: u again.
    ASSERT_NEAR(part.vxyzu(4, i) / u0, 1.0, 1e-6) << i;
    ASSERT_NEAR(part.vxyzu(1, i) / v0[0], 1.0, 1e-6) << i;
  }
}

TEST(Smoothd, ZeroSmoothingLengthIsRefused) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    lattice();
    part.xyzmh(5, 7) = 0.0;
    give_answers("n\nn\nn\nn\nn\n");
    smoothd();
  });
  EXPECT_TRUE(testutil::failed_with(r, "smoothing length not positive"));
}

}  // namespace
