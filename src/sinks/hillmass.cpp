// Mass of a planet or point mass together with the gas inside its Hill
// sphere, the sphere growing as the gas mass is added.
#include "sinks/hillmass.h"

#include <cmath>

#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "base/error.h"
#include "tree/indexsort.h"

namespace {

// Slots in order of increasing distance (master thread only; allocated once).
FArray1<int32_t> order{idim};

// Hill radius of mass m at distance r from the central mass mc.
double hill_radius(double r, double m, double mc) { return r * std::cbrt(m / (3.0 * mc)); }

}  // namespace

double hillmass(double mass, int32_t isel, double xmass, int32_t isink) {
  if (typef.irotpot == 1 && pxpy.px == 0.0 && pxpy.py == 0.0) fail("px and py = 0 in externf.");

  double p[3];
  if (isel == 0 && typef.irotpot == 0) {
    p[0] = 1.0;  // planet of the fixed potential
    p[1] = 0.0;
    p[2] = 0.0;
  } else if (isel == 0) {
    p[0] = pxpy.px;
    p[1] = pxpy.py;
    p[2] = pxpy.pz;
  } else {
    if (isink == 0) fail("ERROR: hillmass, isink = 0");
    const int32_t ip = ptmass.listpm(isink);
    for (int c = 0; c < 3; ++c) p[c] = part.xyzmh(c + 1, ip);
  }
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);

  // distance of every slot from the object, whatever its kind
  const int32_t n = part.npart;
  for (int32_t i = 1; i <= n; ++i) {
    const double dx = part.xyzmh(1, i) - p[0], dy = part.xyzmh(2, i) - p[1],
                 dz = part.xyzmh(3, i) - p[2];
    sort.sortkey(i) = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  if (n > 0) indexx2(n, sort.sortkey.ptr(1), order.ptr(1));

  // Walk outwards while the gas lies inside the sphere: the radius grows
  // only when mass is added, so the first gas particle outside it ends the
  // walk.
  double m = mass;
  double rh = hill_radius(r, m, xmass);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = order(k);
    if (phase.iphase(i) != 0) continue;
    if (sort.sortkey(i) > rh) break;
    m += part.xyzmh(4, i);
    rh = hill_radius(r, m, xmass);
  }
  return m;
}
