// The limits of one migration and its faults, on two processes under
// mpirun: the largest counts pass, one more stops the whole job with its
// line and a non-zero status (the scenarios of balance_mpi.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "support/testutil.h"

namespace {

std::string mpitest_program() {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "mpitest_decompose_balance";
}

testutil::ChildResult run(const std::string& fault) {
  return testutil::run_command(std::string("OMP_NUM_THREADS=1 TARKU_BALANCE_FAULT=") + fault + " " +
                               TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np 2 " + mpitest_program() +
                               " --gtest_filter=BalanceMpi.Fault 2>&1");
}

TEST(BalanceLimits, LargestCountsPassOneMoreStopsTheJob) {
  struct Case {
    const char* fault;
    const char* line;  // nullptr: the migration passes
  } cases[] = {
      {"room-ok", nullptr},
      {"room", "ERROR - npartnew + numrecvtotal.GT.idim"},
      {"itempsort-ok", nullptr},
      {"itempsort", "ERROR - itempsort not large"},
      {"ptmass-ok", nullptr},
      {"ptmass", "ERROR - nptmassnew+nptrecv.GT.iptdim"},
      {"listpm", "ERROR - balance: point-mass particle not in listpm"},
      {"bin0", "ERROR - ibin.GT.nbinmax B"},
      {"mismatch", "ERROR - inumber.NE.numrecv(ii+1)"},
  };
  ASSERT_EQ(access(mpitest_program().c_str(), X_OK), 0) << mpitest_program();
  for (const Case& c : cases) {
    const testutil::ChildResult r = run(c.fault);
    if (c.line) {
      EXPECT_NE(r.status, 0) << c.fault << "\n" << r.out;
      EXPECT_NE(r.out.find(c.line), std::string::npos) << c.fault << "\n" << r.out;
      EXPECT_EQ(r.out.find("balance passed"), std::string::npos) << c.fault;
    } else {
      EXPECT_EQ(r.status, 0) << c.fault << "\n" << r.out.substr(0, 4000);
      EXPECT_NE(r.out.find("balance passed"), std::string::npos) << c.fault;
    }
  }
}

}  // namespace
