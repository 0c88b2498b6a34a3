// The steps of the evolution driver and of its interval, one routine each, so
// that the stop tests, the bookkeeping and the printed statistics can be run
// on a prepared state without running a simulation.  evol (driver/commands.h)
// and integs (driver/evol.h) put them together.
#pragma once
#include <array>
#include <cstdint>

#include "commons/ftext.h"

namespace evolsteps {

// ------------------------------------------------------------ the run
// The bookkeeping of a run after its start dump was read: the random seed at
// time 0, the live-particle count and the reference density, the per-slot
// marks, the stored masses and momenta of the point masses, and the tables of
// the cooling option.
void start_bookkeeping();

// The counters that every run starts from (after the run header).
void reset_counters();

// The per-interval block after integs: counts the interval, runs the stop
// tests, agrees on the stop over all processes, runs the dump counter and the
// output cycle, and ends the run when a stop is due.
void save();

// The part of save before the output cycle: returns the stop flag agreed
// over all processes.  Collective.
int32_t save_decide();

// The three stop tests of one process: the wall time left (tused seconds
// used of 60 * tmax) is less than one more interval of tinterval seconds
// plus one second; the time is beyond the stop time; more particles than
// nstop accreted at the dead-particle boundary (ibound 8).  Returns 1 to stop.
int32_t stop_tests(double tinterval, double tused, double tmax, double gt, double tstop, int32_t ibound,
                   int64_t naccrete, int64_t nstop);

// The dump counter: a dump falls due when nstep - icountstep <= 0; at the
// dead-particle boundary, with more than nstop - nfastdump accreted, from
// then on every interval.
void dump_counter(int64_t naccrete);

// Accreted particles of the whole run (sum over processes at the
// dead-particle boundary; this process's count otherwise).  Collective when
// ibound is 8.
int64_t naccrete_run();

// ------------------------------------------------------------ the interval
// The thirteen neighbour statistics at their start values.
void reset_outneigh();

// The root's lines of neighbour and smoothing-length statistics.
void print_neighbour_statistics();

// Time-step histogram of this process: per bin (1..30) the total, the gas and
// the other particles; the updated-flag report of each slot on the way.
struct Histogram {
  std::array<int32_t, 30> total{}, gas{}, other{};
};
Histogram scan_steps();
// The histogram bin (1..30) of a step of isteps clock units.
int32_t histogram_bin(int32_t isteps, double dtmax, int32_t imax);
// Sums the totals onto the root and prints the histogram (root: totals and
// its own gas and other counts; others: their own totals on unit 40 + rank).
void print_histogram(Histogram h);

// The timer table of this process (ghosts: the count printed in its first
// line) and the clearing of the accumulators.
void print_timers(double steptime, int32_t ghosts);
void clear_timers();

}  // namespace evolsteps
