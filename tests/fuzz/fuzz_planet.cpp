// Fuzz target of the set-up dialogue of "planet": the input is what the
// command reads on standard input (and, after a zero byte, the legacy
// options file "inspho"), run through the whole command on one process with
// a gap table at hand.  End of input stops the dialogue as an error.
// Set-ups asking for more than a few thousand particles are refused before
// anything is placed (the answers layer's particle limit, lowered here);
// every file an input made is removed after it.
// fuzz-options: -timeout=120 -malloc_limit_mb=16384
// (a set-up reserves its lazily committed work arrays of several GB; some
// legitimate inputs take 10 to 40 s under the sanitizers in the program's own
// bounded iterations: a disc whose density iteration fails for some particles
// after its full count of passes took 2.7 s in the ordinary build, 36 s here)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <cstdio>

#include "driver/commands.h"
#include "fuzz_support.h"
#include "fuzzb_dialogue.h"

namespace {

void run(const uint8_t* data, size_t size) {
  fuzzb::fresh_process();
  fuzzb::answers_and_options(data, size, "answers.in");
  if (!std::freopen("answers.in", "r", stdin)) return;
  fuzz::guarded([] { newplanet(); });
  fuzzb::remove_new_files();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(fuzzb::planet_seeds);
  fuzzb::inspho() = fuzzb::heated_inspho();
  fuzzb::dialogue_init();
  const std::string w = fuzzb::planet_warm_up();
  run(reinterpret_cast<const uint8_t*>(w.data()), w.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
