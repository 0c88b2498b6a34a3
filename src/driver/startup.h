// Start-up of every process and the dispatch of its one command.
#pragma once
#include <cstdint>

// Start-up, in order: MPI (funneled thread level), the process-count check,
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
// Creates the particle locks and the tree lock (once per process).
void init_locks();

// The routine a command word selects (0: none), by the compared characters:
// 1 initial, 2 evolution, 3 reduce, 4 extract, 5 planet, 6 makedust, 7 makeplot.
int command_index();
