// The exchanges of a derivative evaluation on one process send nothing; and
// every receive that would land past its array stops the whole job with its
// failure line and a non-zero status (the scenarios of exchange_mpi.cpp,
// started here under mpirun on two processes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "commons/dum.h"
#include "commons/f1.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "sph/exchange.h"
#include "support/testutil.h"

namespace {

// The multi-process test program beside this one.
std::string mpitest_program() {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "mpitest_sph_exchange";
}

TEST(Exchange, OverfullReceivesStopTheJobWithTheirLine) {
  struct Case {
    const char* fault;
    const char* line;
  } cases[] = {
      {"import", "ERROR - istart+inumber.GE.idim"},
      {"ring", "ERROR - 2*ntot+3+inumber .GE.mmax2"},
      {"sendlist", "ERROR - nneighsentback.GT.ineighproc"},
      {"sinks", "ERROR iptdim not large enough for all sinks"},
      {"return", "ERROR - ireturned.NE.4*nnsentback dvxyzu"},
  };
  const std::string prog = mpitest_program();
  ASSERT_EQ(access(prog.c_str(), X_OK), 0) << prog;
  for (const Case& c : cases) {
    const testutil::ChildResult r = testutil::run_command(
        std::string("OMP_NUM_THREADS=1 TARKU_EXCHANGE_FAULT=") + c.fault + " " + TARKU_MPIEXEC + " " +
        TARKU_MPIFLAGS + " -np 2 " + prog + " --gtest_filter=ExchangeMpi.Fault 2>&1");
    EXPECT_NE(r.status, 0) << c.fault << "\n" << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.fault << "\n" << r.out;
    EXPECT_EQ(r.out.find("did not stop the job"), std::string::npos) << c.fault;
  }
}

TEST(Exchange, OneProcessSendsNothing) {
  mpi.numproc = 1;
  mpi.iproc = 0;
  exch::traffic() = {};
  exch::exchange_density_begin();
  mpilog.lexchangeany = 0;
  mpiint.inumofreturns = 0;
  mpiint.nsendpeers = 0;
  mpiint.inumbertotal = 0;
  exch::import_remaining(10, 10, dum.dumvxyzu, dum.dumalpha, nullptr);
  exch::import_second(10, dum.dumvxyzu, nullptr);
  exch::return_forces(10, f1.f1vxyzu);
  EXPECT_EQ(mpiint.inumbertotal, 0);
  EXPECT_EQ(mpiint.nsendpeers, 0);
  EXPECT_EQ(exch::traffic().bytes, 0);
}

}  // namespace
