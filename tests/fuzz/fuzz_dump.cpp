// Fuzz target of the dump reader: the input is a whole dump file, read on
// one process as the start dump of a run (opened, positioned at its first
// image, read and prepared for the restart), and positioned as the dump
// positions of the run-parameter file ask.
// fuzz-max-len: 65536
#include <cstdint>

#include "commons/files.h"
#include "commons/logun.h"
#include "commons/recor.h"
#include "dump/dump.h"
#include "fuzz_support.h"
#include "io/fio.h"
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
  // The positioning before an image: at the last record (9999) and before
  // a record counted from the start.
  fuzz::guarded([] {
    fio::OpenMode mode;
    mode.status = fio::Status::Old;
    mode.form = fio::Form::Unformatted;
    mode.action = fio::Action::Read;
    fio::open_or_die(logun.iudump1, "fuzz001", mode);
    int32_t nread = 0;
    place(logun.iudump1, 9999, nread, 1);
    fio::rewind(logun.iudump1);
    place(logun.iudump1, 4, nread, 0);
    if (nread != 4) __builtin_trap();
  });
  return 0;
}
