// Start-up and dispatch: the command words with their compared characters,
// the process-count limit, the default thread count, the blocks that start-up
// fills, and the real program under mpirun on one to three processes.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/debug.h"
#include "commons/inactive.h"
#include "commons/infor.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/physcon.h"
#include "commons/ptdump.h"
#include "commons/savernd.h"
#include "commons/units.h"
#include "base/error.h"
#include "driver/startup.h"
#include "io/fio.h"
#include "support/testutil.h"

TEST(Dispatch, CommandWordsMatchOverTheirComparedCharacters) {
  struct Case {
    const char* word;
    int index;
  };
  const Case table[] = {
      {"initial", 1},   {"initialise", 1}, {"initia", 0},    {"evolution", 2}, {"evolution2", 2},
      {"evolutio", 0},  {"reduce", 3},     {"reducex", 3},   {"extract", 4},   {"planet", 5},
      {"planetx", 0},   {"planets", 0},    {"makedust", 6},  {"makeplot", 7},  {"makeplots", 7},
      {"", 0},          {"Initial", 0},    {"bogus", 0},     {" initial", 0},
  };
  for (const Case& c : table) {
    actio.command = c.word;
    EXPECT_EQ(command_index(), c.index) << '"' << c.word << '"';
  }
  actio.command = "";
}

TEST(Dispatch, UnknownWordPrintsAndEndsWithZero) {
  auto r = testutil::run_child([] {
    actio.command = "bogus";
    dispatch();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "  Unknown command\n");
}

TEST(StartUp, DefaultThreadCountSharesTheNodeOutAmongItsProcesses) {
  struct Case {
    int32_t node_cores, node_procs, own_cores, threads;
  };
  const Case table[] = {
      {15, 1, 15, 15},  // one process takes the whole node
      {15, 2, 15, 7},   // two unbound processes: half each, rounded down
      {16, 4, 16, 4},   {15, 4, 15, 3},
      {4, 8, 4, 1},     // more processes than cores: still one thread each
      {15, 2, 1, 1},    // each process bound to one core keeps to it
      {16, 2, 4, 4},    // bound to four cores of sixteen: those four
      {16, 4, 8, 4},    // two processes bound to the same eight cores share them
      {1, 1, 1, 1},     {8, 0, 8, 8},
  };
  for (const Case& c : table)
    EXPECT_EQ(default_thread_count(c.node_cores, c.node_procs, c.own_cores), c.threads)
        << c.node_cores << " cores, " << c.node_procs << " processes, " << c.own_cores << " own";
}

TEST(StartUp, MoreThan128ProcessesStop) {
  EXPECT_EQ(testutil::run_child([] { check_numproc(128); }).status, 0);
  auto r = testutil::run_child([] { check_numproc(129); });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, " ERROR - numproc.GT.nummaxproc\n");
}

TEST(StartUp, UnitNumbers) {
  lunit();
  EXPECT_EQ(logun.iuin, 5);
  EXPECT_EQ(logun.iuprint, 9);
  EXPECT_EQ(logun.iuoptions, 19);
  EXPECT_EQ(logun.iudump1, 11);
  EXPECT_EQ(logun.iudump2, 12);
  EXPECT_EQ(logun.iudump3, 13);
  EXPECT_EQ(logun.maxreclen, 25025000);
  EXPECT_EQ(logun.iudrag, 31);
  EXPECT_EQ(binfile.iuaccfile, 15);
  EXPECT_EQ(binfile.iukfile, 16);
  EXPECT_EQ(binfile.iurfile, 17);
  EXPECT_EQ(binfile.iunotify, 18);
  EXPECT_EQ(ptdump.iuptmass, 14);
}

TEST(StartUp, FillsTheBlocksOnOneProcess) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    savernd.iyr = 5;
    savernd.iv(32) = 9;
    savernd.idum = -7;
    inactive.nlistinactive = 3;
    const char* args[] = {"tarku", "initial", "opts", nullptr};
    startup(3, const_cast<char**>(args));
    int bad = 0;
    for (int32_t i = 1; i <= idim; ++i) bad += mpiblk.iblocklen(i) != 1;
    if (bad) std::_Exit(10);
    if (mpi.numproc != 1 || mpi.iproc != 0) std::_Exit(11);
    if (logun.iuprint != 6) std::_Exit(12);
    if (!(actio.command == "initial") || !(actio.optfile == "opts")) std::_Exit(13);
    if (infor.versiontext.full() != "VELDRO-MPI-1.0-ZQV-XJQ-16-05-06         ") std::_Exit(14);
    if (debug.debugname.full() != "off    " || debug.debugmode.full() != "off") std::_Exit(15);
    if (savernd.iyr != 0 || savernd.iv(1) != 0 || savernd.iv(32) != 0 || savernd.idum != -7) std::_Exit(16);
    if (inactive.nlistinactive != 0) std::_Exit(17);
    if (physcon.pi != 3.141592653589 || units.umass != 1.991e33) std::_Exit(18);
    // every lock exists and can be taken
    if (!omp_test_lock(&locks.lockpart[0]) || !omp_test_lock(&locks.lockpart[nlockpart - 1]) ||
        !omp_test_lock(&locks.locktree))
      std::_Exit(19);
    quit(0);
  });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Job:  initial     opts       \n"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- the real program under mpirun
namespace {

std::string flags() {
  std::string f = TARKU_MPIFLAGS;
  for (char& c : f)
    if (c == ';') c = ' ';
  return f;
}

testutil::ChildResult run_tarku(int np, const std::string& words) {
  return testutil::run_command(std::string(TARKU_MPIEXEC) + " " + flags() + " -np " + std::to_string(np) +
                               " " + TARKU_EXE_PATH + " " + words + " </dev/null");
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

// Start-up and dispatch of a word that names no command: every process
// echoes the command line and ends normally.
TEST(MpiRun, UnknownCommandOnOneToThreeProcessesEndsWithZero) {
  for (int np : {1, 2, 3}) {
    testutil::TempDir dir;
    auto r = run_tarku(np, "bogus opts");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(count(r.out, " Job:  bogus       opts       \n"), np) << r.out;
    EXPECT_EQ(count(r.out, "  Unknown command\n"), np) << r.out;
  }
}

TEST(MpiRun, NoWordsGiveBlankWordsAndUnknownCommand) {
  testutil::TempDir dir;
  auto r = run_tarku(1, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Job:  " + std::string(11, ' ') + " " + std::string(11, ' ') + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Unknown command\n"), std::string::npos);
}

TEST(MpiRun, FailingCommandOnThreeProcessesEndsTheJobNonZero) {
  testutil::TempDir dir;
  // makeplot reads its answers from standard input; an empty one stops it.
  auto r = run_tarku(3, "makeplot opts");
  EXPECT_NE(r.status, 0) << r.out;
  // The first process to fail ends the whole job, possibly before the other
  // processes have written their job line.
  EXPECT_GE(count(r.out, " Job:  makeplot    opts       \n"), 1) << r.out;
  EXPECT_GE(count(r.out, " ERROR - end of standard input"), 1) << r.out;
  EXPECT_NE(testutil::run_command("test -e fort.40").status, 0);
}

TEST(MpiRun, OverlongRunParameterFileNameEndsEveryProcessNonZero) {
  testutil::TempDir dir;
  auto r = run_tarku(3, "evolution abcdefghijkl");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_GE(count(r.out, " ERROR - len(optfile).GT.11 abcdefghijkl"), 1) << r.out;
}

TEST(StartUp, ReadErrorOfTheIOLayerEndsTheJobNonZero) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    const char* args[] = {"tarku", "evolution", "opts", nullptr};
    startup(3, const_cast<char**>(args));
    fio::open_or_die(12, "nosuchfile", fio::OpenMode{fio::Status::Old, fio::Form::Formatted,
                                                      fio::Position::Rewind, fio::Action::Read});
    fio::write_line(6, "not reached");
  });
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("nosuchfile"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  EXPECT_NE(testutil::run_command("test -e nosuchfile").status, 0);
}
