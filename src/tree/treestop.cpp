/*
 * Both routines share one named lock, so threads report one at a time.
 */
#include "tree/treestop.h"

#include "base/error.h"

void tree_report(int unit, std::initializer_list<fio::FItem> items) {
#pragma omp critical(tree_failure_report)
  {
    fio::write_free(unit, items);
    fio::flush(unit);
  }
}

void tree_stop(int unit, std::initializer_list<fio::FItem> items) {
#pragma omp critical(tree_failure_report)
  {
    fio::write_free(unit, items);
    fio::flush_all();
    // Aborting inside the lock keeps other failing threads waiting rather than reporting.
    abort_job(1);
  }
  abort_job(1);
}
