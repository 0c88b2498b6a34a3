// A cold self-gravitating cloud with sink creation on, evolved by the
// program under mpirun on 1 and 3 processes: one sink forms from the
// candidate and the gas around it, every process agrees on the count, the
// output cycle writes a dump after that interval, and the point-mass file
// holds a snapshot with that one sink, and the accreted-particle file a
// record of every particle the sink absorbed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <set>
#include <cmath>
#include <string>

#include "sinks/sinkfix.h"

namespace {

std::string sibling(const std::string& name) {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + name;
}

std::string mpirun(int np) {
  return std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np " + std::to_string(np) + " ";
}

void cold_cloud(int np) {
  testutil::TempDir dir;
  auto r = testutil::run_command("TARKU_CLOUD_FIXTURE='" + dir.path() + " 0.001' " + mpirun(np) +
                                 sibling("mpitest_sinks_cloud_fixture"));
  ASSERT_EQ(r.status, 0) << r.out;
  r = testutil::run_command(mpirun(np) + TARKU_EXE_PATH + " evolution runopts </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  int ends = 0;
  for (std::size_t at = r.out.find(": END OF STEP  1"); at != std::string::npos; at = r.out.find(": END OF STEP  1", at + 1))
    ++ends;
  EXPECT_EQ(ends, np) << r.out;
  EXPECT_EQ(r.out.find(": END OF STEP  2"), std::string::npos);
  EXPECT_GT(testutil::read_file("clo0002").size(), 0u);  // the dump a new sink forces
  const auto p = sinktest::records("Pcloud1");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[0].size(), 20u);
  EXPECT_EQ(sinktest::field<int32_t>(p[0], 16), 1);
  ASSERT_EQ(p[1].size(), 150u);
  // the sink holds the candidate and what it absorbed, particles of 1/552
  const double m = sinktest::field<double>(p[1], 56);
  const int16_t n = sinktest::field<int16_t>(p[1], 68);
  EXPECT_GT(n, 20);
  EXPECT_NEAR(m, (n + 1) / 552.0, 1e-12);
  EXPECT_NEAR(sinktest::field<float>(p[1], 70), n / 552.0, 1e-6);
  // Every particle the new sink absorbed, on whichever process it lived,
  // has its record in the accreted-particle file, naming the sink.
  // (Later passes of the interval add the particles it accretes.)
  const auto a = sinktest::records("Acloud1");
  const double tcreate = sinktest::field<double>(p[0], 8);
  const int64_t sink = sinktest::field<int64_t>(p[1], 0);
  std::set<int64_t> taken;
  std::size_t atcreation = 0;
  for (const auto& rec : a) {
    ASSERT_EQ(rec.size(), 72u);
    EXPECT_EQ(sinktest::field<int64_t>(rec, 64), sink);
    taken.insert(sinktest::field<int64_t>(rec, 0));
    if (sinktest::field<double>(rec, 8) == tcreate) ++atcreation;
  }
  EXPECT_EQ(atcreation, static_cast<std::size_t>(n));
  EXPECT_EQ(taken.size(), a.size());
  EXPECT_EQ(taken.count(sink), 0u);
}

TEST(CloudRun, ColdCloudFormsOneSinkOnOneProcess) { cold_cloud(1); }

TEST(CloudRun, WarmCloudFailsOnAlpha) {
  testutil::TempDir dir;
  auto r = testutil::run_command("TARKU_CLOUD_FIXTURE='" + dir.path() + " 1.0' " + mpirun(1) +
                                 sibling("mpitest_sinks_cloud_fixture"));
  ASSERT_EQ(r.status, 0) << r.out;
  r = testutil::run_command(mpirun(1) + TARKU_EXE_PATH + " evolution runopts </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(": END OF STEP  0"), std::string::npos) << r.out;
  const std::string print = testutil::read_file("cloud1");
  EXPECT_NE(print.find("Ptmass failed on alpha = "), std::string::npos);
  EXPECT_NE(print.find(" PROTOSTAR FORMATION UNSUCCESSFUL !!!"), std::string::npos);
  EXPECT_TRUE(testutil::read_file("clo0002").empty());
}
TEST(CloudRun, ColdCloudFormsOneSinkOnThreeProcesses) { cold_cloud(3); }

}  // namespace
