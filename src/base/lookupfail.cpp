/*
 * Writes the report to unit 6 and flushes it before abort_job, still holding the lock, so reports
 * from two threads cannot mix.
 */
#include "base/lookupfail.h"

#include <mutex>

#include "base/error.h"

void lookup_fail(const std::vector<std::vector<fio::FItem>>& lines) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& l : lines) fio::write_free(6, l);
  fio::flush(6);
  abort_job(1);
}
