// A dump written by one process, restarted on 2, 3 and 4 processes: each
// process reads the whole section and keeps its own particles (the
// scenario SplitDump of balance_mpi.cpp, started here under mpirun on the
// file written here).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "dump/dumpfixture.h"
#include "support/testutil.h"

namespace {

std::string mpitest_program() {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "mpitest_decompose_balance";
}

TEST(SplitDump, OneSectionDumpRestartsOnSeveralProcesses) {
  testutil::TempDir dir;
  testutil::start_process();
  dumptest::reset_state();
  // 200 slots on a ring about the origin, half above and half below the
  // plane, three of them removed, two point masses.
  dumptest::make_state(200, 2, {3, 50, 120}, 0);
  for (int32_t i = 1; i <= 200; ++i) {
    const double phi = 2 * 3.141592653589793 * (i + 0.5) / 200;
    part.xyzmh(1, i) = 1.5 * std::cos(phi);
    part.xyzmh(2, i) = 1.5 * std::sin(phi);
    part.xyzmh(3, i) = (i % 2 ? 0.1 : -0.1) * (1 + i % 5);
  }
  dumptest::write_next_dump();
  const std::string path = dir.path() + "/tst0001";
  ASSERT_TRUE(std::filesystem::exists(path));
  struct Case {
    const char* type;
    int np;
  };
  const Case cases[] = {{"d", 2}, {"d", 3}, {"d", 4}, {"p", 3}, {"r", 2}, {"s", 2}, {"s", 4}};
  for (const Case& c : cases) {
    const testutil::ChildResult r = testutil::run_command(
        std::string("OMP_NUM_THREADS=1 TARKU_SPLIT_DUMP=") + path + " TARKU_SPLIT_TYPE=" + c.type + " " +
        TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np " + std::to_string(c.np) + " " + mpitest_program() +
        " --gtest_filter=BalanceMpi.SplitDump 2>&1");
    EXPECT_EQ(r.status, 0) << c.type << " " << c.np << "\n" << r.out.substr(0, 6000);
    EXPECT_NE(r.out.find("split dump checked"), std::string::npos) << c.type << " " << c.np;
  }
}

}  // namespace
