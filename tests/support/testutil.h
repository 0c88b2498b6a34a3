// Shared helpers of the tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testutil {

void init(int argc, char** argv);

// A fresh temporary directory, made the working directory for the lifetime
// of the object; the old working directory comes back afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

struct ChildResult {
  int status = -1;   // exit status, or 128 + signal
  std::string out;   // standard output and standard error together
};

// Runs fn in a forked child process (output captured); for failure paths
// that end the process.
template <class F>
ChildResult run_child(F fn);
ChildResult run_child_impl(void (*fn)(void*), void* arg);

// Success when the child ended with a non-zero status and its output holds
// text; otherwise a failure that shows the status and the output.
::testing::AssertionResult failed_with(const ChildResult& r, const std::string& text);

// Runs a command line in a shell and captures its output and status.
ChildResult run_command(const std::string& cmd);

std::string read_file(const std::string& name);
void write_file(const std::string& name, const std::string& text);
std::vector<std::string> read_lines(const std::string& name);

// The start-up state of a single process as the program sets it: the unit
// numbers of start-up, the physical constants and (with code_units) the code
// units, process 0 of 1, print on unit 6.  Tests start from it and then set
// the blocks they use.
void start_process(bool code_units = true);

template <class F>
ChildResult run_child(F fn) {
  return run_child_impl([](void* p) { (*static_cast<F*>(p))(); }, &fn);
}

}  // namespace testutil
