// Start-up of every process and the dispatch of its one command.
#pragma once
#include <cstdint>

// Start-up, in order: MPI (funneled thread level), the process-count check,
// the default thread count,
// index block lengths, version text, debug switch, locks, unit numbers and
// command line (mainop), the print unit of non-root processes, constants and
// code units, the start of the clock, the random-generator state.
void startup(int argc, char** argv);
// Runs the command named by the first command-line word; never returns.
[[noreturn]] void dispatch();

// Unit numbers, then the command line, then the print unit of the command.
void mainop();
// The unit numbers of logun, binfile and ptdump.
void lunit();
// More processes than the exchange arrays hold stop the start-up.
void check_numproc(int32_t numproc);
// OpenMP threads of a process when the user sets none (OMP_NUM_THREADS): the
// cores of its node shared out among the processes on that node, never more
// than the processors the process may run on (own_cores, fewer when the
// launcher binds it), at least one.
int32_t default_thread_count(int32_t node_cores, int32_t node_procs, int32_t own_cores);
// Processes of this job on this process's node (MPI's shared-memory split);
// every process must call it.
int32_t processes_on_node();
// Sets the thread count of the parallel loops by default_thread_count unless
// OMP_NUM_THREADS is set; every process must call it.
void set_thread_count();
// Creates the particle locks and the tree lock (once per process).
void init_locks();

// The routine a command word selects (0: none), by the compared characters:
// 1 initial, 2 evolution, 3 reduce, 4 extract, 5 planet, 6 makedust, 7 makeplot.
int command_index();
