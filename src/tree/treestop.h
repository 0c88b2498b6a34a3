// Failure stops of the tree routines: a list-directed report on the print
// unit (or standard output), then the end of the whole job with a non-zero
// status.  Safe from worker threads: the report is written under a lock and
// the job is aborted without running the end of run.
#pragma once
#include <chrono>
#include <initializer_list>

#include "io/fio.h"

[[noreturn]] void tree_stop(int unit, std::initializer_list<fio::FItem> items);
// Writes one report line without stopping (under the same lock).
void tree_report(int unit, std::initializer_list<fio::FItem> items);

// Wall-clock seconds from a monotonic clock, for the tree timers (only
// differences of two readings are used).
inline double tree_clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
