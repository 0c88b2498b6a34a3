// The command "makedust" on dumps written by the program's own writer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "commons/planetesimal.h"
#include "tools/toolfix.h"

namespace {

using toolfix::contains;

// Both radii go on one line. The number may hold several lines, for tests in which a first answer
// is rejected and the question comes again.
std::string answers(const std::string& radii, const std::string& number, const std::string& ratio) {
  return "tst0001\ndst0001\nrunopts\n" + radii + "\n" + number + "\n" + ratio + "\n";
}

// Mass of the gas, kind 0, whose distance from the z axis lies strictly between a and b.
double gas_between(const toolfix::ById& p, double a, double b) {
  double m = 0;
  for (auto& [id, q] : p) {
    const double R = std::hypot(q.x[0], q.x[1]);
    if (q.kind == 0 && a < R && R < b) m += q.x[3];
  }
  return m;
}

TEST(Makedust, AppendsWhenNoSlotIsFree) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 1});
  // The numbers 0 and -3 are rejected and asked again; 20 is taken, as the growth by 20 particles
  // below shows.
  auto r = toolfix::run("makedust", answers("0.5 2.0", "0\n-3\n20", "0.01"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "file dst0001   has been created\n")) << r.out;
  auto in = toolfix::read_back("tst0001");
  auto out = toolfix::read_back("dst0001");
  EXPECT_EQ(out.size(), in.size() + 20);
  EXPECT_EQ(gtime.gt, 1e-20);
  EXPECT_EQ(planetesimal.min_rplan, 0.5);
  EXPECT_EQ(planetesimal.max_rplan, 2.0);
  double dust = 0;
  for (auto& [id, q] : out) {
    if (in.count(id)) {
      EXPECT_EQ(q.x[3], in.at(id).x[3]);
      continue;
    }
    EXPECT_EQ(q.kind, 11);
    const double R = std::hypot(q.x[0], q.x[1]);
    // The dust may overstep the ring a little: the bounds are 0.494 and 2.006.
    EXPECT_GT(R, 0.5 - 0.01 * 0.6);
    EXPECT_LT(R, 2.0 + 0.01 * 0.6);
    dust += q.x[3];
  }
  // The ratio fixes the total: all dust together has 0.01 of the gas mass found in the ring of the
  // input.
  EXPECT_NEAR(dust, 0.01 * gas_between(in, 0.5, 2.0), 1e-15);
  // The run-parameter file names the new dump.
  EXPECT_TRUE(contains(testutil::read_file("runopts"), "dst0001"));
}

TEST(Makedust, FillsFreeSlotsFirstWithFreshIdentities) {
  testutil::TempDir dir;
  // Five slots are free and three dust particles come in, so two slots stay free and npart does
  // not grow.
  toolfix::write_fixture({.dead = {10, 20, 30, 40, 50}});
  auto r = toolfix::run("makedust", answers("0.5,2.0", "3", "0.1"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto in = toolfix::read_back("tst0001");
  // This must be saved before the next read_back, which overwrites the particle blocks.
  const int32_t n0 = part.npart;
  auto out = toolfix::read_back("dst0001");
  EXPECT_EQ(part.npart, n0);
  EXPECT_EQ(inactive.nlistinactive, 2);
  int free = 0, dust = 0;
  std::set<int64_t> ids;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) {
      ++free;
      continue;
    }
    dust += phase.iphase(i) == 11;
    // The identity of particle i is stored in slot idumpslot(i), not in slot i. The insert reports
    // false for an identity already seen, among old and new particles alike.
    EXPECT_TRUE(ids.insert(unique.iunique(sort.idumpslot(i))).second) << "identity repeated";
  }
  EXPECT_EQ(free, 2);
  EXPECT_EQ(dust, 3);
}

TEST(Makedust, ExactlyTheRoomLeftIsAccepted) {
  testutil::TempDir dir;
  // The live particles and the dust must fit into 1,001,000 slots: 4 + 1,000,996 fills them
  // exactly, and 1,000,997 would need one more.
  toolfix::write_fixture({.nx = 2, .ny = 2, .nz = 1});
  // 4 live particles: 1,000,996 fill every slot; one more is asked again.
  auto r = toolfix::run("makedust", answers("0.5 2.5", "1000997\n1000996", "0.5"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR - number must be <= to  1000996")) << r.out;
  EXPECT_TRUE(contains(r.out, "Final Numbers  1001000 1001000 1001000")) << r.out;
}

TEST(Makedust, RefusedInputs) {
  // A ring from 5 to 6, radii in falling order, a number of 0 with no usable number after it, and
  // an output name of eight characters.
  const std::string cases[] = {answers("5.0 6.0", "3", "0.1"), answers("2.0 0.5", "3", "0.1"),
                               answers("0.5 2.0", "0", "0.1"), "tst0001\ndust0001\nrunopts\n"};
  for (const auto& a : cases) {
    testutil::TempDir dir;
    toolfix::write_fixture({});
    const std::string before = testutil::read_file("runopts");
    auto r = toolfix::run("makedust", a);
    EXPECT_NE(r.status, 0) << a << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR - ")) << r.out;
    EXPECT_EQ(testutil::read_file("runopts"), before);
  }
}

TEST(Makedust, SeveralProcessesAreRefused) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  auto r = toolfix::run("makedust", answers("0.5 2.0", "3", "0.1"), 2);
  EXPECT_TRUE(testutil::failed_with(r, "one process")) << r.out;
}

}  // namespace
