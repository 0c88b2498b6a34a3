// The variations of a new particle set, case by case, on any number of
// processes: every process holds the particles of one common set that it
// owns by the disc rule, so that regions fall to different processes, and
// every particle must end with the value that its position gives on one
// process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "decompose/decompose.h"
#include "base/mpiutil.h"
#include "setup/answers.h"
#include "base/random.h"
#include "setup/setupfix.h"
#include "setup/variations.h"
#include "support/shareddir.h"

namespace {

struct Pt {
  double x, y, z;
};

// A grid of 8^3 points in the cube -1 ... 1, none on a coordinate plane.
std::vector<Pt> grid() {
  std::vector<Pt> v;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) v.push_back({(i + 0.5) * 0.25 - 1, (j + 0.5) * 0.25 - 1, (k + 0.5) * 0.25 - 1});
  return v;
}

// Installs the points this process owns; returns their number summed over
// all processes.
int64_t install(const std::vector<Pt>& pts, double u = 1.0) {
  mpichar.mpitype = "d";
  part.npart = 0;
  for (const Pt& p : pts) {
    if (classify_disc(p.x, p.y, p.z) != mpi.iproc) continue;
    const int32_t i = ++part.npart;
    part.xyzmh(1, i) = p.x;
    part.xyzmh(2, i) = p.y;
    part.xyzmh(3, i) = p.z;
    part.xyzmh(4, i) = 1;
    part.xyzmh(5, i) = 0.1;
    part.vxyzu(4, i) = u;
    sort.sortkey(i) = 1.0;
  }
  return mpiu::sum_all(static_cast<int64_t>(part.npart));
}

std::vector<std::string> region(const char* x0, const char* x1, const char* y0, const char* y1, const char* z0,
                                const char* z1, const char* value) {
  return {x0, x1, y0, y1, z0, z1, value, "y"};
}

std::vector<std::string> cat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct FactorCase {
  const char* name;
  std::vector<std::string> answers;
  std::vector<Pt> points;
  void (*routine)();
  std::function<double(const Pt&)> expect;  // the factor after normalisation
};

// Mass and pressure factors.
TEST(Variations, FactorsByPosition) {
  std::vector<Pt> far;
  for (double x : {10.0, -10.0})
    for (double y : {0.5, -0.5})
      for (double z : {0.5, -0.5}) far.push_back({x, y, z});
  const double zmean = 2.0;  // mean of 1 + (z + 1) over the grid
  const std::vector<FactorCase> cases = {
      {"gradient 2 and 0", {"g", "0.1", "0", "0"}, far, cartmas, [](const Pt& p) { return 1 + 0.1 * p.x; }},
      {"one region of density 3", cat({{"s", "1"}, region("-2", "2", "-2", "2", "-2", "2", "3")}), grid(), cartmas,
       [](const Pt&) { return 1.0; }},
      {"densities 3 and 1 by height",
       cat({{"s", "2"}, region("-2", "2", "-2", "2", "-2", "0", "3"), region("-2", "2", "-2", "2", "0", "2", "1")}),
       grid(), cartmas, [](const Pt& p) { return p.z < 0 ? 1.5 : 0.5; }},
      {"pressures 0.5 and 1", cat({{"2"}, region("-2", "2", "-2", "2", "-2", "0", "0.5"),
                                   region("-2", "2", "-2", "2", "0", "2", "1.0")}),
       grid(), cartpres, [](const Pt& p) { return p.z < 0 ? 2.0 / 3.0 : 4.0 / 3.0; }},
      {"linear z profile of contrast 3", {"z", "3"}, grid(), sphmas,
       [=](const Pt& p) { return (1.0 + (p.z + 1.0)) / zmean; }},
  };
  for (const FactorCase& c : cases) {
    testutil::SharedDir dir;
    setuptest::begin_dialogue(c.answers);
    rbnd.zmin = -1;
    rbnd.zmax = 1;
    const int64_t n = install(c.points);
    ASSERT_EQ(n, static_cast<int64_t>(c.points.size()));
    c.routine();
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(c.answers.size())) << c.name;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const Pt p{part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)};
      ASSERT_NEAR(sort.sortkey(i), c.expect(p), 1e-12) << c.name << " at " << p.x << " " << p.y << " " << p.z;
    }
  }
}

// Overlapping constant regions: one, two and three regions at a particle
// give (1, 0, 0), (0.5, 0.5, 0) and (0.25, 0.25, 0.5) in units of the mean
// sound speed of all processes; a particle in no region is at rest.
TEST(Variations, OverlappingRegionVelocities) {
  const auto answers = cat({{"3"},
                            {"-2", "2", "-2", "2", "-2", "0.8", "c", "1", "0", "0", "y"},
                            {"0", "2", "-2", "2", "-2", "0.8", "c", "0", "1", "0", "y"},
                            {"-2", "2", "0", "2", "-2", "0.8", "c", "0", "0", "1", "y"}});
  testutil::SharedDir dir;
  setuptest::begin_dialogue(answers);
  install(grid());
  // Sound speed 1 below the midplane, 2 above: the mean is 1.5.
  for (int32_t i = 1; i <= part.npart; ++i) part.vxyzu(4, i) = part.xyzmh(3, i) < 0 ? 1.5 : 6.0;
  cgas.encal = "i";
  cartvel();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(answers.size()));
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    double v[3] = {0, 0, 0};
    if (z <= 0.8) {
      v[0] = 1.5;
      if (x >= 0) v[0] = v[1] = 0.75;
      if (y >= 0) {
        v[0] /= 2;
        v[1] /= 2;
        v[2] = 0.75;
      }
    }
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(part.vxyzu(k + 1, i), v[k], 1e-12) << i << " " << k;
  }
}

// Random positions over two regions of equal volume with relative
// densities 1 and 0.5: half the number density in the second, smoothing
// lengths 2^(1/3) times larger there, each position held once.
TEST(Variations, DistributionOfRelativeDensities) {
  const auto answers =
      cat({{"2"}, region("-1", "0", "-1", "1", "-1", "1", "1.0"), region("0", "1", "-1", "1", "-1", "1", "0.5")});
  testutil::SharedDir dir;
  setuptest::begin_dialogue(answers);
  ran1(-6485);
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 1;
  part.npart = 0;
  const int32_t total = 4000;
  cartdis(1, 3, total / mpi.numproc, 0.05);
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(answers.size()));
  EXPECT_EQ(mpiu::sum_all(static_cast<int64_t>(part.npart)), total);
  double n1 = 0, n2 = 0, h1 = 0, h2 = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    ASSERT_EQ(classify_disc(part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)), mpi.iproc);
    ASSERT_EQ(sort.sortkey(i), 1.0);
    if (part.xyzmh(1, i) <= 0) {
      ++n1;
      h1 = part.xyzmh(5, i);
    } else {
      ++n2;
      h2 = part.xyzmh(5, i);
    }
  }
  n1 = mpiu::sum_all(n1);
  n2 = mpiu::sum_all(n2);
  h1 = mpiu::max_all(h1);
  h2 = mpiu::max_all(h2);
  EXPECT_NEAR(n2 / n1, 0.5, 0.06);
  EXPECT_NEAR(h2 / h1, std::cbrt(2.0), 1e-12);
  // The mean relative density of the accepted positions sets the scale.
  const double mean = (n1 * 1.0 + n2 * 0.5) / (n1 + n2);
  EXPECT_NEAR(h1, 0.05 * std::cbrt(mean), 1e-12);
}

// Random sphere with the flat weight: Wm = 0.01 and h = h1 0.01^(1/3).
TEST(Variations, RandomSphereOfFlatWeight) {
  testutil::SharedDir dir;
  setuptest::begin_dialogue({"0"});
  ran1(-6485);
  rbnd.xmax = rbnd.ymax = rbnd.zmax = rbnd.rmax = 1;
  part.npart = 0;
  int32_t nz = 0;
  sphdis(3, 3, 400 / mpi.numproc, 0.1, 1, 1, 1, 0, 0, 0, 0, nz);
  EXPECT_EQ(mpiu::sum_all(static_cast<int64_t>(part.npart)), 400);
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double r2 = part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                      part.xyzmh(3, i) * part.xyzmh(3, i);
    ASSERT_LE(r2, 1.0);
    ASSERT_NEAR(part.xyzmh(5, i), 0.1 * std::cbrt(0.01), 1e-15);
  }
}

// The condensation normalises its mass factors over all processes: the
// inner particles, held by other processes than the outer ones, keep their
// contrast.
TEST(Variations, CondensedMassesOfAllProcesses) {
  std::vector<Pt> sphere;
  // Above the midplane only the inner particles: the processes of the two
  // halves hold different radii.
  for (const Pt& p : grid()) {
    const double r2 = p.x * p.x + p.y * p.y + p.z * p.z;
    if (r2 < 1.0 && (p.z < 0 || r2 < 0.36)) sphere.push_back(p);
  }
  double sum = 0;
  auto factor = [](const Pt& p) {
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return r * r * r * r * r * r;  // s^3 with s = r^2 for r^-2 and rmax 1
  };
  for (const Pt& p : sphere) sum += factor(p);
  const double fractot = sum / static_cast<double>(sphere.size());
  testutil::SharedDir dir;
  setuptest::begin_dialogue({"2", "y"});
  rbnd.rmax = 1;
  install(sphere);
  std::vector<Pt> mine;
  for (int32_t i = 1; i <= part.npart; ++i) mine.push_back({part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)});
  condense();
  for (int32_t i = 1; i <= part.npart; ++i)
    ASSERT_NEAR(sort.sortkey(i), factor(mine[static_cast<std::size_t>(i - 1)]) / fractot, 1e-12);
}

}  // namespace
