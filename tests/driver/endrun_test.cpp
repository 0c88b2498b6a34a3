// The run banner and the end-of-run lines, against texts written from their
// layouts; the files that the end of an evolution closes and the notify file.
#include <gtest/gtest.h>

#include <string>

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "base/clock.h"
#include "driver/endrun.h"
#include "base/labrun.h"
#include "io/fio.h"
#include "driver/startup.h"
#include "support/testutil.h"

namespace {

// 9:05:07 on 3 April 2026, 90 seconds after the start.
const CalTime when{2026, 4, 3, 9, 5, 7, 0};

// Prepares a process as one of three, with date and elapsed time held fixed so that the printed
// lines can be compared as exact text. Tests that need another rank, process count or print unit
// set them after this call.
void root_of(const char* command) {
  testutil::start_process();
  mpi.numproc = 3;
  actio.command = command;
  actio.runname = "cloud01";
  clock_fix(true, when, 90.0);
}

// The run name is padded with blanks to 20 characters, as it appears in the printed lines.
const std::string runname20 = "cloud01             ";
// Day, month, hour, minute and second are each two characters wide and padded with a blank, not a
// zero; the day comes before the month.
const std::string endline =
    " SPH run " + runname20 + " ended on : " + " 3" + "/" + " 4" + "/" + "2026" + "  at " + " 9" +
    " h. " + " 5" + " min. " + " 7" + " sec.";
// The fixed 90 seconds are 1.5 minutes, printed with three decimals in a field of ten characters.
const std::string cpuline = " cpu time used for this run :" + std::string("     1.500") + " min.";

}  // namespace

TEST(Banner, ExactLinesOnThePrintUnitAndTheRunLinesAgain) {
  auto r = testutil::run_child([] {
    root_of("initial");
    labrun();
  });
  EXPECT_EQ(r.status, 0);
  const std::string stars = " " + std::string(46, '*');
  const std::string blankbox = " *" + std::string(44, ' ') + "*";
  // The two leading newlines follow a finished line, so they show as two empty lines ahead of the
  // run lines.
  const std::string group = std::string("\n\n") + " SPH run " + runname20 + " is running option : " +
                            "initial    " + "\n" + " Started on : " + " 3" + "/" + " 4" + "/" + "2026" +
                            " at " + " 9" + " h. " + " 5" + " min. " + " 7" + " sec. " + "\n";
  // On the root the print unit is standard output as well, so the group meant for each of the two
  // places appears twice in a row.
  const std::string want = "1\n" + stars + "\n" + blankbox + "\n" +
                           " *            Tarku - 3 D - RT - MHD          *\n" +
                           " *              WITH POINT MASSES             *\n" + blankbox + "\n" + stars +
                           "\n" + "\n" + " Current version : " + "-1792:1797M" + std::string(9, ' ') + "\n" +
                           "                   RUNNING WITH BINARY TREE\n" + " Compiled using MPI\n" +
                           " Running with " + "    3" + " MPI processes\n" + group + group;
  EXPECT_EQ(r.out, want);
  // Checks the literals typed in this test: a box line is one blank plus 46 characters, as wide as
  // the row of stars.
  EXPECT_EQ(std::string(" *            Tarku - 3 D - RT - MHD          *").size(), 47u);
  EXPECT_EQ(std::string(" *              WITH POINT MASSES             *").size(), 47u);
}

TEST(Banner, NonRootPrintsOnItsOwnUnitAndTheRunLinesOnStandardOutput) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    root_of("evolution");
    mpi.iproc = 1;
    // Three digits show that the process count is right-aligned in five characters: "  128" here,
    // "    3" in the test above.
    mpi.numproc = 128;
    logun.iuprint = 41;
    labrun();
  });
  EXPECT_EQ(r.status, 0);
  auto lines = testutil::read_lines("fort.41");
  // The banner takes 12 lines (index 0 to 11), then come two empty lines and the two run lines, so
  // the run option stands at index 14.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[11], " Running with   128 MPI processes");
  EXPECT_EQ(lines[14], " SPH run " + runname20 + " is running option : evolution  ");
  EXPECT_EQ(r.out.substr(0, 2), "\n\n");
  // Standard output gets the run lines without the banner; the program title belongs to the print
  // unit alone.
  EXPECT_EQ(r.out.find("Tarku"), std::string::npos);
}

TEST(EndRun, SetUpCommandOnTheRootPrintsTwoLinesAndEndsWithZero) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    root_of("initial");
    endrun();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n\n\n\n\n" + endline + "\n" + cpuline + "\n");
  // Unit 18 was not opened, so a write to it would leave a fort.18 behind. Its absence shows that
  // a set-up command does not send the notify line.
  EXPECT_FALSE(testutil::run_command("test -e fort.18").status == 0);
}

TEST(EndRun, NonRootPrintsNothing) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    root_of("planet");
    mpi.iproc = 2;
    logun.iuprint = 42;
    endrun();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // An empty standard output is not enough, since the lines could have gone to unit 42; a write
  // there would have created fort.42.
  EXPECT_NE(testutil::run_command("test -e fort.42").status, 0);
}

TEST(EndRun, EvolutionClosesThePrintFileAndWritesStoppedToNotify) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    root_of("evolution");
    logun.iuprint = 9;
    // Both units are opened under their real names before endrun, as an unopened unit would write
    // to fort.9 or fort.18 and the files read below would not exist.
    fio::open_or_die(9, "cloud01", fio::OpenMode{fio::Status::Replace});
    fio::open_or_die(18, "notify", fio::OpenMode{fio::Status::Replace});
    endrun();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testutil::read_file("cloud01"), "\n\n\n\n\n" + endline + "\n" + cpuline + "\n");
  EXPECT_EQ(testutil::read_file("notify"), " stopped\n");
}

TEST(EndRun, AFailureThatEndsTheRunEndsNonZeroAfterTheSameLines) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    root_of("evolution");
    fio::open_or_die(18, "notify", fio::OpenMode{fio::Status::Replace});
    logun.iuprint = 6;
    // The argument makes the exit status non-zero but changes nothing in the text: the run lines
    // and the "stopped" line are the same as for a normal end.
    endrun(1);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "\n\n\n\n\n" + endline + "\n" + cpuline + "\n");
  EXPECT_EQ(testutil::read_file("notify"), " stopped\n");
}

TEST(EndRun, FilesClosedByTheConditionsOfTheRun) {
  struct Case {
    int32_t nptmass, iptcreate, ibound, irotpot;
    std::vector<int> units;
  };
  // Point masses, or their creation, add 14 and 15; ibound 8 or 90 to 100 adds 16 and 17, with 89
  // and 101 just outside; irotpot adds 16. The order counts, and 16 is listed twice when both of
  // its conditions hold, as in the last row.
  const Case table[] = {
      {0, 0, 0, 0, {}},
      {1, 0, 0, 0, {14, 15}},
      {0, 2, 0, 0, {14, 15}},
      {0, 0, 8, 0, {16, 17}},
      {0, 0, 90, 0, {16, 17}},
      {0, 0, 95, 0, {16, 17}},
      {0, 0, 99, 0, {16, 17}},
      {0, 0, 100, 0, {16, 17}},
      {0, 0, 101, 0, {}},
      {0, 0, 89, 0, {}},
      {0, 0, 0, 1, {16}},
      {3, 1, 100, 1, {14, 15, 16, 17, 16}},
  };
  lunit();
  for (const Case& c : table) {
    ptmass.nptmass = c.nptmass;
    ptmass.iptcreate = c.iptcreate;
    typef.ibound = c.ibound;
    typef.irotpot = c.irotpot;
    EXPECT_EQ(endrun_units(), c.units) << c.nptmass << " " << c.iptcreate << " " << c.ibound << " " << c.irotpot;
  }
  // endrun_units only returns a list, so no child process is used and the globals changed here
  // must be cleared by hand.
  ptmass.nptmass = ptmass.iptcreate = typef.ibound = typef.irotpot = 0;
}
