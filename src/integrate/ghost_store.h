// The storage skeleton shared by the ghost builders: appending one ghost of
// a real particle after the real slots, the count line and the capacity
// check at the end of a pass.
#pragma once
#include <cstdint>
#include <string_view>

#include "commons/densi.h"
#include "commons/eosq.h"
#include "commons/farray.h"
#include "commons/ghost.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/phase.h"
#include "base/error.h"
#include "io/fio.h"

namespace ghostbuild {

// Ghosts of one pass.  k counts every ghost found; a ghost whose slot would
// lie beyond idim is counted but not stored, so that the capacity report can
// name the number of slots the pass needed.
struct Store {
  int32_t npart;
  FArray2<double>& xyzmh;
  FArray2<double>& vxyzu;
  int64_t k = 0;

  Store(int32_t np, FArray2<double>& xyz, FArray2<double>& vxyz) : npart(np), xyzmh(xyz), vxyzu(vxyz) {}

  // One ghost of real particle i at (x, y, z) moving at (vx, vy, vz), of
  // kind kind; mass, smoothing length, energy, density, pressure and sound
  // speed are the real particle's.
  void add(int32_t i, double x, double y, double z, double vx, double vy, double vz, int8_t kind) {
    ++k;
    ghost.hasghost(i) = 1;
    const int64_t g = npart + k;
    if (g > idim) return;
    ghost.ireal(g) = i;
    xyzmh(1, g) = x;
    xyzmh(2, g) = y;
    xyzmh(3, g) = z;
    xyzmh(4, g) = xyzmh(4, i);
    xyzmh(5, g) = xyzmh(5, i);
    vxyzu(1, g) = vx;
    vxyzu(2, g) = vy;
    vxyzu(3, g) = vz;
    vxyzu(4, g) = vxyzu(4, i);
    densi.rho(g) = densi.rho(i);
    eosq.pr(g) = eosq.pr(i);
    eosq.vsound(g) = eosq.vsound(i);
    phase.iphase(g) = kind;
  }

  // Stores the count; the number of slots the pass needs is returned.
  int64_t finish() {
    ghost.nghost = static_cast<int32_t>(k);
    return npart + k;
  }
};

// "npart, nghost" npart nghost, list-directed on the print unit.
inline void count_line(int32_t npart, int32_t nghost) {
  fio::write_free(logun.iuprint, {"npart, nghost", npart, nghost});
}

// " adding " nnn " inner ghosts" when inner-edge images were made.
inline void adding_line(int64_t ninner) {
  if (ninner != 0) fio::write(logun.iuprint, "(A,I6,A)", {" adding ", ninner, " inner ghosts"});
}

// Ends the job with the capacity report of label when the pass needed more
// slots than a process holds.
inline void check_capacity(std::string_view label, int64_t needed) {
  if (needed > idim) error(label, static_cast<int32_t>(needed > INT32_MAX ? INT32_MAX : needed));
}

// Ends a pass of builder label: stores the count, writes the count line and
// the inner-ghost line (none when ninner is 0), and ends the job with the
// capacity report when the pass needed more slots than a process holds.
inline void finish_pass(Store& store, std::string_view label, int64_t ninner = 0) {
  const int64_t needed = store.finish();
  count_line(store.npart, ghost.nghost);
  adding_line(ninner);
  check_capacity(label, needed);
}

// The walls of a box in the order of the face images: x-low, x-high,
// y-low, y-high, z-low, z-high; wall w lies on axis w/2, low when w is even.
// The edge images pair walls on two axes and the corner images take one wall
// per axis, in the fixed orders below.
inline constexpr int kEdges[12][2] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {0, 4}, {0, 5},
                                      {1, 4}, {1, 5}, {2, 4}, {3, 4}, {2, 5}, {3, 5}};
inline constexpr int kCorners[8][3] = {{0, 2, 4}, {0, 2, 5}, {0, 3, 4}, {0, 3, 5},
                                       {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}};

// The images of one particle in a box, in the fixed order: faces, edges,
// corners.  q(w) is the particle's distance from wall w in the units of the
// test, margin and reach the limits of the test (a face image when
// margin < q < reach; an edge or corner image when every distance exceeds
// margin and the sum of their squares is below reach squared).  make(walls,
// nwalls) makes one image across the listed walls.
template <class Make>
inline void box_images(const double q[6], double margin, double reach, Make&& make) {
  const double reach2 = reach * reach;
  for (int w = 0; w < 6; ++w)
    if (margin < q[w] && q[w] < reach) {
      const int walls[1] = {w};
      make(walls, 1);
    }
  for (const auto& e : kEdges) {
    const double a = q[e[0]], b = q[e[1]];
    if (a > margin && b > margin && a * a + b * b < reach2) make(e, 2);
  }
  for (const auto& c : kCorners) {
    const double a = q[c[0]], b = q[c[1]], d = q[c[2]];
    if (a > margin && b > margin && d > margin && a * a + b * b + d * d < reach2) make(c, 3);
  }
}

}  // namespace ghostbuild
