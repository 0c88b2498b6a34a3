// Fuzz target of the dump reader: the input is a whole dump file, read on
// one process as the start dump of a run (opened, positioned at its first
// image, read and prepared for the restart).
// fuzz-max-len: 65536
#include <cstdint>

#include "commons/files.h"
#include "commons/recor.h"
#include "fuzz_support.h"
#include "prepare/preset.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::init_mpi();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch_file("fuzz001", data, size);
  fuzz::guarded([] {
    fuzz::reset_state();
    files.dumpfile1 = "fuzz001";
    recor.ifilepos = 1;
    preset_start_dump();
  });
  return 0;
}
