// The failure report table: every row's lines, its action and the exit
// status of the process, each case run in a child process.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/actio.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/ptmass.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/errtable.h"
#include "support/testutil.h"

namespace {

// Stop ends the process non-zero right after the report. EndRun prints the end-of-run lines as
// well and also ends non-zero. Return hands control back to the caller of error.
enum class Then { Stop, EndRun, Return };

struct Case {
  const char* where;
  // In many rows this selects the message, but in others it is a value to print: ghostp3 with 5000
  // gives the dimension needed, and density with 123 gives iover. The ghost rows therefore use
  // arbitrary numbers.
  int32_t code;
  // May be empty: naybor with code 3 prints the header and nothing more, yet still stops.
  std::vector<std::string> lines;  // after the header line
  Then then;
};

const std::string H = " ERROR DETECTED IN ROUTINE : ";
const std::string unknown = " ERROR: Unknown error.";
const std::string ghostline = " number of particles+ghosts exceeds dimensions!";
const std::string incompat = " incompatible options defined in input !";
const std::string units = " incompatible units between code and binary file";
// The text ends with a blank and the rows append " 1", " 2" or " 4", so two blanks stand before
// the digit.
const std::string synchron = " Attempt to increase synchron time beyond range ";

// Expected texts written from the table of the reporting routine.
const std::vector<Case> cases = {
    {"place", 1, {" EOF on disk, check record number !"}, Then::Stop},
    {"wdump", 7, {" error number :    7"}, Then::Stop},
    {"integ", 1, {" time step is smaller than 1e-10, check data!"}, Then::Stop},
    {"integ", 2, {" number of rejections greater than 10, check data"}, Then::Stop},
    {"integ", 3, {" integration is not converging, nothing can help!"}, Then::Stop},
    {"integ", 4, {" tolerance was increased temporarily, too many rejections were counted"}, Then::Return},
    {"integ", 5, {" tolerance was increased temporarily, integration was no longer converging"},
     Then::Return},
    {"integ", 6, {unknown}, Then::Stop},
    {"trans", 2, {" not so many dumps on input file !"}, Then::Stop},
    {"addump", 1, {" EOF on disk, check record number !"}, Then::Stop},
    {"addump", 2, {" smoothing length of both object not equal !"}, Then::Stop},
    {"mtree", 3, {" maximum number of nodes overflow ! 3"}, Then::Stop},
    {"naybor", 1, {" hash table too short !"}, Then::Stop},
    {"naybor", 2, {" map tables too short !"}, Then::Stop},
    {"naybor", 3, {}, Then::Stop},
    {"indexx", 1, {" nstack must be made larger !"}, Then::Stop},
    {"prout", 1, {" error in writing dump on output file !"}, Then::EndRun},
    {"chekopt", 1, {incompat}, Then::Stop},
    {"chekopt", 2, {incompat, " general damping incompatible with total energy conservation"}, Then::Stop},
    {"chekopt", 3, {incompat, " isothermal eos cannot have shock or work contributions"}, Then::Stop},
    {"chekopt", 4, {incompat, " adiabatic eos must have shock and work contributions"}, Then::Stop},
    {"chekopt", 5, {incompat, " polytropic eos cannot have shock or work contributions"}, Then::Stop},
    {"chekopt", 6, {incompat, " iptintree = 2 cannot be used with point masses without self-gravity"},
     Then::Stop},
    {"chekopt",
     7,
     {incompat, " using real resistivity from function (iresist=2)",
      " but multiplying factor etamhd is <= 0, usually should be 1.0",
      " (to use etamhd = 0.0, select iresist=1) "},
     Then::Stop},
    {"density", 123, {" dimension for neighbor list too short, iover=     123"}, Then::EndRun},
    {"ghostp3", 5000, {ghostline, " dimensions needed at least :    5000"}, Then::EndRun},
    {"ghostp1", 12, {ghostline, " dimensions needed at least :      12"}, Then::EndRun},
    {"ghost11", 7, {ghostline, " dimensions needed at least :       7"}, Then::EndRun},
    {"ghos100", 8, {ghostline, " dimensions needed at least :       8"}, Then::EndRun},
    {"rdump_w", 3, {ghostline, " dimensions needed at least :       3"}, Then::EndRun},
    {"treef", 1, {" Called treef non-existant particle!!"}, Then::EndRun},
    {"treef", 2, {" Called treef for point mass!!"}, Then::EndRun},
    {"treef", 9, {" number of neighbours exceeds dimensions"}, Then::EndRun},
    {"insul", 1, {" number of neighbours exceeds dimensions"}, Then::EndRun},
    {"accrete", 2, {" number of point mass neighbours exceeds dimensions"}, Then::EndRun},
    {"gforspt", 0, {" number of point mass neighbours exceeds dimensions"}, Then::EndRun},
    {"mesop", 1, {synchron + " 1"}, Then::Return},
    {"mesop", 2, {synchron + " 2"}, Then::EndRun},
    {"rdump_w", 4, {synchron + " 4"}, Then::EndRun},
    {"rdump_w", 1, {units, "    Units: udist"}, Then::Stop},
    {"rdump", 2, {units, "    Units: umass"}, Then::Stop},
    {"rdump", 7, {units}, Then::Stop},
    {"step", 1, {" insufficient gas particles remaining    7"}, Then::EndRun},
    {"accrete", 1, {" accretion error"}, Then::EndRun},
    {"eospg", 1, {" equation of state not defined"}, Then::EndRun},
    {"header", 1, {"Outer Accretion radius not defined"}, Then::EndRun},
    {"header", 0, {"Inner Accretion radius not defined"}, Then::EndRun},
    {"header", 2, {"Inner Accretion radius not defined"}, Then::EndRun},
    {"preset", 2, {" Point Masses without initialptm set"}, Then::EndRun},
    {"preset", 1, {unknown}, Then::Stop},
    {"step", 2, {" Infinite loop to set h for reassigned particle"}, Then::EndRun},
    {"step", 3, {" Total number of particles > idim"}, Then::EndRun},
    {"step", 4, {unknown}, Then::Stop},
    {"derivi", 1, {" GRAPE flag igrape not defined"}, Then::Stop},
    {"insul", 2, {" Code compiled with insulate_TREE rather than insulate_GRAPE"}, Then::Stop},
    {"insul", 3, {" Code compiled with insulate_GRAPE rather than insulate_TREE"}, Then::Stop},
    {"accrete", 3, {" Number of point masses exceeds dimensions"}, Then::EndRun},
    {"accrete", 4, {unknown}, Then::Stop},
    {"nosuch", 1, {unknown}, Then::Stop},
};

// Empty lines inside the text are kept, and a last piece without a newline still counts as a line.
// A closing newline adds no empty entry: "a\n\nb\n" gives "a", "" and "b", so sizes can be
// compared directly.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// resize pads a short word with blanks and would cut a long one. The expected header is built here
// without calling routine_word, so an error in that function cannot hide itself.
std::string pad7(const char* w) {
  std::string s(w);
  s.resize(7, ' ');
  return s;
}

}  // namespace

TEST(ErrorTable, EveryRowPrintsItsLinesAndActs) {
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.code));
    // Most rows end the process, so each one gets a child of its own. That also gives every row
    // freshly set globals.
    auto r = testutil::run_child([&] {
      logun.iuprint = 6;
      mpi.iproc = 0;
      // The step row with code 1 prints the gas count, here 10 active less 3 point masses = 7, as
      // the table expects.
      active.nactive = 10;
      ptmass.nptmass = 3;
      actio.command = "initial";
      actio.runname = "errrun";
      // Sixty seconds make the end-of-run line read exactly 1.000 min., which the search for that
      // line below relies on.
      clock_fix(true, CalTime{2026, 4, 3, 9, 5, 7, 0}, 60.0);
      error(c.where, c.code);
      // Reached only if error returned, so this word tells a Return row from the two that end the
      // process.
      fio::write_line(6, "RETURNED");
    });
    std::vector<std::string> got = split_lines(r.out);
    std::vector<std::string> want;
    want.push_back(H + pad7(c.where));
    for (const auto& l : c.lines) want.push_back(l);
    // Guards the indexing in the next loop. An ASSERT leaves the whole test, so the rows after a
    // failing one are not run, whereas an EXPECT lets the loop go on.
    ASSERT_GE(got.size(), want.size()) << r.out;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
    const bool endlines = r.out.find(" cpu time used for this run :     1.000 min.") != std::string::npos;
    switch (c.then) {
      case Then::Return:
        EXPECT_EQ(r.status, 0);
        // Exactly one line more than the report: the marker, with nothing printed in between.
        ASSERT_EQ(got.size(), want.size() + 1) << r.out;
        EXPECT_EQ(got.back(), "RETURNED");
        break;
      case Then::Stop:
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(endlines) << r.out;
        EXPECT_EQ(r.out.find("RETURNED"), std::string::npos);
        // Equal sizes mean that nothing follows the report. The EndRun branch has no such check,
        // because the end-of-run lines come after it.
        ASSERT_EQ(got.size(), want.size()) << r.out;
        break;
      case Then::EndRun:
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(endlines) << r.out;
        EXPECT_EQ(r.out.find("RETURNED"), std::string::npos);
        break;
    }
  }
}

// The gas check of the integrator tests the count over all processes; the
// report prints that count, not this process's own.
TEST(ErrorTable, InsufficientGasPrintsTheCountTheCheckTested) {
  testutil::TempDir dir;
  auto r = testutil::run_child([&] {
    logun.iuprint = 6;
    mpi.iproc = 0;
    active.nactive = 10;  // this process's own: 7 gas particles
    ptmass.nptmass = 3;
    actio.command = "initial";
    actio.runname = "errrun";
    clock_fix(true, CalTime{2026, 4, 3, 9, 5, 7, 0}, 60.0);
    // The third argument is the count that the caller tested. Without it the report would show 10
    // - 3 = 7 from the globals set above, so 42 proves which of the two is printed. The routine
    // word may arrive already padded.
    error("step   ", 1, 42);
  });
  const std::vector<std::string> got = split_lines(r.out);
  ASSERT_GE(got.size(), 2u) << r.out;
  EXPECT_EQ(got[0], H + "step   ");
  EXPECT_EQ(got[1], " insufficient gas particles remaining   42");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" cpu time used for this run :"), std::string::npos) << r.out;
  // error_report builds the lines without printing or ending anything; entry 0 is the header, so
  // the message is entry 1.
  EXPECT_EQ(error_report("step", 1, 49).lines.at(1), " insufficient gas particles remaining   49");
}

TEST(ErrorTable, RoutineWordIsCutOrPaddedToSeven) {
  EXPECT_EQ(routine_word("step"), "step   ");
  EXPECT_EQ(routine_word("rdump_wrapper"), "rdump_w");
  // The long name is cut to rdump_w before the lookup and so finds that row. Entries 0 and 1 are
  // the header and the ghost line, and the size needed is entry 2.
  EXPECT_EQ(error_report("rdump_wrapper", 3).lines.at(2), " dimensions needed at least :       3");
  EXPECT_FALSE(error_report("nosuch", 0).known);
  // ghostp9 has no row in the table above and still counts as known, even with code 0, because in
  // the ghost rows the code is a size and not a selector.
  EXPECT_TRUE(error_report("ghostp9", 0).known);
}

TEST(ErrorTable, ReportOnTheNonRootPrintUnit) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    logun.iuprint = 42;
    mpi.iproc = 2;
    error("integ", 4);
    // This report returns to its caller, so the unit is flushed here before the parent reads the
    // file.
    fio::flush_all();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testutil::read_file("fort.42"),
            H + "integ  \n tolerance was increased temporarily, too many rejections were counted\n");
}

TEST(Failures, FailPrintsTheConditionAndEndsNonZero) {
  auto r = testutil::run_child([] { fail("ERROR - numproc.GT.nummaxproc"); });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, " ERROR - numproc.GT.nummaxproc\n");
  // Extra values follow the condition in order, each after one blank, and may mix numbers and
  // text.
  auto r2 = testutil::run_child([] { fail("ERROR - ibin.GT.nbinmax", {31, "mes"}); });
  EXPECT_NE(r2.status, 0);
  EXPECT_EQ(r2.out, " ERROR - ibin.GT.nbinmax 31 mes\n");
}

TEST(Failures, ReportGoesOnAndAlsoToThePrintUnitOfTheRoot) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    mpi.iproc = 0;
    logun.iuprint = 9;
    // The last argument asks for a second copy on the print unit. Unit 9 was not opened, so the
    // copy lands in fort.9. The blank at the end of the message is kept in both places.
    report("ERROR - iupdated true on full step ", {}, true);
    fio::write_line(6, "after");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " ERROR - iupdated true on full step \nafter\n");
  EXPECT_EQ(testutil::read_file("fort.9"), " ERROR - iupdated true on full step \n");
}

TEST(Failures, QuitEndsWithZeroAndAbortWithNonZero) {
  // The argument of quit does not become the exit status: 5 still ends with 0. abort_job passes
  // its argument on, except that 0 is turned into a failure status.
  EXPECT_EQ(testutil::run_child([] { quit(5); }).status, 0);
  EXPECT_EQ(testutil::run_child([] { abort_job(3); }).status, 3);
  EXPECT_NE(testutil::run_child([] { abort_job(0); }).status, 0);
}

TEST(Failures, FailureOnAWorkerThreadEndsTheProcessNonZero) {
  auto r = testutil::run_child([] {
    logun.iuprint = 6;
#pragma omp parallel num_threads(4)
    {
      const int i = omp_get_thread_num();
      // Threads 0 to 2 wait at a barrier that thread 3 does not reach, so fail has to end the
      // whole process from the worker. If it ended or left just its own thread, the child would
      // hang.
      if (i == 3) fail("ERROR - treef worker", {i});
#pragma omp barrier
    }
    fio::write_line(6, "not reached");
  });
  EXPECT_TRUE(testutil::failed_with(r, " ERROR - treef worker 3"));
  EXPECT_EQ(r.out.find("not reached"), std::string::npos);
}

TEST(Failures, CheckedIndexRefusesNaNAndOutOfRange) {
  // The fraction is dropped, so 3.7 gives 3, while the upper limit itself is still accepted.
  EXPECT_EQ(checked_index(3.7, 1, 30, "ibin.GT.nbinmax"), 3);
  EXPECT_EQ(checked_index(30.0, 1, 30, "ibin.GT.nbinmax"), 30);
  // 30.5 would become a valid 30 if it were truncated first, so the range must be tested on the
  // double. NaN compares false with everything and slips through a plain "below or above" test,
  // and 1e300 cannot be converted to an integer at all.
  for (double x : {std::nan(""), 0.5, 30.5, -1e300, 1e300}) {
    auto r = testutil::run_child([x] { checked_index(x, 1, 30, "ibin.GT.nbinmax"); });
    EXPECT_NE(r.status, 0) << x;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the message; the refused value follows it.
    EXPECT_EQ(r.out.rfind(" ERROR - ibin.GT.nbinmax ", 0), 0u) << r.out;
  }
}

TEST(Failures, EndOfRunReportOnAWorkerThreadEndsWithoutTheEndOfRun) {
  auto r = testutil::run_child([] {
    logun.iuprint = 6;
    mpi.iproc = 0;
    actio.command = "evolution";
#pragma omp parallel num_threads(2)
    {
      // In the table this row ends with the end-of-run lines. Raised on a worker thread it must
      // stop after the report, and the comparison of the full output below proves that no further
      // line was written.
      if (omp_get_thread_num() == 1) error("treef", 1);
#pragma omp barrier
    }
    fio::write_line(6, "not reached");
  });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, H + "treef  \n Called treef non-existant particle!!\n");
}

// The end-of-job handler: every end returns to a catcher that the handler
// throws to, with the report written first, and the failure paths stay
// usable afterwards (a harness that goes on after a refused input); without
// the handler the process ends as before.
TEST(Failures, EndHandlerTakesEveryEndBackToItsCatcher) {
  auto r = testutil::run_child([] {
    // A type local to this test, so the catch below takes nothing but the throw of this handler.
    struct Ended {
      int status;
    };
    set_end_handler([](int s) { throw Ended{s}; });
    // Fatal file errors are led into abort_job with 2, which then reaches the same end handler;
    // that is why the expected text says "fatal 2".
    fio::set_fatal_handler([](const std::string&) { abort_job(2); });
    logun.iuprint = 6;
    // Gives the status an end was called with, or -1 if f came back normally, a value none of the
    // expected lines contains.
    auto status_of = [](auto f) {
      try {
        f();
      } catch (const Ended& e) {
        return e.status;
      }
      return -1;
    };
    // Twice each: the second end must find the failure path free again.
    for (int k = 0; k < 2; ++k) {
      // The argument list is evaluated before write_free runs, so the report of the failure comes
      // out first and the line with its status after it.
      fio::write_free(6, {"fail", status_of([k] { fail("ERROR - first condition", {k}); })});
      fio::write_free(6, {"error", status_of([] { error("indexx", 1); })});
      fio::write_free(6, {"fatal", status_of([] { fio::fatal("ERROR - fatal line"); })});
      fio::write_free(6, {"quit", status_of([] { quit(0); })});
      fio::write_free(6, {"abort", status_of([] { abort_job(4); })});
    }
    // Clearing the handler gives back the ordinary end. The last fail then ends the child instead
    // of throwing, and its non-zero status is checked below.
    set_end_handler(nullptr);
    fio::write_line(6, "restored");
    fail("ERROR - ends the process");
  });
  const std::string once =
      " ERROR - first condition 0\n fail 1\n"
      " ERROR DETECTED IN ROUTINE : indexx \n nstack must be made larger !\n error 1\n"
      "ERROR - fatal line\n fatal 2\n quit 0\n abort 4\n";
  std::string twice = once;
  // The rounds differ only in the value of k. The 11 characters replaced are "condition 0", nine
  // letters, a blank and the digit.
  twice.replace(twice.find("condition 0"), 11, "condition 1");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, once + twice + "restored\n ERROR - ends the process\n");
}
