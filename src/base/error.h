// Failure reports and the ends of a process.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/fio.h"

// Normal end: finalise MPI and stop with exit status 0.
[[noreturn]] void quit(int32_t i = 0);

// The end-of-job hook.  When a handler is set, quit and abort_job call it
// with the exit status (0 for quit) after the units are flushed and before
// the process ends; a handler that throws takes the process back to its
// catcher instead (the fuzzing harness does this so that one refused input
// does not end the run of inputs).  Without a handler (the program's normal
// case) the process ends as described below.  Returns the handler replaced.
using EndHandler = std::function<void(int status)>;
EndHandler set_end_handler(EndHandler h);

// The end of the run, the one hook from the services up to the run: the
// program sets it at start-up to the run's end (end date and time used, the
// files an evolution keeps open, the notify file; see driver/endrun.h).
// end_run calls it with the status; without it, end_run ends the process
// through quit (status 0) or abort_job.  Returns the hook replaced.
using RunEnd = void (*)(int status);
RunEnd set_run_end(RunEnd h);
[[noreturn]] void end_run(int status = 0);

// Failure end: flush every unit and end the whole MPI job with a non-zero
// status (MPI_Abort when MPI is running).  Safe from a worker thread.
[[noreturn]] void abort_job(int status = 1);

// Table-driven failure report of a routine (7-character routine word and a
// code): prints the header line and the row's message on the print unit, then
// stops, ends the run through end_run, or returns for the warnings.
void error(std::string_view where, int32_t code);
// The same for a check that tested a count of its own (the gas left over all
// processes): the row prints that count.
void error(std::string_view where, int32_t code, int32_t count);

// The "ERROR - " check convention: writes " ERROR - <condition> <values>" as a
// free-format line to standard output (and, with to_print, also to the print
// unit on the root process), then ends the job with a non-zero status.
// Example: fail("ERROR - numproc.GT.nummaxproc");
[[noreturn]] void fail(std::string_view line, std::initializer_list<fio::FItem> values = {},
                       bool to_print = false);

// A report line that does not stop (" ERROR - iupdated true on full step "),
// written like fail's line.
void report(std::string_view line, std::initializer_list<fio::FItem> values = {},
            bool to_print = false);

// Checked conversion of a real to an integer index: NaN and values outside
// [lo, hi] stop through fail with the given condition text.
int64_t checked_index(double x, int64_t lo, int64_t hi, std::string_view what);
