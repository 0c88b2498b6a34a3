// Short end-to-end runs of the rotating cloud with sinks and of the dust-gas
// box, on one and two processes: "initial" from the problem's answers (and,
// for the box, the dust generator), then "evolution" for two synchronisation
// intervals.  The runs must end with status 0 and keep the totals of gas
// plus sinks: mass to rounding, linear and angular momentum (sink spins
// included) to the accuracy of the tree gravity, and, without sinks, the
// total energy to the integrator's tolerance.  The cloud variant with cold
// gas and a low creation density forms a sink in the first interval, so
// that creation and accretion are inside the conserved totals.  In the box
// the drag exchanges momentum pair by pair: the total stays to rounding
// while the relative velocity of dust and gas falls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"
#include "validation_support.h"

namespace {

namespace fs = std::filesystem;
using valsupport::DumpArrays;
using valsupport::problem_dir;
using valsupport::read_dump;
using valsupport::total_energies;
using valsupport::two_intervals;

std::string mpirun(int np) {
  return std::string("OMP_NUM_THREADS=2 ") + TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np " + std::to_string(np) + " ";
}

struct Totals {
  double mass = 0, p[3] = {0, 0, 0}, L[3] = {0, 0, 0}, pabs = 0;
  int ngas = 0, nsink = 0, ndust = 0;
  double pgas = 0, pdust = 0, mgas = 0, mdust = 0;  // x momenta and masses by kind
};

Totals totals(const DumpArrays& a) {
  Totals t;
  const auto &m = a.d.at("m"), &x = a.d.at("x"), &y = a.d.at("y"), &z = a.d.at("z");
  const auto &vx = a.d.at("vx"), &vy = a.d.at("vy"), &vz = a.d.at("vz");
  EXPECT_EQ(a.iphase.size(), m.size());
  for (std::size_t i = 0; i < m.size() && i < a.iphase.size(); ++i) {
    const int ph = a.iphase[i];
    if (ph < 0) continue;
    t.mass += m[i];
    t.p[0] += m[i] * vx[i];
    t.p[1] += m[i] * vy[i];
    t.p[2] += m[i] * vz[i];
    t.L[0] += m[i] * (y[i] * vz[i] - z[i] * vy[i]);
    t.L[1] += m[i] * (z[i] * vx[i] - x[i] * vz[i]);
    t.L[2] += m[i] * (x[i] * vy[i] - y[i] * vx[i]);
    t.pabs += m[i] * std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    if (ph == 0) ++t.ngas, t.pgas += m[i] * vx[i], t.mgas += m[i];
    if (ph >= 1 && ph <= 9) ++t.nsink;
    if (ph >= 11) ++t.ndust, t.pdust += m[i] * vx[i], t.mdust += m[i];
  }
  static const char* const spin[] = {"spinx", "spiny", "spinz"};
  for (int c = 0; c < 3; ++c)
    if (a.d.count(spin[c]))
      for (double s : a.d.at(spin[c])) t.L[c] += s;
  return t;
}

double norm3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Replaces the answer record `from` (a whole line) by `to`.
void answer(std::string& answers, const std::string& from, const std::string& to) {
  const auto at = answers.find("\n" + from + "\n");
  ASSERT_NE(at, std::string::npos) << from;
  answers.replace(at + 1, from.size(), to);
}

struct CloudCase {
  bool sinks;
  int np;
};

class RotCloud : public ::testing::TestWithParam<CloudCase> {};

TEST_P(RotCloud, TwoIntervalsConserveGasPlusSinks) {
  const CloudCase c = GetParam();
  testutil::TempDir dir;
  const std::string src = problem_dir("rotcloud");
  std::string answers = testutil::read_file(src + "/setup.in");
  answer(answers, "NPART", "700");
  if (c.sinks) {
    // Cold gas, a creation density of half the mean density and accretion
    // radii of half the cloud radius (above twice the smoothing length of
    // this coarse lattice): the first full steps create a sink, which then
    // accretes.
    answer(answers, "12.855", "330.0");
    answer(answers, "12.855", "330.0");
    answer(answers, "-1.0e-14", "0.5");
    answer(answers, "0.012703125", "1.0e-4");
  }
  testutil::write_file("setup.txt", answers);
  testutil::write_file("inspho", testutil::read_file(src + "/inspho"));
  auto r = testutil::run_command(mpirun(c.np) + TARKU_EXE_PATH + " initial options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string runname = two_intervals();
  r = testutil::run_command(mpirun(c.np) + TARKU_EXE_PATH + " evolution options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  // The dumps of the two intervals (and one more when a sink was created).
  std::vector<std::string> dumps;
  for (int k = 1; k <= 9; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "rcl%04d", k);
    if (fs::exists(name)) dumps.push_back(name);
  }
  ASSERT_GE(dumps.size(), 3u) << r.out;
  const Totals a = totals(read_dump(dumps.front()));
  ASSERT_GT(a.ngas, 400);
  const double L0 = norm3(a.L);
  ASSERT_GT(L0, 0.0);
  for (std::size_t k = 1; k < dumps.size(); ++k) {
    const Totals b = totals(read_dump(dumps[k]));
    EXPECT_NEAR(b.mass, a.mass, 1e-13 * a.mass) << dumps[k];
    const double dp[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
    const double dL[3] = {b.L[0] - a.L[0], b.L[1] - a.L[1], b.L[2] - a.L[2]};
    // The tree's forces are not exactly pairwise; accretion conserves.
    EXPECT_LT(norm3(dp), 1e-3 * b.pabs) << dumps[k];
    EXPECT_LT(norm3(dL), 1e-3 * L0) << dumps[k];
  }
  const Totals e = totals(read_dump(dumps.back()));
  if (c.sinks) {
    EXPECT_GE(e.nsink, 1) << testutil::read_file(runname);
    EXPECT_LT(e.ngas + e.nsink, a.ngas);  // the sink took particles
    // Every particle taken has its record.
    const std::uintmax_t bytes = fs::file_size("A" + runname);
    EXPECT_EQ(bytes, std::uintmax_t(a.ngas - e.ngas - e.nsink) * (72 + 8));
  } else {
    EXPECT_EQ(e.nsink, 0);
    EXPECT_EQ(e.ngas, a.ngas);
    const auto en = total_energies(runname);
    ASSERT_GE(en.size(), 3u) << testutil::read_file(runname);
    // The first summary precedes the first derivatives (no potential yet).
    EXPECT_LT(std::abs(en.back() - en[1]), 1e-3 * std::abs(en[1])) << en[1] << " " << en.back();
  }
}

INSTANTIATE_TEST_SUITE_P(Problems, RotCloud,
                         ::testing::Values(CloudCase{false, 1}, CloudCase{false, 2}, CloudCase{true, 1},
                                           CloudCase{true, 2}),
                         [](const auto& i) {
                           return std::string(i.param.sinks ? "sinkforming" : "rotcloud") + "_np" +
                                  std::to_string(i.param.np);
                         });

class DustyBox : public ::testing::TestWithParam<int> {};

TEST_P(DustyBox, TwoIntervalsExchangeMomentumPairByPair) {
  const int np = GetParam();
  testutil::TempDir dir;
  const std::string src = problem_dir("dustybox");
  const std::string gen = (fs::path(TARKU_EXE_PATH).parent_path() / "bench" / "dustybox_init").string();
  ASSERT_TRUE(fs::exists(gen)) << gen << " (build the generator)";
  std::string answers = testutil::read_file(src + "/setup.in");
  answer(answers, "NPART", "500");
  testutil::write_file("setup.txt", answers);
  testutil::write_file("inspho", testutil::read_file(src + "/inspho"));
  auto r = testutil::run_command(mpirun(1) + TARKU_EXE_PATH + " initial options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  r = testutil::run_command(mpirun(1) + gen + " options dbx0001 dbx0002 0.5 0.1 -0.1 7.87522e4 1.0");
  ASSERT_EQ(r.status, 0) << r.out;
  two_intervals();
  r = testutil::run_command(mpirun(np) + TARKU_EXE_PATH + " evolution options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fs::exists("dbx0004")) << r.out;
  const Totals a = totals(read_dump("dbx0002")), b = totals(read_dump("dbx0004"));
  ASSERT_GT(a.ngas, 500);
  EXPECT_EQ(a.ndust, a.ngas);
  EXPECT_EQ(b.ngas, a.ngas);
  EXPECT_EQ(b.ndust, a.ndust);
  EXPECT_NEAR(b.mass, a.mass, 1e-13 * a.mass);
  // Pair by pair, across the periodic seams too: the total momentum is kept
  // to rounding once dust and gas share their steps; while the first steps
  // grow, a transient of a few 1e-5 of the momentum scale remains.
  const double dp[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
  EXPECT_LT(norm3(dp), 1e-4 * a.pabs) << b.p[0] << " " << a.p[0];
  const Totals c = totals(read_dump("dbx0003"));
  const double dpc[3] = {b.p[0] - c.p[0], b.p[1] - c.p[1], b.p[2] - c.p[2]};
  EXPECT_LT(norm3(dpc), 1e-12 * a.pabs) << b.p[0] << " " << c.p[0];
  // The relative velocity falls (the rate is the check script's figure).
  const double dv0 = a.pdust / a.mdust - a.pgas / a.mgas, dv1 = b.pdust / b.mdust - b.pgas / b.mgas;
  EXPECT_LT(std::fabs(dv1), 0.9 * std::fabs(dv0));
  EXPECT_GT(dv1 / dv0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Problems, DustyBox, ::testing::Values(1, 2),
                         [](const auto& i) { return "dustybox_np" + std::to_string(i.param); });

}  // namespace
