// Mirror images at the reflective walls of a box (boundary code 1).
#include "commons/kerne.h"
#include "commons/rbnd.h"
#include "integrate/ghost_builders.h"
#include "integrate/ghost_store.h"

void ghostp1(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
             FArray2<double>*) {
  ghost.nghost = 0;
  for (int32_t i = 1; i <= npart; ++i) ghost.hasghost(i) = 0;
  const double wall[6] = {rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax, rbnd.zmin, rbnd.zmax};
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  for (int32_t i = 1; i <= npart; ++i) {
    if (phase.iphase(i) != 0) continue;
    const double r[3] = {xyzmh(1, i), xyzmh(2, i), xyzmh(3, i)};
    const double v[3] = {vxyzu(1, i), vxyzu(2, i), vxyzu(3, i)};
    const double h = xyzmh(5, i);
    // Distances from the six walls, positive inside the box.
    const double d[6] = {r[0] - wall[0], wall[1] - r[0], r[1] - wall[2],
                         wall[3] - r[1], r[2] - wall[4], wall[5] - r[2]};
    ghostbuild::box_images(d, 0.1 * h, kerne.wsupport * h, [&](const int* walls, int nw) {
      double x[3] = {r[0], r[1], r[2]};
      double u[3] = {v[0], v[1], v[2]};
      for (int k = 0; k < nw; ++k) {
        const int w = walls[k], a = w / 2;
        x[a] = 2.0 * wall[w] - r[a];  // mirrored in the wall
        u[a] = -v[a];                 // normal component reversed
      }
      store.add(i, x[0], x[1], x[2], u[0], u[1], u[2], 0);
    });
  }
  ghostbuild::finish_pass(store, "ghostp1");
}
