// Stand-ins for the routines that the evolution driver calls and that other
// parts of the program provide (the integrator, the output cycle, the load
// balance, the disc-grid table and the gap factor).  Each records its
// calls; a real routine linked into the tests replaces it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace standins {

struct Calls {
  std::vector<double> step_dtmax;      // argument of every step call
  std::vector<std::string> inform_words;
  std::vector<std::string> header_words;
  int balance = 0;
  int zeustable = 0;
  int gapfactor = 0;
};
Calls& calls();
void reset();

// Optional action of the step stand-in (for example to move particles or to
// write a run-control file during the interval).
std::function<void(double)>& on_step();

}  // namespace standins
