// Owner rules: which process owns a position under each decomposition type.
// Every process reaches the same answer for the same position from the same
// decomposition state, so ownership needs no message.
#include <cmath>
#include <string>

#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpiarrr.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "decompose/decompose.h"
#include "base/error.h"

// Tree levels of the binary bisection: log2 of the process count.
static int32_t binary_levels() {
  return static_cast<int32_t>(std::log(mpi.numproc + 0.1) / std::log(2.0));
}

int32_t classify_binary(double x, double y, double z) {
  const int32_t nlev = binary_levels();
  if (nlev <= 0) return 0;
  const double c[3] = {x, y, z};
  int32_t owner = 0;
  // Level j cuts along axis j mod 3; the node of level j on the path holds
  // the side choices of the levels above it in the bits of owner.
  for (int32_t j = 0; j < nlev; ++j) {
    const int32_t bit = 1 << j;
    const int32_t node = bit + owner;
    if (c[j % 3] >= mpiarrr.splitpos(nsplitcart + node)) owner += bit;
  }
  if (owner >= mpi.numproc) fail("ERROR - classify_binary ", {mpi.numproc, owner});
  return owner;
}

int32_t classify_cartesian(double x, double y, double z) {
  const double c[3] = {x, y, z};
  int32_t slab[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t n = mpiarri.nsplit(a + 1);
    slab[a] = n - 1;
    for (int32_t j = 1; j <= n - 1; ++j)
      if (mpiarrr.splitpos(31 * a + j) > c[a]) {
        slab[a] = j - 1;
        break;
      }
  }
  const int32_t owner = (slab[0] * mpiarri.nsplit(2) + slab[1]) * mpiarri.nsplit(3) + slab[2];
  // Slab counts of fewer than 4 processes name no process (owner -1): refused
  // as an owner beyond the last rank is.
  if (owner >= mpi.numproc || owner < 0) fail("ERROR - classify_cartesian ", {mpi.numproc, owner});
  return owner;
}

int32_t classify_sphere(double, double, double) { return 0; }

int32_t classify_disc(double x, double y, double z) {
  const double dx = x - mpireal.xcentre;
  const double dy = y - mpireal.ycentre;
  const double dz = z - mpireal.zcentre;
  if (mpichar.mpitype == "p") {
    const double r = 0.5 * planet2.phirange;
    if (dx * dx + dy * dy + dz * dz > r * r) return 0;
  }
  if (dx == 0.0 && dy == 0.0) return 0;
  // Equal azimuthal sectors, one set above the centre's z and one below.
  // The stored pi is a little below the true one, so the azimuth +pi lands
  // one sector past the last.
  const int32_t half = mpi.numproc / 2;
  if (half == 0) return 0;  // one process: a single sector of infinite width
  const double pi = physcon.pi;
  const double width = 2.0 * pi / half;
  int32_t owner = static_cast<int32_t>(
      checked_index((std::atan2(dy, dx) + pi) / width, -1, mpi.numproc, "classify_disc sector"));
  if (dz < 0.0) owner += half;
  if (owner >= mpi.numproc) owner = mpi.numproc - 1;
  return owner;
}

int32_t classify(char type, double x, double y, double z) {
  switch (type) {
    case 'b': return classify_binary(x, y, z);
    case 'c': return classify_cartesian(x, y, z);
    case 'd':
    case 'p':
    case 'r': return classify_disc(x, y, z);
    case 's': return classify_sphere(x, y, z);
    default: fail("ERROR - mpitype " + std::string(1, type) + " not defined");
  }
}
