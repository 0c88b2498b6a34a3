// Fuzz target of the run-parameter file: the input is read as the file of
// a run (options, on one process, as under any command but "evolution") and
// as the legacy options file "inspho" of the set-up dialogues (inopts).
// fuzz-max-len: 8192
#include <cstdint>

#include "commons/actio.h"
#include "base/runparams.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::init_mpi();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch_file("runparm", data, size);
  fuzz::scratch_file("inspho", data, size);
  fuzz::guarded([] {
    fuzz::reset_state();
    actio.command = "fuzz";
    actio.optfile = "runparm";
    options();
  });
  fuzz::guarded([] {
    fuzz::reset_state();
    inopts();
  });
  return 0;
}
