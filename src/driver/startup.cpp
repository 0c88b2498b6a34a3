// Program start and command dispatch.
#include "driver/startup.h"

#include <mpi.h>
#include <omp.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/debug.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/infor.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/ptdump.h"
#include "commons/savernd.h"
#include "base/clock.h"
#include "driver/commands.h"
#include "driver/endrun.h"
#include "base/constants.h"
#include "base/error.h"
#include "io/fio.h"

// Plain assignments with no reading of earlier values, so calling it again resets every unit. The
// print unit 9 set here is provisional: mainop and then startup may replace it, which is why this
// must run before both.
void lunit() {
  logun.iuin = 5;
  logun.iuprint = 9;
  logun.iuoptions = 19;
  logun.iudump1 = 11;
  logun.iudump2 = 12;
  logun.iudump3 = 13;
  logun.maxreclen = 25025000;
  logun.iudrag = 31;
  binfile.iuaccfile = 15;
  binfile.iukfile = 16;
  binfile.iurfile = 17;
  binfile.iunotify = 18;
  ptdump.iuptmass = 14;
}

// Order matters: lunit would overwrite a print unit chosen earlier, and the choice below needs the
// command that getcom fills in. Only an evolution run keeps unit 9; other commands print on unit
// 6, the standard output.
void mainop() {
  lunit();
  getcom(actio.command, actio.optfile);
  if (!actio.command.starts("evolution")) logun.iuprint = 6;
}

// The limit itself is allowed: a count equal to nummaxproc passes.
void check_numproc(int32_t numproc) {
  if (numproc > nummaxproc) fail("ERROR - numproc.GT.nummaxproc");
}

// The static flag makes repeat calls harmless, since OpenMP does not allow initialising a lock
// that is already initialised. The flag is unguarded, so call this outside parallel regions.
void init_locks() {
  static bool done = false;
  if (done) return;
  for (int32_t i = 0; i < nlockpart; ++i) omp_init_lock(&locks.lockpart[i]);
  omp_init_lock(&locks.locktree);
  done = true;
}

// With 64 cores, 4 processes and 64 own cores the result is 16; with 8 own cores it is 8. On 4
// cores with 8 processes the integer division gives 0, which is raised to 1. A process count of
// zero skips the division.
int32_t default_thread_count(int32_t node_cores, int32_t node_procs, int32_t own_cores) {
  const int32_t share = node_procs > 0 ? node_cores / node_procs : node_cores;
  return std::max<int32_t>(1, std::min(share, own_cores));
}

int32_t processes_on_node() {
  MPI_Comm node = MPI_COMM_NULL;
  // Stays 1 when the split fails, so the caller then counts this process alone.
  int n = 1;
  if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node) == MPI_SUCCESS &&
      node != MPI_COMM_NULL) {
    MPI_Comm_size(node, &n);
    MPI_Comm_free(&node);
  }
  return n;
}

void set_thread_count() {
  const char* user = std::getenv("OMP_NUM_THREADS");
  // Every process takes part in the split, so that none waits for another.
  const int32_t procs = processes_on_node();
  // An empty OMP_NUM_THREADS counts as unset.
  if (user && *user) return;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell, and one core is then assumed.
  const int32_t cores = online > 0 ? static_cast<int32_t>(online) : 1;
  omp_set_num_threads(default_thread_count(cores, procs, omp_get_num_procs()));
}

void startup(int argc, char** argv) {
  // The failure path and the set-up commands end the run through this hook.
  set_run_end(&endrun);
  mpidebug.idebugflag = 0;

  int provided = 0;
  // Funneled means that only the main thread may make MPI calls, so parallel loops must leave them
  // to it.
  mpi.ierr = MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  mpi.ierr = MPI_Comm_rank(MPI_COMM_WORLD, &mpi.iproc);
  mpi.ierr = MPI_Comm_size(MPI_COMM_WORLD, &mpi.numproc);
  // A read error of the I/O layer ends the whole job.
  fio::set_fatal_handler([](const std::string&) { abort_job(2); });

  check_numproc(mpi.numproc);
  set_thread_count();

  for (int32_t i = 1; i <= idim; ++i) mpiblk.iblocklen(i) = 1;
  infor.versiontext = "VELDRO-MPI-1.0-ZQV-XJQ-16-05-06";
  debug.debugname = "off";
  debug.debugmode = "off";
  init_locks();
  // The run-time schedule of the parallel loops: dynamic in chunks of 64
  // unless the user chose one through OMP_SCHEDULE.
  if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 64);
  inactive.nlistinactive = 0;

  // Comes after MPI_Init_thread, which may alter argc and argv, and before mainop reads the
  // command.
  set_command_line(argc, argv);
  mainop();
  // Must follow mainop, which sets the print unit on every process. Process 3, for example, prints
  // on unit 43, so no two processes share a number.
  if (mpi.iproc != 0) logun.iuprint = 40 + mpi.iproc;

  constan();
  unit();

  int32_t day = 0, month = 0, year = 0;
  getdat(day, month, year);

  savernd.iyr = 0;
  for (int i = 1; i <= 32; ++i) savernd.iv(i) = 0;
}

// Tests run in order and the first match wins; dispatch relies on the same numbers.
int command_index() {
  const auto& c = actio.command;
  if (c.matches("initial", 7)) return 1;
  if (c.matches("evolution", 9)) return 2;
  if (c.matches("reduce", 6)) return 3;
  if (c.matches("extract", 7)) return 4;
  if (c.matches("planet", 7)) return 5;  // "planet" followed by a blank
  if (c.matches("makedust", 8)) return 6;
  if (c.matches("makeplot", 8)) return 7;
  return 0;
}

void dispatch() {
  switch (command_index()) {
    case 1: newrun(); break;
    case 2: evol(); break;
    case 3: reduce(); break;
    case 4: extract(); break;
    case 5: newplanet(); break;
    case 6: makedust(); break;
    case 7: makeplot(); break;
    default: fio::write_free(6, {" Unknown command"}); break;
  }
  // Reached by an unknown command too, and by each routine that returns; quit must not return,
  // because dispatch is declared noreturn.
  quit(0);
}
