// Support of the fuzz targets: a failure path that returns to the target,
// scratch files for the readers that take file names, and the reset of the
// shared blocks between inputs.
//
// A target is a file tests/fuzz/fuzz_<name>.cpp that defines
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// (and, if it needs one, LLVMFuzzerInitialize).  The fuzzing build links it
// with libFuzzer; the ordinary build links it with replay_main.cpp, which
// runs it over the files of its corpus.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fuzz {

// Runs body.  Every end of the job reached inside it (fail, error with a
// stopping code, quit, abort_job, endrun, fio::fatal) returns here instead
// of ending the process: the report is still written to the units as usual.
// Returns true when body finished without reaching an end.  Afterwards the
// units opened by name are closed (a failed read leaves no half-read unit).
bool guarded(const std::function<void()>& body);

// The message of the last end reached inside guarded ("" when none, or for an
// end that carries no message, such as error's table report).
const std::string& last_message();

// MPI on one process for the targets whose readers call it (from
// LLVMFuzzerInitialize): initialised once, and every collective called once
// so that the library's one-time set-up is not taken for a leak of an input.
void init_mpi();

// Writes data to name in the scratch directory of this process (made once
// under the temporary directory and made the working directory, so that the
// readers that take plain names find their files there) and returns the
// path.  The working directory changes on the first call: give libFuzzer
// and the replay absolute paths of corpus directories.
std::string scratch_file(std::string_view name, const uint8_t* data, size_t size);

// The scratch directory (made on first use and made the working directory).
const std::string& scratch_dir();

// Closes the given units, or with no list every unit opened by name.
void close_units(std::initializer_list<int> units = {});

// Re-initialises the shared blocks that the readers of the targets touch:
// the start-up unit numbers, constants and code units of one process (rank
// 0 of 1, print on unit 6), the run options and the particle state of the
// first slots.
void reset_state();

// The number of particle slots that reset_state clears (inputs that claim
// more particles are refused by the readers' own dimension checks or write
// into slots that the next reset does not clear, which is harmless).
inline constexpr int32_t cleared_slots = 1024;

}  // namespace fuzz
