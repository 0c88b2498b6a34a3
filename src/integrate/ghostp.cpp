#include <string>

#include "commons/ghost.h"
#include "commons/typef.h"
#include "driver/error.h"
#include "integrate/ghost.h"

namespace {

// The ghost builders and the boundary corrections are not part of this
// build; runs that need them are refused when the integrator starts, so
// reaching one here is a fault of the caller, reported as such.
[[noreturn]] void not_built(const char* what) {
  fail(std::string("ERROR - ") + what + " of boundary code ibound = " +
       std::to_string(typef.ibound) + " are not built in this program");
}

}  // namespace

void ghostp(int32_t& ntot, int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
            FArray2<double>* ekcle, FArray2<double>* Bevol) {
  ghost.nghost = 0;
  const int32_t ib = typef.ibound;
  const bool has_builder = ib == 1 || ib == 2 || ib == 3 || ib == 8 || (ib >= 90 && ib <= 99) ||
                           ib == 11 || ib == 100 || ib == 102 || ib == 103;
  if (has_builder) not_built("the ghost particles");
  ntot = npart + ghost.nghost;
}

void boundry(int32_t npart, FArray1<int32_t>& list, int32_t n, FArray2<double>& xyzmh,
             FArray2<double>& vxyzu, int32_t& imoved) {
  imoved = 0;
  not_built("the boundary corrections");
}
