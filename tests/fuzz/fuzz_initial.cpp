// Fuzz target of the set-up dialogue of "initial": the input is the answers
// file "setup.txt" (and, after a zero byte, the legacy options file
// "inspho"), run through the whole command on one process: the run and dump
// names, the set-up stages, the first dump, the header and the end of the
// run.  End of input stops the dialogue as an error.  Set-ups asking for
// more than a few thousand particles are refused before anything is placed
// (the answers layer's particle limit, lowered here); every file an input
// made is removed after it.
// fuzz-options: -timeout=30 -malloc_limit_mb=16384
// (a set-up reserves its lazily committed work arrays of several GB; some
// legitimate inputs take 10 to 12 s in the program's own bounded iterations)
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/commands.h"
#include "fuzz_support.h"
#include "fuzzb_dialogue.h"

namespace {

void run(const uint8_t* data, size_t size) {
  fuzzb::fresh_process();
  fuzzb::answers_and_options(data, size, "setup.txt");
  fuzz::guarded([] { newrun(); });
  fuzzb::remove_new_files();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(fuzzb::initial_seeds);
  fuzzb::dialogue_init();
  const std::string w = fuzzb::initial_warm_up();
  run(reinterpret_cast<const uint8_t*>(w.data()), w.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
