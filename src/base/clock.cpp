// Wall clock, date and command line.
#include "base/clock.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "commons/clockstart.h"
#include "base/error.h"
#include "io/fio.h"

namespace {

// Words after the program name; getcom reads the first two.
std::vector<std::string> argwords;
// True until getdat has recorded the start; clock_fix does not reset it.
bool ifirst = true;

// Test override of the clocks.
bool fixed = false;
CalTime fixed_time;
double fixed_used = 0.0;

// The steady clock has an arbitrary origin, so only differences between two readings mean
// anything.
int64_t mono_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fallback start when getused is asked before the first getdat.
const int64_t process_start_ns = mono_ns();

}  // namespace

void set_command_line(int argc, char** argv) {
  argwords.clear();
  for (int i = 1; i < argc; ++i) argwords.emplace_back(argv[i]);
}

void getcom(FText<11>& command, FText<11>& optfile) {
  std::string w1 = argwords.size() > 0 ? argwords[0] : std::string();
  std::string w2 = argwords.size() > 1 ? argwords[1] : std::string();
  command = w1;
  optfile = w2;
  // The echo comes before the length check, so a refused name still shows in its cut form. The
  // check must use w2, since optfile has already been cut.
  fio::write_free(6, {"Job: ", command, optfile});
  // The run-parameter file is read and rewritten under this name: a cut
  // name would point at another file.
  if (w2.size() > 11) fail("ERROR - len(optfile).GT.11", {w2});
}

CalTime read_calendar() {
  if (fixed) return fixed_time;
  auto now = std::chrono::system_clock::now();
  std::time_t tt = std::chrono::system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&tt, &lt);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The remainder takes the sign of the count, so a time before the epoch can give -1, which
  // becomes 999.
  if (ms < 0) ms += 1000;
  CalTime c;
  c.year = lt.tm_year + 1900;
  c.month = lt.tm_mon + 1;
  c.day = lt.tm_mday;
  c.hour = lt.tm_hour;
  c.minute = lt.tm_min;
  c.second = lt.tm_sec;
  c.millisecond = static_cast<int32_t>(ms);
  return c;
}

// Counts from the day of the month and leaves the month out, so day 2 at 01:00 gives 176400.
// calendar_elapsed makes up for this by adding month lengths.
double calendar_secstart(const CalTime& t) {
  return 86400.0 * t.day + 3600.0 * t.hour + 60.0 * t.minute + t.second + 0.001 * t.millisecond;
}

double calendar_elapsed(int32_t imonthstart, double secstart, const CalTime& now) {
  int32_t month = now.month;
  // A smaller month number means a year end was passed. From 30 December to 3 January, month
  // becomes 13, the loop adds December's 31 days, and d = 34 lies 4 days after 30.
  if (month < imonthstart) month += 12;
  int32_t d = now.day;
  for (int32_t k = imonthstart; k <= month - 1; ++k) {
    // December gives 0 here and takes the 31-day branch; 14 gives 2, February of the next year.
    int32_t m = k % 12;
    if (m == 4 || m == 6 || m == 9 || m == 11)
      d += 30;
    else if (m == 2)
      d += 28;
    else
      d += 31;
  }
  double t = 3600.0 * now.hour;
  t -= secstart;
  t += 60.0 * now.minute;
  t += now.second;
  t += 0.001 * now.millisecond;
  t += 86400.0 * d;
  return t;
}

void getdat(int32_t& day, int32_t& month, int32_t& year) {
  CalTime c = read_calendar();
  day = c.day;
  month = c.month;
  year = c.year;
  if (ifirst) {
    clockstart.iyearstart = c.year;
    clockstart.imonthstart = c.month;
    clockstart.idaystart = c.day;
    clockstart.ihourstart = c.hour;
    clockstart.iminstart = c.minute;
    clockstart.isecstart = c.second;
    clockstart.secstart = calendar_secstart(c);
    // Taken with the calendar start so that getused counts from the same moment. It is a real
    // reading even when clock_fix has fixed the calendar.
    clockstart.monostart_ns = mono_ns();
    ifirst = false;
  }
}

void getused(double& t) {
  if (fixed) {
    t = fixed_used;
    return;
  }
  // Zero means getdat has not run yet, so the time is counted from static initialisation instead.
  int64_t start = clockstart.monostart_ns != 0 ? clockstart.monostart_ns : process_start_ns;
  t = 1e-9 * static_cast<double>(mono_ns() - start);
}

void getime(int32_t& hour, int32_t& minute, int32_t& second, double& hours) {
  CalTime c = read_calendar();
  hour = c.hour;
  minute = c.minute;
  second = c.second;
  // 6:30:36 gives 6 + 0.5 + 0.01 = 6.51.
  hours = hour + minute / 60.0 + second / 3600.0;
}

void statfile(std::string_view, int32_t& istat) { istat = 0; }

// The two fixed values are independent: used is reported as given, not worked out from t.
void clock_fix(bool on, const CalTime& t, double used) {
  fixed = on;
  fixed_time = t;
  fixed_used = used;
}
