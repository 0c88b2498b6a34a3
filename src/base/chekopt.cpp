// Consistency of the heating options with the equation of state.
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/dissi.h"
#include "commons/logun.h"
#include "commons/typef.h"
#include "base/error.h"
#include "base/runparams.h"
#include "io/fio.h"

namespace {

int32_t chekopt_code() {
  const int32_t pdv = typef.ipdvwork;
  const int32_t shock = typef.ishockheat;
  const char e = cgas.encal[0];
  // A damping coefficient that is not a number counts as not 0.
  if (pdv == 1 && !(dissi.damp == 0.0)) return 2;
  if (e == 'i' && (pdv == 1 || shock == 1)) return 3;
  if ((e == 'a' || e == 'r' || e == 'c') && (pdv == 0 || shock == 0)) return 4;
  if ((e == 'p' || e == 'v' || e == 'x') && (pdv == 1 || shock == 1)) return 5;
  return 0;
}

}  // namespace

void chekopt() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine chekopt"});
  if (int32_t code = chekopt_code(); code != 0) error("chekopt", code);
}
