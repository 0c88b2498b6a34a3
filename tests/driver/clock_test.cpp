// Clock, date and command line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commons/clockstart.h"
#include "base/clock.h"
#include "support/testutil.h"

namespace {

// Only the month of the start and its seconds value go on to calendar_elapsed. The start year is
// in neither, which is why the table expects 0 for two dates exactly one year apart.
double elapsed(CalTime start, CalTime now) {
  return calendar_elapsed(start.month, calendar_secstart(start), now);
}

}  // namespace

TEST(CalendarElapsed, MonthLengthsWithoutLeapYears) {
  struct Case {
    CalTime start, now;
    double seconds;
  };
  // Worked rows: 30 December to 2 January is 31 + 2 - 30 = 3 days, as January counts as month 13
  // after a 31-day December. 1 September to 1 November is 30 + 31 = 61 days. From .250 s to 1.750
  // s past midnight one day later is 86400 + 1.5 s.
  const Case table[] = {
      // across midnight and the end of January
      {{2026, 1, 31, 23, 0, 0, 0}, {2026, 2, 1, 1, 0, 0, 0}, 7200.0},
      // across the year end: January is month 13, December counts 31 days
      {{2025, 12, 30, 8, 15, 0, 0}, {2026, 1, 2, 8, 15, 0, 0}, 3 * 86400.0},
      // the leap day: 1 March counts as 29 February did
      {{2024, 2, 28, 12, 0, 0, 0}, {2024, 2, 29, 12, 0, 0, 0}, 86400.0},
      {{2024, 2, 28, 12, 0, 0, 0}, {2024, 3, 1, 12, 0, 0, 0}, 86400.0},
      // one year later in the same month: no months counted, the year is lost
      {{2025, 5, 10, 6, 0, 0, 0}, {2026, 5, 10, 6, 0, 0, 0}, 0.0},
      // 30-day months, milliseconds
      {{2026, 4, 30, 0, 0, 0, 250}, {2026, 5, 1, 0, 0, 1, 750}, 86401.5},
      {{2026, 9, 1, 0, 0, 0, 0}, {2026, 11, 1, 0, 0, 0, 0}, 61 * 86400.0},
  };
  for (const Case& c : table) EXPECT_DOUBLE_EQ(elapsed(c.start, c.now), c.seconds);
}

TEST(Clock, FirstDateCallRecordsTheStart) {
  // The start is recorded once per process in the global clockstart, so the checks run in a child
  // process. Each check has its own exit code, 10 to 15, and the reported status tells which one
  // failed.
  auto r = testutil::run_child([] {
    clock_fix(true, CalTime{2026, 3, 14, 15, 9, 26, 535});
    int32_t d = 0, m = 0, y = 0;
    getdat(d, m, y);
    if (d != 14 || m != 3 || y != 2026) std::_Exit(10);
    if (clockstart.iyearstart != 2026 || clockstart.imonthstart != 3 || clockstart.idaystart != 14 ||
        clockstart.ihourstart != 15 || clockstart.iminstart != 9 || clockstart.isecstart != 26)
      std::_Exit(11);
    // The day of the month counts in full, so the 14th adds 14 * 86400 and the sum is 1264166.535.
    // The comparison is exact: the terms before the milliseconds are whole numbers and add without
    // rounding.
    if (clockstart.secstart != 86400.0 * 14 + 3600.0 * 15 + 60.0 * 9 + 26 + 0.535) std::_Exit(12);
    // a later call does not move the start
    clock_fix(true, CalTime{2026, 3, 15, 1, 2, 3, 0});
    getdat(d, m, y);
    if (clockstart.idaystart != 14 || d != 15) std::_Exit(13);
    int32_t h = 0, mi = 0, s = 0;
    double hours = 0;
    getime(h, mi, s, hours);
    if (h != 1 || mi != 2 || s != 3 || hours != 1.0 + 2.0 / 60.0 + 3.0 / 3600.0) std::_Exit(14);
    // A start value other than 0 shows that statfile really writes the status.
    int32_t istat = 7;
    statfile("anything", istat);
    if (istat != 0) std::_Exit(15);
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Clock, ElapsedTimeIsMonotonicWallTime) {
  auto r = testutil::run_child([] {
    int32_t d, m, y;
    getdat(d, m, y);
    // Negative start values make the first range check fail if getused leaves its argument
    // untouched.
    double t0 = -1, t1 = -1;
    getused(t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    getused(t1);
    if (t0 < 0 || t0 > 1.0) std::_Exit(20);
    // The lower bound sits 1 ms under the sleep to allow for timer granularity; the upper bound
    // leaves room for a loaded machine.
    if (t1 - t0 < 0.029 || t1 - t0 > 5.0) std::_Exit(21);
    // many threads may read it at once
    double tmin = 1e30;
#pragma omp parallel for reduction(min : tmin)
    for (int i = 0; i < 10000; ++i) {
      double t;
      getused(t);
      tmin = t < tmin ? t : tmin;
    }
    // These readings were all taken after t1, so a minimum below it means that time ran backwards
    // or a concurrent read was torn.
    if (tmin < t1) std::_Exit(22);
  });
  EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, WordsCutOrPaddedAndEchoed) {
  struct Case {
    std::vector<std::string> args;
    std::string command, optfile;
  };
  const Case table[] = {
      {{"tarku", "evolution", "opts"}, "evolution  ", "opts       "},
      {{"tarku", "initial"}, "initial    ", "           "},
      {{"tarku"}, "           ", "           "},
      {{"tarku", "makeplotting", "x"}, "makeplottin", "x          "},
  };
  for (const Case& c : table) {
    auto r = testutil::run_child([&] {
      // The pointers refer to the strings held in the table, which outlive the call; the cast is
      // there because argv elements are not const.
      std::vector<char*> argv;
      for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      set_command_line(static_cast<int>(argv.size()), argv.data());
      FText<11> command, optfile;
      getcom(command, optfile);
      // full() is compared with all 11 characters, trailing blanks included. The 12 letters of
      // "makeplotting" lose their last one, and an absent word becomes 11 blanks.
      if (command.full() != c.command || optfile.full() != c.optfile) std::_Exit(30);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, " Job:  " + c.command + " " + c.optfile + "\n");
  }
}

TEST(CommandLine, OverlongRunParameterFileNameIsRefused) {
  auto r = testutil::run_child([] {
    // The file name has 12 characters, one above the limit. Unlike an overlong command word, which
    // is cut, it ends the run with a message that shows the name uncut.
    const char* args[] = {"tarku", "evolution", "abcdefghijkl"};
    set_command_line(3, const_cast<char**>(args));
    FText<11> command, optfile;
    getcom(command, optfile);
  });
  EXPECT_TRUE(testutil::failed_with(r, " ERROR - len(optfile).GT.11 abcdefghijkl"));
}
