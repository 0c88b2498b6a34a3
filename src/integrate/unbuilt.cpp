/*
 * Turns the boundary code and the sink counters into a yes-or-no answer and, on yes, ends the job
 * through abort_job after process 0 has printed the reason.
 */
#include "integrate/unbuilt.h"

#include <string>

#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "driver/error.h"
#include "io/fio.h"

bool ibound_needs_unbuilt(int ibound) {
  if (ibound == 100) return true;  // disc section: particle injection
  // Dead-particle sphere: its shell is refilled while sinks exist or form.
  if (ibound >= 90 && ibound <= 99) return ptmass.nptmasstot != 0 || ptmass.iptcreate != 0;
  return false;
}

void refuse_unbuilt_physics(std::string_view caller) {
  std::string what;
  if (ibound_needs_unbuilt(typef.ibound))
    what = "boundary code ibound = " + std::to_string(typef.ibound) + " (particle injection)";
  if (what.empty()) return;
  const std::string line =
      std::string(caller) + ": this run needs " + what + ", which this build does not hold";
  // One process speaks for the job; the second write is skipped when iuprint is already standard
  // output.
  if (mpi.iproc == 0) {
    fio::write_free(6, {line});
    if (logun.iuprint != 6) fio::write_free(logun.iuprint, {line});
  }
  // Flushed first so that the message is out before the abort.
  fio::flush_all();
  abort_job(1);
}
