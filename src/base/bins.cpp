/*
 * Groups live particles into bins by power-of-two step on an integer clock and keeps each bin's
 * list in agreement with the clock times of its particles. A run first gets one common step, then
 * a fresh schedule resets the bin times and lists the particles. At a full-step event the bins due
 * are emptied and moved on before particles rejoin through the binning routine, which ends the job
 * if times disagree. The state is held in the shared common blocks, and a switchable checker reads
 * it again after the events without changing it.
 */
#include "base/bins.h"

#include <cmath>
#include <limits>
#include <string>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "base/error.h"
#include "io/fio.h"

namespace {

// 0.30103 is slightly larger than log10(2): log10(2^k)/0.30103 falls just
// below k, which the rounding of the bin formula absorbs.
constexpr double log2_10 = 0.30103;

// A clock sum stored in a 32-bit bin time: a value past the 32-bit range
// (only reachable from the empty event at imaxstep) is kept at the largest
// value, later than every event.
int32_t clock32(int64_t t) {
  return t > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                  : static_cast<int32_t>(t);
}

// " 4" or " 5" ends the bin and list failures, " 2" or " 5" the bin-time ones; interval and
// injection both take the last argument.
std::string suffix(BinPlace place, const char* full, const char* other) {
  switch (place) {
    case BinPlace::first: return "";
    case BinPlace::fullstep: return full;
    default: return other;
  }
}

}  // namespace

// Rounds to the nearest power in the logarithm, not down: 8 gives 3.49999 and so bin 3, while 3
// gives 2.08 and bin 2. A step that is no power of two thus gets a bin here and is only caught
// when its times are compared.
int32_t bin_of_step(int64_t s) {
  if (s < 1) return 0;
  const double x = std::log10(static_cast<double>(s)) / log2_10 + 0.5;
  return static_cast<int32_t>(checked_index(x, 0, 64, "ERROR - ibin of a step"));
}

// A ratio of 8 gives 2.99999, hence bin 3 and a step of dtmax/8; a ratio of 10 gives 3.32, hence
// bin 4 and dtmax/16, no longer than dtinit.
int32_t initial_bin(double dtmax, double dtinit) {
  const double x = std::log10(dtmax / dtinit) / log2_10;
  // The two guards keep NaN and infinities away from the integer cast, which would be undefined
  // for them; -1 and 31 both fall outside the range that initial_steps accepts.
  if (std::isnan(x) || x < -2.0) return -1;
  if (x > 40.0) return 31;
  return static_cast<int32_t>(x) + 1;  // truncated toward zero, then one more
}

void initial_steps(double dtmax) {
  const int32_t b0 = initial_bin(dtmax, init.dtinit);
  // b0 = 29 would give a step of one clock unit, which has no bin.
  if (b0 < 0 || b0 > 28) {
    fio::write_free(logun.iuprint, {"Error with initial timesteps"});
    fio::write_free(logun.iuprint, {dtmax, init.dtinit, b0});
    fio::flush_all();
    abort_job(1);
  }
  const int32_t s = static_cast<int32_t>(timei.imax >> b0);
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) != -1) timei.isteps(i) = s;
  init.istepmin = s;
  init.istepmax = s;
  init.istepmingas = s;
}

void fresh_bin_times() {
  for (int32_t b = 1; b <= nbinmax; ++b) {
    timeextra.nlstbins(b) = 0;
    timeextra.it2bin(b) = clock32(int64_t{1} << b);
    timeextra.it1bin(b) = clock32(int64_t{1} << (b - 1));
  }
}

// The bin times must be reset first, since bin_particle compares against them. A step of 8 gets
// it1 = 4 and it2 = 8, just what bin 3 holds at clock 0.
void fresh_schedule(BinPlace place) {
  fresh_bin_times();
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    timei.it0(i) = 0;
    timei.it1(i) = timei.isteps(i) / 2;
    timeextra.it2(i) = timei.isteps(i);
    bin_particle(i, place);
  }
}

void bin_particle(int32_t i, BinPlace place, int64_t itime) {
  const int32_t b = bin_of_step(timei.isteps(i));
  if (b > nbinmax) fail("ERROR - ibin.GT.nbinmax" + suffix(place, " 4", " 5"), {}, true);
  // A step of one clock unit (or less) has no bin.
  if (b < 1) fail("ERROR - ibin.LT.1" + suffix(place, " 4", " 5"), {timei.isteps(i), i}, true);
  // The count is raised before use because the lists are 1-based: the first particle goes into
  // slot 1.
  const int32_t n = ++timeextra.nlstbins(b);
  if (place != BinPlace::first && n > idim)
    fail("ERROR - nlstbins(ibin).GT.idim" + suffix(place, " 4", " 5"), {}, true);
  timeextra.listbins(n, b) = i;
  const bool values = place == BinPlace::fullstep || place == BinPlace::injection;
  const std::string num = suffix(place, " 2", " 5");
  if (timei.it1(i) != timeextra.it1bin(b)) {
    if (place == BinPlace::first) fail("ERROR - it1bin", {}, true);
    if (values)
      fail("ERROR - it1bin" + num, {timeextra.it1bin(b), timei.it1(i), i, timei.it0(i), itime,
                                     timei.isteps(i), timeextra.it2(i)});
    fail("ERROR - it1bin" + num);
  }
  if (timeextra.it2(i) != timeextra.it2bin(b)) {
    if (place == BinPlace::first) fail("ERROR - it2bin", {}, true);
    if (values)
      fail("ERROR - it2bin" + num, {timeextra.it2bin(b), timeextra.it2(i), i, timei.it0(i), itime,
                                     timei.isteps(i), timei.it1(i)});
    fail("ERROR - it2bin" + num);
  }
}

// Must run before the particles of the event are binned again, or their new times would meet the
// old bin times. At t = 8, bin 3 restarts with 12 and 16, but bin 4, due at 16, stays; a particle
// starting a step of 16 there would end at 24 and be refused by bin_particle.
void advance_bin_schedule(int64_t t) {
  for (int32_t b = 1; b <= nbinmax; ++b) {
    const int64_t it2b = timeextra.it2bin(b);
    if (it2b > t) continue;
    if (it2b < t && timeextra.nlstbins(b) != 0) fail("ERROR - nlstbins(i).NE.0", {}, true);
    timeextra.nlstbins(b) = 0;
    timeextra.it1bin(b) = clock32(t + (int64_t{1} << (b - 1)));
    // At t = 2^30 bin 30 would be due at 2^31, one more than 32 bits hold, so clock32 stores 2^31
    // - 1.
    timeextra.it2bin(b) = clock32(t + (int64_t{1} << b));
  }
}

void write_bin_table() {
  // Kept between calls, so it has to be zeroed each time.
  static FArray1<int32_t> count{nbinmax};
  count.zero();
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    int32_t b = bin_of_step(timei.isteps(i));
    // Steps without a regular bin, such as 0 or 1, are counted in row 30 rather than indexing
    // outside the table.
    if (b < 1 || b > 29) b = 30;
    ++count(b);
  }
  for (int32_t k = 1; k <= nbinmax; ++k) {
    const std::vector<fio::FItem> line = {int64_t{1} << k, timeextra.it1bin(k), timeextra.it2bin(k),
                                          timeextra.nlstbins(k), count(k)};
    fio::write_free(6, line);
    if (logun.iuprint != 6) fio::write_free(logun.iuprint, line);
  }
}

// ---------------------------------------------------------------- checker

BinChecker& bin_checker() {
#ifdef NDEBUG
  static BinChecker c{false, 0, 0};
#else
  static BinChecker c{true, 0, 0};
#endif
  return c;
}

namespace {

// Times each live particle is listed over all bins (checker scratch).
FArray1<int8_t>& listed_count() {
  // Eight bits suffice: check_lists clears the counts first and stops as soon as one reaches 2.
  static FArray1<int8_t> n{idim};
  return n;
}

// Does not return, so the checks can use an index right after testing its range.
[[noreturn]] void bin_fault(const std::string& what, std::initializer_list<fio::FItem> values) {
  fail("ERROR - bin bookkeeping: " + what, values, true);
}

// Clearing the lowest set bit leaves zero only for a single bit: 8 & 7 = 0, but 12 & 11 = 8. The
// lower bound excludes 0, which would pass that test, and 1, which has no bin.
bool power_of_two(int64_t s) { return s >= 2 && (s & (s - 1)) == 0; }

// Every live particle listed once, in the bin of its step, with its times
// matching the bin's; dead slots may stay listed.  fresh: additionally every
// bin and particle at the start of an interval.
void check_lists(int64_t itime, bool fresh) {
  FArray1<int8_t>& seen = listed_count();
  const int32_t npart = part.npart;
  for (int32_t i = 1; i <= npart; ++i) seen(i) = 0;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    const int32_t n = timeextra.nlstbins(b);
    if (n < 0 || n > idim) bin_fault("list length", {b, n});
    if (fresh) {
      if (timeextra.it1bin(b) != clock32(int64_t{1} << (b - 1)) ||
          timeextra.it2bin(b) != clock32(int64_t{1} << b))
        bin_fault("bin not fresh at the start of the interval",
                  {b, timeextra.it1bin(b), timeextra.it2bin(b)});
    }
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t i = timeextra.listbins(k, b);
      if (i < 1 || i > npart) bin_fault("listed slot outside 1..npart", {b, k, i, npart});
      if (phase.iphase(i) == -1) continue;
      if (++seen(i) > 1) bin_fault("particle listed twice", {i, b});
      const int64_t s = timei.isteps(i);
      if (!power_of_two(s) || s != (int64_t{1} << b))
        bin_fault("step is not the bin's power of two", {i, b, s});
      const int64_t it0 = timei.it0(i), it1 = timei.it1(i), it2 = timeextra.it2(i);
      if (it2 != it0 + s || it2 != timeextra.it2bin(b))
        bin_fault("it2 differs from it0 + isteps or it2bin", {i, b, it0, s, it2, timeextra.it2bin(b)});
      const bool half_pending = it1 == it0 + s / 2 && it1 == timeextra.it1bin(b);
      // Once the half step is done, particle and bin both carry imaxstep in place of its time; one
      // marked without the other is a fault.
      const bool half_done = it1 == timei.imaxstep && timeextra.it1bin(b) == timei.imaxstep;
      if (!half_pending && !half_done)
        bin_fault("it1 differs from it1bin", {i, b, it0, it1, timeextra.it1bin(b)});
      if (it0 > itime || itime > it2) bin_fault("event outside the particle's step", {i, it0, itime, it2});
      if (fresh && (it0 != 0 || !half_pending)) bin_fault("particle not at clock 0", {i, it0, it1});
    }
  }
  // The loop over the lists finds duplicates; this one finds live particles that no list names.
  for (int32_t i = 1; i <= npart; ++i)
    if (phase.iphase(i) != -1 && seen(i) != 1) bin_fault("live particle in no bin", {i});
}

}  // namespace

void check_bins_start() {
  BinChecker& c = bin_checker();
  // Reset even when the checker is off, so switching it on later does not compare with the
  // previous interval.
  c.last_event = 0;
  c.events = 0;
  if (!c.on) return;
  check_lists(0, true);
}

void check_bins_event(int64_t itime, bool full) {
  BinChecker& c = bin_checker();
  if (!c.on) return;
  // Equal times are allowed; only a step backwards is a fault.
  if (itime < c.last_event) bin_fault("event time decreased", {c.last_event, itime});
  c.last_event = itime;
  ++c.events;
  // The event that ends the interval leaves the bins restarted past imax;
  // they are checked fresh at the end instead.
  if (full && itime >= timei.imax) return;
  check_lists(itime, false);
}

void check_bins_end(int64_t itime) {
  BinChecker& c = bin_checker();
  if (!c.on) return;
  if (itime != timei.imax && itime != timei.imaxstep)
    bin_fault("interval did not end at imax", {itime, timei.imax});
  // Clock 0 is passed, not itime, because the particles must already have been rescheduled for the
  // next interval; a step of 8 then ends at 8, far before imax.
  check_lists(0, true);
}
