// The integer clock and the time bins of one synchronisation interval.
//
// The interval runs on a clock from 0 to imax = 2^29 units; a particle's
// step is a power of two 2^b of clock units and puts it in bin b (1..30).
// Each bin has a pending half step (it1bin) and full step (it2bin); a
// particle may only join a bin whose schedule matches its own it1 and it2.
// Clock sums are formed in 64 bits: the empty event at imaxstep = 2^30 would
// overflow 32 bits when a bin is restarted there.
#pragma once
#include <cstdint>

// Where a binning happens; it selects the number that ends the failure texts.
enum class BinPlace {
  first,      // first call of the integrator: no number
  fullstep,   // after a full-step event: "4" (bin and list), "2" (bin times)
  interval,   // end of the interval: "5", bin times without values
  injection,  // after particle injection: "5", bin times with values
};

// Bin of a step of s clock units: int(log10(s)/0.30103 + 0.5), so every
// 2^k maps to bin k.  A step below one unit gives 0.
int32_t bin_of_step(int64_t s);

// Initial bin of a new run: int(log10(dtmax/dtinit)/0.30103) + 1.  A ratio
// that is not a number gives a value outside 0..29 (-1 or 31).
int32_t initial_bin(double dtmax, double dtinit);

// Initial steps of a new run (first call of the integrator at time 0): every
// live particle gets imax/2^b0, and so do the three step extremes of block
// init.  A bin outside 0..28 (b0 = 29 would be a step of one clock unit)
// prints "Error with initial timesteps" and the values and ends the job.
void initial_steps(double dtmax);

// Restarts every bin: empty lists, it1bin(b) = 2^(b-1), it2bin(b) = 2^b.
void fresh_bin_times();

// Fresh schedule: fresh_bin_times, then every live particle of slots
// 1..npart in slot order starts its step at clock 0 and is binned.
void fresh_schedule(BinPlace place);

// Bins particle i after its it1, it2 and isteps are set: appends it to the
// list of the bin of isteps(i) and checks its times against the bin's.
// itime, the event time, is printed by the failure texts that show values.
void bin_particle(int32_t i, BinPlace place, int64_t itime = 0);

// Moves the schedule of every bin on at a full-step event at clock t: a bin
// due now is emptied and restarted at t, a passed bin must be empty and is
// restarted too, a later bin is left.
void advance_bin_schedule(int64_t t);

// The bin table of the failure reports: for each bin its step, its times,
// its list length and the number of live particles whose step falls in it;
// on standard output and on the print unit.
void write_bin_table();

// ---------------------------------------------------------------- checker
// The bookkeeping checker: after every event of the interval integrator it
// verifies the invariants of the clock and the bins on this process, and at
// the end of the interval that every bin is fresh.  A violation ends the job
// with a line that names it.  On in debug builds; the tests switch it on.
struct BinChecker {
  bool on;
  int64_t last_event;  // clock time of the previous event of the interval
  int64_t events;      // events checked in the current interval
};
BinChecker& bin_checker();

// Start of an interval (every bin fresh, every live particle at clock 0).
void check_bins_start();
// After an event at clock itime; full tells a full-step event.
void check_bins_event(int64_t itime, bool full);
// End of the interval: the last event was at imax (or, with no particle in
// any bin of any process, the empty event at imaxstep); the bins are fresh.
void check_bins_end(int64_t itime);
