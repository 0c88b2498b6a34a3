/*
 * Gives the tests their scratch directories, child processes, file helpers and start-up state.
 * Code that is expected to end the process runs in a fork (run_child_impl) or in a shell
 * (run_command). Both ways gather standard output and standard error into one string and turn the
 * wait status into one number, which failed_with then judges together with the text.
 */
#include "support/testutil.h"

#include <sys/wait.h>
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commons/logun.h"
#include "commons/mpi.h"
#include "base/constants.h"
#include "base/error.h"
#include "driver/endrun.h"
#include "driver/startup.h"
#include "io/fio.h"

namespace testutil {

// The failure path and the set-up commands end the run as in the program.
void init(int, char**) { set_run_end(&endrun); }

TempDir::TempDir() {
  old_ = std::filesystem::current_path().string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarku-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  path_ = buf.data();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  fio::close_all();  // no unit may keep pointing into the removed directory
  // The old directory is entered before the removal, so the process does not stand in a directory
  // that is gone. The error_code forms keep a failure from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(path_, ec);
}

ChildResult run_child_impl(void (*fn)(void*), void* arg) {
  ChildResult r;
  // Text still buffered here would be copied into the child by the fork and appear a second time
  // in the captured output.
  std::fflush(stdout);
  std::fflush(stderr);
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    // The OpenMP run-time of the parent does not survive a fork: a child
    // that forked from a process with a thread team must not start another.
    omp_set_num_threads(1);
    fn(arg);
    fio::flush_all();
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the parent, and the
    // stdio flush with them, hence the explicit flushes above.
    _exit(0);
  }
  // While the parent holds a write end open, read never reports the end of the output.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by signal 6 gives 128 + 6 = 134.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

ChildResult run_command(const std::string& cmd) {
  ChildResult r;
  std::string full = cmd + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// A missing file gives an empty string, just as an empty one does.
std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream f(name);
  std::vector<std::string> v;
  std::string l;
  while (std::getline(f, l)) v.push_back(l);
  return v;
}

::testing::AssertionResult failed_with(const ChildResult& r, const std::string& text) {
  if (r.status != 0 && r.out.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit status " << r.status << ", expected non-zero and \"" << text
                                       << "\" in the output:\n" << r.out;
}

void start_process(bool code_units) {
  lunit();
  constan();
  if (code_units) unit();
  mpi.iproc = 0;
  mpi.numproc = 1;
  logun.iuprint = 6;
}

}  // namespace testutil
