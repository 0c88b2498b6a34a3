// Periodic images in a periodic box (boundary code 11).
#include <algorithm>

#include "commons/kerne.h"
#include "commons/rbnd.h"
#include "integrate/ghost_builders.h"
#include "integrate/ghost_store.h"

void ghostp11(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>*,
              FArray2<double>*) {
  // One reach for the whole process: 2.1 times the largest smoothing length
  // of any slot, so that every particle near a seam finds all the particles
  // whose kernels cross it.
  double hmaxp = 0.0;
  for (int32_t i = 1; i <= npart; ++i) hmaxp = std::max(hmaxp, xyzmh(5, i));
  const double hscale = npart > 0 ? 2.1 * hmaxp : 0.0;

  ghost.nghost = 0;
  for (int32_t i = 1; i <= npart; ++i) ghost.hasghost(i) = 0;
  const double wall[6] = {rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax, rbnd.zmin, rbnd.zmax};
  const double len[3] = {rbnd.xmax - rbnd.xmin, rbnd.ymax - rbnd.ymin, rbnd.zmax - rbnd.zmin};
  ghostbuild::Store store(npart, xyzmh, vxyzu);
  for (int32_t i = 1; i <= npart; ++i) {
    const int8_t kind = phase.iphase(i);
    if (kind >= 1 && kind <= 10) continue;  // point masses have no images
    const double r[3] = {xyzmh(1, i), xyzmh(2, i), xyzmh(3, i)};
    const double q[6] = {(r[0] - wall[0]) / hscale, (wall[1] - r[0]) / hscale,
                         (r[1] - wall[2]) / hscale, (wall[3] - r[1]) / hscale,
                         (r[2] - wall[4]) / hscale, (wall[5] - r[2]) / hscale};
    ghostbuild::box_images(q, 0.0, kerne.wsupport, [&](const int* walls, int nw) {
      double x[3] = {r[0], r[1], r[2]};
      for (int k = 0; k < nw; ++k) {
        const int w = walls[k], a = w / 2;
        // Shifted by the box length toward the opposite face.
        x[a] = (w % 2 == 0) ? r[a] + len[a] : r[a] - len[a];
      }
      store.add(i, x[0], x[1], x[2], vxyzu(1, i), vxyzu(2, i), vxyzu(3, i), kind);
    });
  }
  ghostbuild::finish_pass(store, "ghostp11");
}
