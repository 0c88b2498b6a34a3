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
#include "base/mpiutil.h"
#include "tree/indexsort.h"

namespace {

// Slots in order of increasing distance (master thread only; allocated once).
FArray1<int32_t> order{idim};
// The gas slots of this process, for the Hill mass over all processes.
FArray1<int32_t> gasslot{idim};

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

double hillmass_planet_all(double mass, double xmass) {
  if (typef.irotpot == 1 && pxpy.px == 0.0 && pxpy.py == 0.0) fail("px and py = 0 in externf.");
  double p[3] = {1.0, 0.0, 0.0};  // planet of the fixed potential
  if (typef.irotpot != 0) p[0] = pxpy.px, p[1] = pxpy.py, p[2] = pxpy.pz;
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);

  // this process's gas in order of increasing distance from the planet
  int32_t ngas = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) != 0) continue;
    const double dx = part.xyzmh(1, i) - p[0], dy = part.xyzmh(2, i) - p[1],
                 dz = part.xyzmh(3, i) - p[2];
    ++ngas;
    sort.sortkey(ngas) = std::sqrt(dx * dx + dy * dy + dz * dz);
    gasslot(ngas) = i;
  }
  if (ngas > 0) indexx2(ngas, sort.sortkey.ptr(1), order.ptr(1));

  // Grow the sphere over the gas of all processes at once: every round takes
  // the gas inside the present radius on every process, sums it over the
  // processes and recomputes the radius, until no process finds more.  The
  // gas taken is the same as in a walk through all the gas in order of
  // distance, since the radius grows only when mass is added.
  double m = mass;
  double rh = hill_radius(r, m, xmass);
  int32_t k = 0;  // gas of this process taken so far (a prefix of the order)
  for (;;) {
    double add[2] = {0.0, 0.0};  // mass and count newly inside
    while (k < ngas && sort.sortkey(order(k + 1)) <= rh) {
      ++k;
      add[0] += part.xyzmh(4, gasslot(order(k)));
      add[1] += 1.0;
    }
    mpiu::sum_all(add, 2);
    if (add[1] == 0.0) break;
    m += add[0];
    rh = hill_radius(r, m, xmass);
  }
  return m;
}
