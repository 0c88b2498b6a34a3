// Failure stops of the tree routines: a list-directed report on the print
// unit (or standard output), then the end of the whole job with a non-zero
// status.  Safe from worker threads: the report is written under a lock and
// the job is aborted without running the end of run.
#pragma once
#include <initializer_list>

#include "base/clock.h"
#include "io/fio.h"

[[noreturn]] void tree_stop(int unit, std::initializer_list<fio::FItem> items);
// Writes one report line without stopping (under the same lock).
void tree_report(int unit, std::initializer_list<fio::FItem> items);

// Wall-clock seconds since the start of the run, for the tree timers.
inline double tree_clock() {
  double t;
  getused(t);
  return t;
}
