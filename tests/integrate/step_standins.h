// Call counters of the stand-ins in step_standins.cpp.
#pragma once
#include <atomic>
#include <cstdint>

namespace steptest {
extern std::atomic<int64_t> removal_calls;  // removal tests (from the parallel pass)
extern int64_t killed_record_calls;         // writes of the killed-particle records
extern int64_t secmes_calls;                // polls of the "secret" file
}  // namespace steptest
