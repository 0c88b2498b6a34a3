// The variations on one process: the answers each question accepts, the
// velocity waves, the lattice stretch and azimuthal perturbation, the grid
// weight, the mass factors that change nothing, and a whole dialogue whose
// masses follow a gradient and add up to the total mass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbf.h"
#include "commons/setloc.h"
#include "commons/sort.h"
#include "io/fio.h"
#include "setup/dialogue.h"
#include "base/random.h"
#include "setup/setpart.h"
#include "setup/setupfix.h"
#include "setup/variations.h"
#include "support/testutil.h"

namespace {

using setuptest::begin_dialogue;

void one_particle_at(double x, double y, double z, double u = 1.5) {
  part.npart = 1;
  part.xyzmh(1, 1) = x;
  part.xyzmh(2, 1) = y;
  part.xyzmh(3, 1) = z;
  part.vxyzu(4, 1) = u;
  sort.sortkey(1) = 1;
}

// Region counts of 0 and 11 are asked again, 10 is taken; "G" asks for
// steps, not a gradient; n to the region check asks the region again (an
// answer other than y or n is refused, see the refusals of "initial").
TEST(Variations, RegionAnswers) {
  testutil::TempDir dir;
  std::vector<std::string> a = {"G", "0", "11", "10"};
  for (int r = 1; r <= 10; ++r) {
    const std::vector<std::string> reg = {"-1", "1", "-1", "1", "-1", "1", r == 1 ? "-1" : "2"};
    a.insert(a.end(), reg.begin(), reg.end());
    if (r == 1) a.push_back("2");  // the negative density asked again
    if (r == 2) {
      a.push_back("n");
      a.insert(a.end(), reg.begin(), reg.end());
    }
    a.push_back("y");
  }
  begin_dialogue(a);
  one_particle_at(0.5, 0.5, 0.5);
  cartmas();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(a.size()));
  EXPECT_DOUBLE_EQ(sort.sortkey(1), 1.0);
}

TEST(Variations, VelocityWaves) {
  testutil::TempDir dir;
  // One global region with one period across the box in x.
  begin_dialogue({"1", "y", "w", "1", "0", "0", "1", "0", "0", "y"});
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -1;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 1;
  cgas.encal = "i";
  one_particle_at(0.5, 0.3, 0.2);
  cartvel();
  EXPECT_NEAR(part.vxyzu(1, 1), std::sin(physcon.pi * 0.5), 1e-12);
  EXPECT_EQ(part.vxyzu(2, 1), 0.0);

  // "Y" to the global question asks for the bounds; a wavenumber along an
  // axis of no extent is asked again.
  begin_dialogue({"1", "Y", "-1", "1", "-1", "1", "0", "0", "w", "0", "0", "1", "0", "0", "1", "0.5", "0", "0", "y"});
  cgas.encal = "i";
  one_particle_at(0.5, 0.3, 0.0);
  cartvel();
  EXPECT_EQ(answers::records_read(), 19);
  EXPECT_NEAR(part.vxyzu(3, 1), std::sin(0.5 * physcon.pi * 0.5), 1e-12);

  for (const char* e : {"t", "x", "v", "r"}) {
    auto r = testutil::run_child([&] {
      begin_dialogue({"1", "y", "c", "1", "0", "0", "y"});
      cgas.encal = e;
      one_particle_at(0, 0, 0);
      cartvel();
    });
    EXPECT_TRUE(testutil::failed_with(r, "NOT IMPLEMENTED")) << e;
  }
}

// Positions of the cubic lattice of spacing 0.25 in the unit sphere.
std::vector<std::array<double, 3>> lattice() {
  part.npart = 0;
  ptmass.nptmass = 0;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -1;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = rbnd.rmax = 1;
  int32_t nz = 9;
  setup::unifdis(3, 1, 810, 0.25, 1, 1, 1, 0, 0, 9, 10, nz, 0);
  std::vector<std::array<double, 3>> v;
  for (int32_t i = 1; i <= part.npart; ++i) v.push_back({part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)});
  part.npart = 0;
  return v;
}

TEST(Variations, LatticeStretchAndPerturbation) {
  testutil::TempDir dir;
  begin_dialogue({});
  const auto before = lattice();
  struct Case {
    std::vector<std::string> answers;
  } cases[] = {{{"1"}}, {{"c", "2 0.1"}}, {{"0"}}};
  for (const Case& c : cases) {
    begin_dialogue(c.answers);
    int32_t nz = 9;
    sphdis(3, 1, 810, 0.25, 1, 1, 1, 0, 0, 9, 10, nz);
    ASSERT_EQ(part.npart, static_cast<int32_t>(before.size()));
    for (int32_t i = 1; i <= part.npart; ++i) {
      const auto& p = before[static_cast<std::size_t>(i - 1)];
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      const double r0 = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), r = std::sqrt(x * x + y * y + z * z);
      const double R0 = std::hypot(p[0], p[1]), R = std::hypot(x, y);
      if (c.answers[0] == "1") {
        EXPECT_NEAR(r, std::pow(r0, 1.5), 1e-12);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(part.xyzmh(k + 1, i) * r0, p[static_cast<std::size_t>(k)] * r, 1e-12);
      } else if (c.answers[0] == "c") {
        const double phi0 = std::atan2(p[1], p[0]);
        EXPECT_NEAR(R, R0, 1e-12);
        EXPECT_EQ(z, p[2]);
        EXPECT_NEAR(std::remainder(std::atan2(y, x) - (phi0 - 0.05 * std::sin(2 * phi0)), 2 * M_PI), 0.0, 1e-12);
      } else {
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
      }
      EXPECT_EQ(sort.sortkey(i), 1.0);
    }
  }
  auto r = testutil::run_child([] {
    begin_dialogue({"c", "0 0.1"});
    int32_t nz = 9;
    rbnd.rmax = 1;
    sphdis(3, 1, 810, 0.25, 1, 1, 1, 0, 0, 9, 10, nz);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR: m must be > 0"));
}

// A point at a node takes the node's value, a cell centre the mean of its
// eight corners; points beyond the grid take the nearest cell.
TEST(Variations, GridWeight) {
  const int32_t n = 4;
  std::vector<float> g(64);
  for (std::size_t k = 0; k < g.size(); ++k) g[k] = static_cast<float>((k * 37) % 11);
  rbnd.rmax = 2;  // spacing 1, node (i, j, k) at (i - 2, j - 2, k - 2)
  auto v = [&](int i, int j, int k) { return static_cast<double>(g[setloc_t::at(n, i, j, k)]); };
  EXPECT_EQ(velweight(n, 0, 0, 0, g), v(2, 2, 2));
  EXPECT_EQ(velweight(n, 1, -1, 0, g), v(3, 1, 2));
  double mean = 0;
  for (int i : {2, 3})
    for (int j : {2, 3})
      for (int k : {2, 3}) mean += v(i, j, k) / 8;
  EXPECT_NEAR(velweight(n, 0.5, 0.5, 0.5, g), mean, 1e-12);
  EXPECT_TRUE(std::isfinite(velweight(n, -5, 7, 100, g)));
}

// The random sphere weighted by a velocity grid of one value everywhere: the
// grid accepts every candidate, the flat weight sets the spacing; a file of
// another length is refused naming it.
TEST(Variations, RandomSphereWeightedByAGrid) {
  testutil::TempDir dir;
  std::vector<float> g(64, 2.5f);
  fio::open_or_die(46, "vel.grid", {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
  fio::write_record(46, g.data(), g.size() * sizeof(float));
  fio::close(46);
  begin_dialogue({"v", "vel.grid", "4"});
  ran1(-6485);
  rbnd.xmax = rbnd.ymax = rbnd.zmax = rbnd.rmax = 1;
  part.npart = 0;
  ptmass.nptmass = 0;
  int32_t nz = 0;
  sphdis(3, 3, 100, 0.2, 1, 1, 1, 0, 0, 0, 0, nz);
  EXPECT_EQ(answers::records_read(), 3);
  EXPECT_EQ(part.npart, 100);
  EXPECT_EQ(setloc.nvgrid, 4);
  for (int32_t i = 1; i <= part.npart; ++i) EXPECT_NEAR(part.xyzmh(5, i), 0.2 * std::cbrt(0.01), 1e-15);
  auto r = testutil::run_child([] {
    begin_dialogue({"v", "vel.grid", "5"});
    int32_t nz = 0;
    sphdis(3, 3, 100, 0.2, 1, 1, 1, 0, 0, 0, 0, nz);
  });
  EXPECT_TRUE(testutil::failed_with(r, "the velocity file vel.grid does not hold one record of 125"));
}

TEST(Variations, MassFactorsThatChangeNothing) {
  for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
           {"s", "2 1.0"}, {"c", "3 0"}, {"p", "0"}, {"q"}}) {
    testutil::TempDir dir;
    begin_dialogue(a);
    rbnd.zmin = -1;
    rbnd.zmax = 1;
    rbnd.rcyl = 1;
    part.npart = 3;
    for (int32_t i = 1; i <= 3; ++i) {
      part.xyzmh(1, i) = 0.2 * i;
      part.xyzmh(2, i) = -0.1 * i;
      part.xyzmh(3, i) = 0.3 * i - 0.5;
      sort.sortkey(i) = 0.5 * i;
    }
    sphmas();
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(a.size()));
    for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(sort.sortkey(i), 0.5 * i, 1e-12) << a[0];
  }
}

// The whole dialogue with masses of a gradient along x: the masses follow
// 1 + 0.1 x about their mean and add up to the total mass answered.
TEST(Variations, DialogueWithAMassGradient) {
  testutil::TempDir dir;
  auto recs = setuptest::dialogue_part(setuptest::variant_b());
  // Records after the distribution and spacing: "u" becomes "m", coords 1,
  // no condensation, the gradient.
  const std::size_t at = 12 - 3;  // the density-variation answer
  ASSERT_EQ(recs[at], "u");
  recs[at] = "m";
  recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at) + 1, "1");
  recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at) + 3, {"g", "0.1", "0", "0"});
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  ASSERT_EQ(part.npart, 512);
  double m = 0, mean = 0;
  for (int32_t i = 1; i <= part.npart; ++i) mean += 1 + 0.1 * part.xyzmh(1, i);
  mean /= part.npart;
  for (int32_t i = 1; i <= part.npart; ++i) {
    m += part.xyzmh(4, i);
    EXPECT_NEAR(part.xyzmh(4, i), setbf.totmas / 512 * (1 + 0.1 * part.xyzmh(1, i)) / mean, 1e-15);
  }
  EXPECT_NEAR(m, setbf.totmas, 1e-13);
  EXPECT_EQ(setbf.totmas, 1.0);
}

}  // namespace
