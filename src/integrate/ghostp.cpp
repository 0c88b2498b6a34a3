// Dispatch of the ghost pass to the builder of the run's boundary code.
#include "commons/ghost.h"
#include "commons/typef.h"
#include "integrate/ghost.h"
#include "integrate/ghost_builders.h"

void ghostp(int32_t& ntot, int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
            FArray2<double>* ekcle, FArray2<double>* Bevol) {
  ghost.nghost = 0;
  const int32_t ib = typef.ibound;
  if (ib == 1)
    ghostp1(npart, xyzmh, vxyzu, ekcle, Bevol);  // box walls
  else if (ib == 2)
    ghostp2(npart, xyzmh, vxyzu, ekcle, Bevol);  // cylinder
  else if (ib == 3 || ib == 8 || (ib >= 90 && ib <= 99))
    ghostp3(npart, xyzmh, vxyzu, ekcle, Bevol);  // sphere
  else if (ib == 11)
    ghostp11(npart, xyzmh, vxyzu, ekcle, Bevol);  // periodic box
  else if (ib == 100)
    ghostp100(npart, xyzmh, vxyzu, ekcle, Bevol);  // disc section
  else if (ib == 102 || ib == 103)
    ghostp102(npart, xyzmh, vxyzu, ekcle, Bevol);  // outer edge of a whole disc
  ntot = npart + ghost.nghost;
}
