// Failure reports and the ends of a process.
//
// Every failure ends the whole job with a non-zero status: the failing
// process prints its report, flushes its units and aborts the MPI job, so
// that no other process waits for it in a collective.  The normal end
// (quit) finalises MPI and exits with 0.  A failure found by a worker thread
// of a parallel loop prints under the failure lock and ends the process from
// that thread without calling MPI (the launcher then ends the other
// processes); only the master thread calls MPI.
#include "base/error.h"

#include <mpi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "commons/active.h"
#include "commons/ftext.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/ptmass.h"
#include "base/errtable.h"
#include "base/mpiutil.h"

namespace {

// The thread that ran the static initialisers is the process's main thread:
// the one thread that may call MPI.
const std::thread::id main_thread = std::this_thread::get_id();

bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

// Serialises the failure reports of several threads; a thread that finds the
// process already ending waits here until the process is gone.
std::recursive_mutex& failure_lock() {
  static std::recursive_mutex m;
  return m;
}

// The end-of-job hook (empty: end the process).
EndHandler& end_handler() {
  static EndHandler h;
  return h;
}

void call_end_handler(int status) {
  if (end_handler() && on_main_thread()) end_handler()(status);
}

bool key(std::string_view word7, std::string_view k) { return word7.substr(0, k.size()) == k; }

std::string I(int64_t v, int w) { return fio::fmtI(v, w); }

void print_line(const std::string& s) { fio::write_line(logun.iuprint, s); }

std::string free_line(std::string_view line, std::initializer_list<fio::FItem> values) {
  std::vector<fio::FItem> items;
  items.emplace_back(line);
  for (const auto& v : values) items.push_back(v);
  return fio::free_text(items);
}

}  // namespace

std::string routine_word(std::string_view where) { return FText<7>(where).full(); }

ErrReport error_report(std::string_view where, int32_t code, std::optional<int32_t> count) {
  ErrReport r;
  const std::string w = routine_word(where);
  r.lines.push_back(" ERROR DETECTED IN ROUTINE : " + w);
  auto add = [&](std::string s) { r.lines.push_back(std::move(s)); };
  using A = ErrAction;
  const std::string_view wv(w);

  if (key(wv, "place")) {
    add(" EOF on disk, check record number !");
    r.action = A::Stop;
  } else if (key(wv, "wdump")) {
    add(" error number : " + I(code, 4));
    r.action = A::Stop;
  } else if (key(wv, "integ") && code >= 1 && code <= 5) {
    switch (code) {
      case 1: add(" time step is smaller than 1e-10, check data!"); r.action = A::Stop; break;
      case 2: add(" number of rejections greater than 10, check data"); r.action = A::Stop; break;
      case 3: add(" integration is not converging, nothing can help!"); r.action = A::Stop; break;
      case 4:
        add(std::string(" tolerance was increased temporarily, too many ") + "rejections were counted");
        r.action = A::Return;
        break;
      default:
        add(std::string(" tolerance was increased temporarily, integration") + " was no longer converging");
        r.action = A::Return;
        break;
    }
  } else if (key(wv, "trans")) {
    add(" not so many dumps on input file !");
    r.action = A::Stop;
  } else if (key(wv, "addump") && (code == 1 || code == 2)) {
    add(code == 1 ? " EOF on disk, check record number !" : " smoothing length of both object not equal !");
    r.action = A::Stop;
  } else if (key(wv, "mtree")) {
    add(" maximum number of nodes overflow !" + I(code, 2));
    r.action = A::Stop;
  } else if (key(wv, "naybor")) {
    if (code == 1) add(" hash table too short !");
    if (code == 2) add(" map tables too short !");
    r.action = A::Stop;
  } else if (key(wv, "indexx")) {
    add(" nstack must be made larger !");
    r.action = A::Stop;
  } else if (key(wv, "prout")) {
    add(" error in writing dump on output file !");
    r.action = A::EndRun;
  } else if (key(wv, "chekopt")) {
    add(" incompatible options defined in input !");
    switch (code) {
      case 2: add(std::string(" general damping incompatible with total") + " energy conservation"); break;
      case 3: add(std::string(" isothermal eos cannot have shock or work") + " contributions"); break;
      case 4: add(std::string(" adiabatic eos must have shock and work") + " contributions"); break;
      case 5: add(std::string(" polytropic eos cannot have shock or work") + " contributions"); break;
      case 6:
        add(std::string(" iptintree = 2 cannot be used with point masses") + " without self-gravity");
        break;
      case 7:
        add(" using real resistivity from function (iresist=2)");
        add(std::string(" but multiplying factor etamhd is <= 0,") + " usually should be 1.0");
        add(" (to use etamhd = 0.0, select iresist=1) ");
        break;
      default: break;
    }
    r.action = A::Stop;
  } else if (key(wv, "density")) {
    add(" dimension for neighbor list too short, iover=" + I(code, 8));
    r.action = A::EndRun;
  } else if (key(wv, "ghostp") || key(wv, "ghost11") || key(wv, "ghos100") ||
             (key(wv, "rdump") && code == 3)) {
    add(" number of particles+ghosts exceeds dimensions!");
    add(" dimensions needed at least :" + I(code, 8));
    r.action = A::EndRun;
  } else if (key(wv, "treef") && code == 1) {
    add(" Called treef non-existant particle!!");
    r.action = A::EndRun;
  } else if (key(wv, "treef") && code == 2) {
    add(" Called treef for point mass!!");
    r.action = A::EndRun;
  } else if (key(wv, "treef") || (key(wv, "insul") && code == 1)) {
    add(" number of neighbours exceeds dimensions");
    r.action = A::EndRun;
  } else if ((key(wv, "accrete") && code == 2) || key(wv, "gforspt")) {
    add(" number of point mass neighbours exceeds dimensions");
    r.action = A::EndRun;
  } else if ((key(wv, "rdump") && code == 4) || key(wv, "mesop")) {
    add(" Attempt to increase synchron time beyond range " + I(code, 2));
    r.action = code > 1 ? A::EndRun : A::Return;
  } else if (key(wv, "rdump")) {
    add(" incompatible units between code and binary file");
    if (code == 1) add(fio::free_text({"   Units: udist"}));
    if (code == 2) add(fio::free_text({"   Units: umass"}));
    r.action = A::Stop;
  } else if (key(wv, "step") && code >= 1 && code <= 3) {
    if (code == 1)
      add(" insufficient gas particles remaining " + I(count ? *count : active.nactive - ptmass.nptmass, 4));
    if (code == 2) add(" Infinite loop to set h for reassigned particle");
    if (code == 3) add(" Total number of particles > idim");
    r.action = A::EndRun;
  } else if (key(wv, "accrete") && (code == 1 || code == 3)) {
    add(code == 1 ? " accretion error" : " Number of point masses exceeds dimensions");
    r.action = A::EndRun;
  } else if (key(wv, "eospg")) {
    add(" equation of state not defined");
    r.action = A::EndRun;
  } else if (key(wv, "header")) {
    add(code == 1 ? "Outer Accretion radius not defined" : "Inner Accretion radius not defined");
    r.action = A::EndRun;
  } else if (key(wv, "preset") && code == 2) {
    add(" Point Masses without initialptm set");
    r.action = A::EndRun;
  } else if (key(wv, "derivi") && code == 1) {
    add(" GRAPE flag igrape not defined");
    r.action = A::Stop;
  } else if (key(wv, "insul") && code == 2) {
    add(std::string(" Code compiled with insulate_TREE rather") + " than insulate_GRAPE");
    r.action = A::Stop;
  } else if (key(wv, "insul") && code == 3) {
    add(std::string(" Code compiled with insulate_GRAPE rather") + " than insulate_TREE");
    r.action = A::Stop;
  } else {
    add(" ERROR: Unknown error.");
    r.action = A::Stop;
    r.known = false;
  }
  return r;
}

namespace {

// Prints the report and takes its action.
void error_with(const ErrReport& r) {
  std::lock_guard<std::recursive_mutex> g(failure_lock());
  for (const auto& s : r.lines) print_line(s);
  if (r.action == ErrAction::Return) return;
  fio::flush_all();
  // The end of the run is taken on the master thread only; a worker
  // thread ends the process directly.
  if (r.action == ErrAction::EndRun && on_main_thread()) end_run(1);
  abort_job(1);
}

}  // namespace

void error(std::string_view where, int32_t code) { error_with(error_report(where, code)); }

void error(std::string_view where, int32_t code, int32_t count) {
  error_with(error_report(where, code, count));
}

static RunEnd& run_end_hook() {
  static RunEnd h = nullptr;
  return h;
}

RunEnd set_run_end(RunEnd h) {
  std::swap(run_end_hook(), h);
  return h;
}

[[noreturn]] void end_run(int status) {
  if (RunEnd h = run_end_hook()) h(status);
  if (status == 0) quit(0);
  abort_job(status);
}

EndHandler set_end_handler(EndHandler h) {
  std::swap(end_handler(), h);
  return h;
}

[[noreturn]] void quit(int32_t) {
  fio::flush_all();
  std::fflush(stdout);
  call_end_handler(0);
  if (!on_main_thread()) std::_Exit(0);
  if (mpiu::running()) {
    mpi.ierr = MPI_Finalize();
  }
  std::exit(0);
}

[[noreturn]] void abort_job(int status) {
  if (status == 0) status = 1;
  std::lock_guard<std::recursive_mutex> g(failure_lock());
  fio::flush_all();
  std::fflush(stdout);
  std::fflush(stderr);
  call_end_handler(status);
  if (on_main_thread() && mpiu::running()) {
    // The launcher forwards a process's output from a pipe and may end the
    // job on the abort before it has read the last lines, which are the
    // message that says why: give it a moment to read them first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MPI_Abort(MPI_COMM_WORLD, status);
  }
  std::_Exit(status);
}

void report(std::string_view line, std::initializer_list<fio::FItem> values, bool to_print) {
  std::string text = free_line(line, values);
  std::lock_guard<std::recursive_mutex> g(failure_lock());
  fio::write_line(6, text);
  if (to_print && mpi.iproc == 0 && logun.iuprint != 6 && logun.iuprint != 0)
    fio::write_line(logun.iuprint, text);
}

[[noreturn]] void fail(std::string_view line, std::initializer_list<fio::FItem> values, bool to_print) {
  std::lock_guard<std::recursive_mutex> g(failure_lock());
  report(line, values, to_print);
  abort_job(1);
}

int64_t checked_index(double x, int64_t lo, int64_t hi, std::string_view what) {
  if (std::isnan(x) || x < static_cast<double>(lo) || x > static_cast<double>(hi)) {
    std::string cond(what);
    if (cond.rfind("ERROR", 0) != 0) cond = "ERROR - " + cond;
    fail(cond, {x});
  }
  return static_cast<int64_t>(x);
}
