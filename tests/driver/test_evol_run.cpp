// Whole evolutions of a small gas cube with the program under mpirun: a
// "stop" line ends the run in order, and a run continued from its last full
// dump gives, particle by particle, what the run that never stopped gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/dumpbytes.h"
#include "support/testutil.h"

namespace {

std::string sibling(const std::string& name) {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + name;
}

std::string mpirun(int np) {
  std::string f = TARKU_MPIFLAGS;
  for (char& c : f)
    if (c == ';') c = ' ';
  return std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + f + " -np " + std::to_string(np) + " ";
}

// Writes the start of a run of n^3 particles ending after tstop into the
// working directory, on np processes; self-gravitating with gravity.
void write_start(int np, int n, double tstop, const std::string& dir, bool gravity = false) {
  const auto r = testutil::run_command("TARKU_EVOL_FIXTURE='" + dir + " " + std::to_string(n) + " " +
                                       std::to_string(tstop) + (gravity ? " gravity" : "") + "' " + mpirun(np) +
                                       sibling("mpitest_driver_evol_fixture"));
  ASSERT_EQ(r.status, 0) << r.out;
}

testutil::ChildResult evolution(int np, const std::string& dir) {
  return testutil::run_command("cd '" + dir + "' && " + mpirun(np) + TARKU_EXE_PATH + " evolution runopts </dev/null");
}

using Values = testutil::DumpValues;
Values by_identity(const std::string& file) { return testutil::dump_by_identity(file); }

// The restart: k intervals, stop, and m more from the last full dump, against
// k + m intervals without a stop.
void restart_matches(int np, bool gravity = false) {
  testutil::TempDir dir;
  const std::string whole = dir.path() + "/whole", split = dir.path() + "/split";
  ASSERT_EQ(system(("mkdir -p '" + whole + "' '" + split + "'").c_str()), 0);
  const double dt = 0.0625;  // the fixture's interval
  write_start(np, 8, 3.5 * dt, whole, gravity);
  write_start(np, 8, 1.5 * dt, split, gravity);
  auto r = evolution(np, whole);
  ASSERT_EQ(r.status, 0) << r.out;
  r = evolution(np, split);
  ASSERT_EQ(r.status, 0) << r.out;
  // The first part wrote dumps 2 and 3 and left the run-parameter file
  // pointing at dump 3; the end time moves on for the continuation.
  std::string opts = testutil::read_file(split + "/runopts");
  const std::string from = "   9.37500E-02  Max Dynamic Time", to = "   2.18750E-01  Max Dynamic Time";
  ASSERT_NE(opts.find(from), std::string::npos) << opts;
  opts.replace(opts.find(from), from.size(), to);
  testutil::write_file(split + "/runopts", opts);
  r = evolution(np, split);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* dump : {"cub0003", "cub0005"}) {
    const Values a = by_identity(whole + "/" + dump), b = by_identity(split + "/" + dump);
    ASSERT_EQ(a.size(), 512u) << dump;
    int differ = 0;
    for (const auto& [id, arrays] : a) {
      auto it = b.find(id);
      ASSERT_NE(it, b.end()) << dump << " particle " << id;
      for (const auto& [name, bytes] : arrays)
        if (it->second.count(name) == 0 || it->second.at(name) != bytes) ++differ;
    }
    EXPECT_EQ(differ, 0) << dump << " on " << np << " processes";
  }
}

}  // namespace

TEST(EvolutionRun, StopLineEndsAFourProcessRunInOrder) {
  testutil::TempDir dir;
  write_start(4, 8, 1.0, dir.path());
  testutil::write_file("message", "stop\n");
  const auto r = evolution(4, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  // Every process confirms the line; the run ends after that interval's
  // output cycle, whose dump it wrote; the root marks the end.
  int confirmations = 0;
  for (std::size_t at = 0; (at = r.out.find(" message  1 read. please wait for stop.", at)) != std::string::npos; ++at)
    ++confirmations;
  EXPECT_EQ(confirmations, 4) << r.out;
  EXPECT_EQ(testutil::read_file("notify"), " stopped\n");
  EXPECT_TRUE(testutil::read_file("cub0002").size() > 0);
  EXPECT_TRUE(testutil::read_file("cub0003").empty());
  EXPECT_TRUE(testutil::read_file("message").empty());
  const std::string print = testutil::read_file("cube01");
  EXPECT_NE(print.find("Timestep distribution        512 number active        512"), std::string::npos) << print;
  EXPECT_NE(print.find(" SPH run cube01               ended on : "), std::string::npos);
}

TEST(EvolutionRun, EndTimeStopsAfterTheIntervalBeyondIt) {
  testutil::TempDir dir;
  // Two intervals of 0.0625 end at exactly 0.125: that does not stop; the
  // third goes beyond it.
  write_start(1, 4, 0.125, dir.path());
  const auto r = evolution(1, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(testutil::read_file("cub0004").empty());
  EXPECT_TRUE(testutil::read_file("cub0005").empty());
  EXPECT_EQ(testutil::read_file("notify"), " stopped\n");
}

// The restart re-sorts the particle slots and makes a fresh first derivative
// evaluation: the run goes on bit for bit because no sum depends on the slot
// order, the thread timing or the order in which messages arrive.
TEST(EvolutionRun, RestartFromTheLastFullDumpIsBitForBitOnOneProcess) { restart_matches(1); }
TEST(EvolutionRun, RestartFromTheLastFullDumpIsBitForBitOnThreeProcesses) { restart_matches(3); }
// With self-gravity the cube collapses and the smoothing lengths shrink
// during every evaluation; the gravity walks open the tree's nodes by the
// converged smoothing lengths, as the restart's fresh tree holds them.
TEST(EvolutionRun, SelfGravitatingRestartIsBitForBitOnOneProcess) { restart_matches(1, true); }
TEST(EvolutionRun, SelfGravitatingRestartIsBitForBitOnTwoProcesses) { restart_matches(2, true); }

// A start that fails (no start dump, or a run-parameter file that cannot be
// read to its end) stops before the run's print files are written: the
// print file of the run name on line 1 and the other processes' "fort.41"
// keep what an earlier run segment wrote into them.  A start that passes
// its checks starts them anew.
TEST(EvolutionRun, AFailedStartKeepsThePrintFilesOfTheRunBefore) {
  testutil::TempDir dir;
  write_start(2, 4, 1.0, dir.path());
  const std::string opts = testutil::read_file("runopts"), dump = testutil::read_file("cub0001");
  const std::string line = " Max Dynamic Time";
  const std::size_t at = opts.find(line);
  ASSERT_NE(at, std::string::npos) << opts;
  const std::size_t start = opts.rfind('\n', at) + 1;
  std::string bad = opts;
  bad.replace(start, at - start, "   one point five");
  auto earlier = [] {
    testutil::write_file("cube01", "the print file of the segment before\n");
    testutil::write_file("fort.41", "the second process's lines before\n");
  };
  auto kept = [] {
    return testutil::read_file("cube01") == "the print file of the segment before\n" &&
           testutil::read_file("fort.41") == "the second process's lines before\n";
  };
  // No start dump.
  earlier();
  ASSERT_EQ(std::remove("cub0001"), 0);
  auto r = evolution(2, dir.path());
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("cub0001"), std::string::npos) << r.out;
  EXPECT_TRUE(kept()) << testutil::read_file("cube01");
  // A run-parameter file with a value that cannot be read.
  testutil::write_file("cub0001", dump);
  testutil::write_file("runopts", bad);
  r = evolution(2, dir.path());
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(kept()) << testutil::read_file("cube01");
  // The good start replaces them with this run's lines.
  testutil::write_file("runopts", opts);
  testutil::write_file("message", "stop\n");
  r = evolution(2, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string print = testutil::read_file("cube01"), second = testutil::read_file("fort.41");
  EXPECT_EQ(print.find("the print file of the segment before"), std::string::npos);
  EXPECT_NE(print.find(" SPH run cube01               ended on : "), std::string::npos) << print;
  EXPECT_EQ(second.find("lines before"), std::string::npos);
  EXPECT_NE(second.find(" SPH run cube01"), std::string::npos) << second;
}
