// Fuzz target of the disc-grid file "outputgrid.dat" of a planet in a disc
// section: the input is the file.  An accepted grid is then turned into the
// injection table at planet masses below, inside and above the grid's.
// fuzz-max-len: 16384
#include <cstdint>
#include <cstdlib>

#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"
#include "planets/gridgen.h"
#include "planets/zeus.h"

namespace {

void write_seeds() {
  gridgen::Grid g;
  fuzzb::seed("small_grid", gridgen::text(g));
  gridgen::Grid h;
  h.nr = 4;
  h.ntheta = 2;
  h.value = [](int q, int k, int i, int j, int s) {
    return q == 0 ? 1.0 + 0.1 * k + 0.01 * i : q == 3 ? (s == 1 ? 0.5 * j : -0.5 * i) : 0.01 * (q + k);
  };
  fuzzb::seed("varied_grid", gridgen::text(h));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_state();
  fuzz::scratch_file("outputgrid.dat", data, size);
  if (!fuzz::guarded([] { zeusread(); })) return 0;
  planet2.phirange = 0.4;
  for (double m : {0.0, 2e-6, 5e-6, 3e-5, 2e-4, 1e-3, 5e-3}) {
    rbnd.hmass = m;
    fuzz::guarded([] { zeustable(); });
  }
  return 0;
}
