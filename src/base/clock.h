// Wall clock, date and command line.
//
// getdat's first call records the start of the run; getused measures the
// wall time since then on the monotonic clock, so that it never steps back
// (leap days, daylight-saving changes, clock adjustments).  The calendar
// clock serves the printed dates and times only.
#pragma once
#include <cstdint>
#include <string_view>

#include "commons/ftext.h"

// One reading of the calendar clock (local time).
struct CalTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Keeps the command-line words for getcom (called once from main).
void set_command_line(int argc, char** argv);

// The two command-line words, cut or blank-padded to 11 characters, echoed
// on standard output after "Job: ".  A run-parameter file name longer than
// 11 characters is refused rather than cut.
void getcom(FText<11>& command, FText<11>& optfile);
// Today's date; the first call of the process records the start of the run.
void getdat(int32_t& day, int32_t& month, int32_t& year);
// Wall-clock seconds since the first getdat call.  Thread-safe, no output.
void getused(double& t);
// Time of day; hours = hour + minute/60 + second/3600.
void getime(int32_t& hour, int32_t& minute, int32_t& second, double& hours);
// File-status query kept for the callers that ask it: always 0.
void statfile(std::string_view name, int32_t& istat);

// The calendar reading of this moment.
CalTime read_calendar();

// Elapsed seconds between a start (its month and secstart = 86400 day +
// 3600 hour + 60 min + s + 0.001 ms) and a later calendar reading, counting
// month lengths without leap years and one year end.  This is the calendar
// elapsed time that earlier versions used for getused; it serves for
// comparisons with their timings.
double calendar_elapsed(int32_t imonthstart, double secstart, const CalTime& now);
// secstart of a calendar reading.
double calendar_secstart(const CalTime& t);

// For tests: fix the calendar reading and the elapsed time that the clock
// entries report (on = false restores the real clocks).
void clock_fix(bool on, const CalTime& t = {}, double used = 0.0);
