// Weak stand-ins: a real definition linked into the tests takes precedence.
#include "driver/test_evol_standins.h"

#include "commons/ftext.h"
#include "decompose/decompose.h"
#include "integrate/integrate.h"
#include "planets/gapfactor.h"
#include "planets/zeus.h"
#include "report/report.h"

// Routines that log their calls into one shared record and otherwise do next to nothing, so a test
// can drive the evolution code and then read back which calls it made. The step routine also runs
// the on_step action, if one is set.
#define WEAK __attribute__((weak))

namespace standins {
Calls& calls() {
  static Calls c;
  return c;
}
std::function<void(double)>& on_step() {
  static std::function<void(double)> f;
  return f;
}
void reset() {
  // Both the record and the action outlive a test, so both are cleared here; a leftover action
  // would run in the next test's steps.
  calls() = Calls{};
  on_step() = nullptr;
}
}  // namespace standins

WEAK void step(double dtmax) {
  standins::calls().step_dtmax.push_back(dtmax);
  if (standins::on_step()) standins::on_step()(dtmax);
}
WEAK void balance() { ++standins::calls().balance; }
WEAK void inform(FText<7>& where) {
  standins::calls().inform_words.push_back(where.full());
  where = "inform ";
}
WEAK void header(const FText<7>& where) { standins::calls().header_words.push_back(where.full()); }
WEAK void zeustable() { ++standins::calls().zeustable; }
WEAK void gapfactor(double, double, double& gap) {
  ++standins::calls().gapfactor;
  gap = 1.0;
}
