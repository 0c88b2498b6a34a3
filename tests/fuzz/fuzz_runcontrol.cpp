// Fuzz target of the run-control files that a running evolution polls:
// "message" and "synctcontrol" (through mesop) and "secret" (through
// secmes), applied to a small particle state on the time bins.
//
// Input: byte 0 chooses the file (0 "message", 1 "synctcontrol", 2
// "secret") and the state (the particles' steps, the time, the densities);
// the rest is the file.
// fuzz-max-len: 1024
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "commons/densi.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/secret.h"
#include "commons/stepopt.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "driver/evol.h"
#include "driver/runcontrol.h"
#include "fuzz_support.h"

namespace {

// n live gas particles (and one removed) at the start of an interval.
void make_state(int variant) {
  fuzz::reset_state();
  timei.imax = int32_t{1} << 29;
  timei.imaxstep = int32_t{1} << 30;
  timei.iskipcheck = 0;
  stepopt.dtmax = variant & 1 ? 0.01 : 3.0e-7;
  init.dtinit = 1.0e-4;
  tming.tstop = variant & 2 ? 100.0 : 0.0;
  gtime.gt = variant & 4 ? 5.0 : 0.0;
  stop.istop = 0;
  tming.nstep = 3;
  tming.tinterval = variant & 8 ? 60.0 : 1.0e6;
  secret.tkeep = 4.0;
  syncblk.rhosync = variant & 16 ? 0.5f : 0.0f;
  const int32_t steps[] = {int32_t{1} << 20, int32_t{1} << 4, 2, int32_t{1} << 29, int32_t{1} << 12};
  const int32_t n = 1 + (variant >> 5) % 5;
  part.npart = n + 1;
  init.istepmin = int32_t{1} << 30;
  init.istepmax = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    phase.iphase(i) = i == part.npart ? -1 : 0;
    timei.isteps(i) = steps[(i - 1) % 5];
    timei.it1(i) = timei.isteps(i) / 2;
    timeextra.it2(i) = timei.isteps(i);
    if (phase.iphase(i) != -1) {
      init.istepmin = std::min(init.istepmin, timei.isteps(i));
      init.istepmax = std::max(init.istepmax, timei.isteps(i));
    }
    densi.rho(i) = static_cast<float>(i);
  }
  runcontrol::rebin();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::init_mpi();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] % 3;
  const int variant = data[0] / 3;
  std::remove(runcontrol::message_file);
  std::remove(runcontrol::message_taken);
  std::remove(runcontrol::synctcontrol_file);
  std::remove(runcontrol::secret_file);
  const char* name = which == 0 ? runcontrol::message_file
                     : which == 1 ? runcontrol::synctcontrol_file
                                  : runcontrol::secret_file;
  fuzz::scratch_file(name, data + 1, size - 1);
  const bool applied = fuzz::guarded([&] {
    make_state(variant);
    if (which == 2) secmes();
    else mesop();
  });
  // Lines that were applied (or refused) leave the steps on their bins.
  if (applied && !fuzz::guarded([] { runcontrol::rebin(); })) __builtin_trap();
  return 0;
}
