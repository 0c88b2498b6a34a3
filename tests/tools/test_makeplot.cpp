// The command "makeplot" and its dust-to-gas search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <random>

#include "commons/units.h"
#include "tools/tools.h"
#include "tools/toolfix.h"

namespace {

using toolfix::contains;

// The same dump is named nfiles times, so the outputs of one run differ by their number alone.
// With nfiles = 0 no input name is given.
std::string answers(int nfiles, const std::string& shift, const std::string& out, const std::string& option) {
  std::string a = std::to_string(nfiles) + "\n" + shift + "\n";
  for (int i = 0; i < nfiles; ++i) a += "tst0001\n";
  return a + out + "\n" + option + "\n";
}

bool exists(const std::string& f) { return std::ifstream(f).good(); }

TEST(Makeplot, OutputNamesCarryThreeDigitNumbers) {
  struct Case {
    const char* typed;
    int nfiles;
    std::vector<std::string> names;
  };
  // The first four characters are the stem and the next three the number, which rises by one per
  // file; what follows is dropped. "ab  98" has the stem "ab  " and the number 98, so three files
  // give 098, 099 and 100. No digits count as 0.
  const Case cases[] = {{"plot001", 2, {"plot001", "plot002"}},
                        {"plot", 1, {"plot000"}},
                        {"plot001.dat", 2, {"plot001", "plot002"}},
                        {"ab  98", 3, {"ab  098", "ab  099", "ab  100"}}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    toolfix::write_fixture({});
    auto r = toolfix::run("makeplot", answers(c.nfiles, "0.0", c.typed, "h"));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& n : c.names) {
      EXPECT_TRUE(exists(n)) << n;
      std::string pad = n;
      // The report prints the name in a field of ten characters.
      pad.resize(10, ' ');
      EXPECT_TRUE(contains(r.out, "file " + pad + "has been created\n")) << r.out;
    }
  }
}

TEST(Makeplot, NumbersOutsideThreeDigitsAndBadOffsetsAreRefused) {
  // With two files plot999 would need the number 1000; the other two have letters and a minus sign
  // where the digits belong. All are refused before the first output exists, even though 999 alone
  // would fit.
  for (const char* typed : {"plot999", "plotabc", "plot-01"}) {
    testutil::TempDir dir;
    toolfix::write_fixture({});
    auto r = toolfix::run("makeplot", answers(2, "0.0", typed, "h"));
    EXPECT_TRUE(testutil::failed_with(r, "ERROR - ")) << typed;
    EXPECT_FALSE(exists("plot999"));
    EXPECT_FALSE(exists("plot000"));
  }
}

TEST(Makeplot, NoFilesReturnsAfterTheOffset) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  // The output name is still read and its number 1 reported; the option "a" is left unread and no
  // dump is opened.
  auto r = toolfix::run("makeplot", answers(0, "0.0", "plot001", "a"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "ioffset  1")) << r.out;
  EXPECT_FALSE(contains(r.out, "Opening"));
}

TEST(Makeplot, VelocityDispersionWritesNoDump) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  auto r = toolfix::run("makeplot", answers(1, "0.0", "plot001", "v"));
  ASSERT_EQ(r.status, 0) << r.out;
  // The output name is announced although this option creates no file under it.
  EXPECT_TRUE(contains(r.out, "Opening  plot001")) << r.out;
  EXPECT_FALSE(exists("plot001"));
  // No particle lies in the ring: the dispersion of an empty ring is 0.
  EXPECT_TRUE(contains(r.out, "Veldisp =  0.0E+00 0\n")) << r.out;
}

TEST(Makeplot, AnUnknownOptionChangesOnlyTheTime) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 1, .ndust = 2});
  // The options are told apart by case: "A" is not the averaging "a", so the particles pass
  // through unchanged.
  auto r = toolfix::run("makeplot", answers(1, "0.125", "plot001", "A"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto in = toolfix::read_back("tst0001");
  // The next read_back overwrites gtime, so the time of the input is saved first.
  const double t0 = gtime.gt;
  auto out = toolfix::read_back("plot001");
  EXPECT_EQ(gtime.gt, t0 - 0.125);
  ASSERT_EQ(in.size(), out.size());
  for (auto& [id, p] : in) {
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out.at(id).x[k], p.x[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.at(id).v[k], p.v[k]);
  }
}

TEST(Makeplot, AveragingAndDoubledH) {
  testutil::TempDir dir;
  toolfix::write_fixture({.ndust = 2});
  auto r = toolfix::run("makeplot", "2\n0.0\ntst0001\ntst0001\nplot001\nh\n");
  ASSERT_EQ(r.status, 0) << r.out;
  auto in = toolfix::read_back("tst0001");
  auto h = toolfix::read_back("plot002");
  // x[4] is the smoothing length h. The second output is checked, so the doubling must reach the
  // later files of a run as well.
  for (auto& [id, p] : in) EXPECT_EQ(h.at(id).x[4], 2 * p.x[4]);
  r = toolfix::run("makeplot", answers(1, "0.0", "avg0001", "a"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto a = toolfix::read_back("avg0001");
  for (auto& [id, p] : in) {
    const double R = std::hypot(p.x[0], p.x[1]);
    const auto& q = a.at(id);
    // Averaging turns each particle into the plane of R and z: a particle at x = 3, y = 4 goes to
    // x = 5, y = 0, and a velocity of (1, 2) becomes the radial part (3 + 8) / 5 = 2.2.
    EXPECT_EQ(q.x[0], R);
    EXPECT_EQ(q.x[1], 0.0);
    EXPECT_EQ(q.x[2], p.x[2]);
    EXPECT_NEAR(q.x[3], 1.4 * p.x[4] * p.x[3] / (6.2831853 * R), 1e-15);
    EXPECT_NEAR(q.v[0], (p.x[0] * p.v[0] + p.x[1] * p.v[1]) / R, 1e-15);
    EXPECT_EQ(q.v[1], 0.0);
  }
}

TEST(Makeplot, DustToGasRatio) {
  testutil::TempDir dir;
  toolfix::write_fixture({.ndust = 3, .far_dust = true});
  auto r = toolfix::run("makeplot", answers(1, "0.0", "plot001", "r"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto in = toolfix::read_back("tst0001");
  const double udens = units.umass / (units.udist * units.udist * units.udist);
  auto out = toolfix::read_back("plot001");
  int dust = 0;
  for (auto& [id, p] : in) {
    // Kinds above 10 are dust; three come from ndust and one from far_dust.
    if (p.kind <= 10) continue;
    ++dust;
    const double R = std::hypot(p.x[0], p.x[1]);
    const double averaged = 1.4 * p.x[4] * p.x[3] / (6.2831853 * R);
    double sum = 0;
    int n = 0;
    // Repeats the search in the simplest way: gas strictly closer than the dust particle's h in
    // the plane of R and z gives a mean density, and the averaged mass is divided by it. With no
    // gas in reach there is nothing to divide by.
    for (auto& [jd, g] : in) {
      if (g.kind != 0) continue;
      const double dx = R - std::hypot(g.x[0], g.x[1]), dz = p.x[2] - g.x[2];
      if (dx * dx + dz * dz < p.x[4] * p.x[4]) ++n, sum += udens * g.rho;
    }
    if (n == 0)
      EXPECT_NEAR(out.at(id).x[3], averaged, 1e-20) << "far dust keeps the averaged mass";
    else
      EXPECT_NEAR(out.at(id).x[3] / (averaged / (sum / n)), 1.0, 1e-12) << id;
  }
  EXPECT_EQ(dust, 4);
}

TEST(Makeplot, GridSearchIsBitIdenticalToTheDoubleLoop) {
  testutil::start_process();
  // The fixed seed gives the same particles in each run, so a failure can be repeated.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int32_t n = 6000;
  for (int32_t i = 1; i <= n; ++i) {
    // Every fourth particle is dust of kind 11, 12 or 13, 1500 in all. Some of the others are
    // point masses, which must not count as gas.
    const bool isdust = i % 4 == 0;
    phase.iphase(i) = static_cast<int8_t>(isdust ? 11 + i % 3 : (i % 17 == 0 ? 1 : 0));
    part.xyzmh(1, i) = 0.2 + 3.0 * u(gen);
    part.xyzmh(3, i) = 0.3 * (u(gen) - 0.5);
    part.xyzmh(4, i) = 1e-6 * (1 + u(gen));
    // A few search radii are 0.5 against 0.02 to 0.07 for the rest, so the grid has to serve both
    // short and very wide searches.
    part.xyzmh(5, i) = i % 97 == 0 ? 0.5 : 0.02 + 0.05 * u(gen);
    densi.rho(i) = static_cast<float>(1e-3 * (0.5 + u(gen)));
  }
  // Exact ties at the search radius, and a gas particle on top of a dust one.
  part.xyzmh(1, 2) = part.xyzmh(1, 4) + part.xyzmh(5, 4);
  // Gas particle 2 lies one search radius from dust particle 4 at the same height. Both searches
  // must decide alike whether it counts.
  part.xyzmh(3, 2) = part.xyzmh(3, 4);
  part.xyzmh(1, 3) = part.xyzmh(1, 8), part.xyzmh(3, 3) = part.xyzmh(3, 8);
  // The gas is gathered once, after the special positions are set, and handed to both searches, so
  // they start from the same data.
  const tools::GasPlane gas = tools::gas_plane_local(n);
  std::vector<double> m0(n + 1), direct(n + 1);
  for (int32_t i = 1; i <= n; ++i) m0[i] = part.xyzmh(4, i);
  tools::dust_to_gas_direct(n, gas, 5.9e-9, false);
  int changed = 0;
  for (int32_t i = 1; i <= n; ++i) direct[i] = part.xyzmh(4, i), changed += direct[i] != m0[i];
  // More than 1000 of the 1500 dust masses must have changed; otherwise two searches that do
  // nothing would pass.
  EXPECT_GT(changed, 1000);
  // The direct search replaced the dust masses in place. The grid search needs the original ones
  // to start from.
  for (int32_t i = 1; i <= n; ++i) part.xyzmh(4, i) = m0[i];
  tools::dust_to_gas_grid(n, gas, 5.9e-9, false);
  // The bytes are compared, not the values within a tolerance, so the grid must also add the gas
  // terms in an order that rounds the same way.
  for (int32_t i = 1; i <= n; ++i)
    ASSERT_EQ(std::memcmp(&direct[i], &part.xyzmh(4, i), 8), 0) << i << " " << direct[i] << " " << part.xyzmh(4, i);
}

}  // namespace

namespace {

TEST(Makeplot, OnTwoProcessesTheResultIsTheSame) {
  testutil::TempDir dir;
  toolfix::write_fixture({.ndust = 4});
  auto r1 = toolfix::run("makeplot", answers(1, "0.25", "one0001", "r"));
  ASSERT_EQ(r1.status, 0) << r1.out;
  auto r2 = toolfix::run("makeplot", answers(1, "0.25", "two0001", "r"), 2);
  ASSERT_EQ(r2.status, 0) << r2.out;
  auto one = toolfix::raw_by_identity("one0001");
  auto two = toolfix::raw_by_identity("two0001");
  // 128 gas particles and 4 of dust.
  ASSERT_EQ(one.size(), 132u);
  ASSERT_EQ(one.size(), two.size());
  for (auto& [id, p] : one)
    // The gas of each process is summed in turn: the same terms, another
    // order.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(two.at(id)[k], p[k], 1e-12 * std::fabs(p[k])) << id << " " << k;
  auto v = toolfix::run("makeplot", answers(1, "0.0", "plot001", "v"), 2);
  ASSERT_EQ(v.status, 0) << v.out;
  EXPECT_TRUE(contains(v.out, "Veldisp =  0.0E+00 0\n")) << v.out;
}

}  // namespace
