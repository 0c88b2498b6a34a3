// The particle lattices of a new set-up.  Every process walks the same
// candidate positions and keeps those that it owns by the disc rule and that
// lie inside the geometry, so that the union of what the processes keep is
// one lattice, split among them without a message.
#include <algorithm>
#include <cmath>
#include <string>

#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/flag.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbin.h"
#include "commons/sort.h"
#include "decompose/decompose.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"

namespace setup {

namespace {

// Draws without an acceptable position before the random lattice gives up
// on a slot: a region that accepts fewer than one draw in ten million is
// treated as impossible for this process.
constexpr int64_t max_draws = max_random_draws;

// All processes agree whether any of them ran out of slots; then all of
// them show the menu and read its answer.  Returns true when the lattice
// overflowed somewhere (flag is then 1).
bool agree_on_overflow(bool overflow) {
  if (mpiu::max_all(static_cast<int32_t>(overflow ? 1 : 0)) == 0) return false;
  say(" dimensions too small ! ");
  say(" choices  : 1  =  change dimensions and recompile");
  say("            2  =  change input parameters");
  int32_t choice = 0;
  answers::numbers(" dimensions too small ! ", {choice});
  if (choice == 1)
    answers::stop("ERROR - the particle arrays hold " + std::to_string(idim) +
                  " slots per process: the lattice does not fit");
  flag.flag = 1;
  return true;
}

void closing_line(int32_t s0) {
  const int32_t last = std::min(part.npart, idim);
  for (int32_t i = s0 + 1; i <= last; ++i) sort.sortkey(i) = 1.0;
  fio::write_free(6, {mpi.iproc, s0, part.npart});
}

}  // namespace

int32_t iexcludepart(int32_t igeom, int32_t ibound, double x, double y, double z, double rxy2,
                     double r2, double xmax, double ymax, double zmax, double c, double rmax2,
                     double zmax2, double rmind2) {
  mpichar.mpitype = "d";
  if (classify_disc(x, y, z) != mpi.iproc) return 1;
  auto outside_cube = [&] { return x > xmax + 1e-4 || y > ymax + 1e-4 || z > zmax + 1e-4; };
  switch (igeom) {
    case 1: return outside_cube() ? 1 : 0;
    case 2: return ((c >= 0 && rxy2 > c) || (c < 0 && rxy2 < -c)) ? 1 : 0;
    case 3: return r2 > rmax2 ? 1 : 0;
    case 4: return (rxy2 < rmind2 || rxy2 > c) ? 1 : 0;
    case 5:
      return (z * z / zmax2 + rxy2 / c > 1.0 || rxy2 / rmind2 + z * z / (zmax2 * rmind2 / c) < 1.0) ? 1 : 0;
    case 6: {
      if (r2 > rmax2 || r2 < rmind2) return 1;
      const double theta = std::atan2(std::sqrt(rxy2), std::abs(z));
      double j = 0;
      if (ibound == 90) j = setbin.omegainit;
      if (ibound == 91) j = setbin.omegainit * rxy2 / r2;
      const double jr = j / rxy2;
      return setbin.ptmasssum * std::sin(theta) / r2 < std::sqrt(rxy2) * jr * jr ? 1 : 0;
    }
    case 7: return (r2 > rmax2 || r2 < rmind2) ? 1 : 0;
    case 8: return (r2 <= rmax2 || outside_cube()) ? 1 : 0;
    default: return 0;
  }
}

namespace {

// The region to fill and the particles already placed: what every way of
// filling needs.
struct Fill {
  int32_t igeom, ibound;
  double xmin, xmax, ymin, ymax, zmin, zmax;
  double rmax2, zmax2, c, rmind2;
  double h1;
  int32_t s0;  // slots 1 .. s0 hold the particles there before
  bool overflow = false;

  // Whether (x, y, z) lies in the region (cc: the squared cylinder radius,
  // or minus the squared radius of an empty centre).
  bool keep(double x, double y, double z, double cc) const {
    const double rxy2 = x * x + y * y;
    return iexcludepart(igeom, ibound, x, y, z, rxy2, rxy2 + z * z, xmax, ymax, zmax, cc, rmax2,
                        zmax2, rmind2) == 0;
  }
  // Adds a particle at (x, y, z), clipped to the upper faces with clip;
  // overflow := true when the slots are full.
  void store(double x, double y, double z, bool clip) {
    if (part.npart + 1 > idim) {
      overflow = true;
      return;
    }
    const int32_t i = ++part.npart;
    part.xyzmh(1, i) = clip ? std::min(xmax, x) : x;
    part.xyzmh(2, i) = clip ? std::min(ymax, y) : y;
    part.xyzmh(3, i) = clip ? std::min(zmax, z) : z;
    part.xyzmh(5, i) = h1;
  }
};

// The question of an empty disc centre (random filling of a disc): rinner :=
// the radius asked for.
bool ask_empty_centre(int32_t igeom, int32_t idist, double& rinner) {
  bool empty_centre = false;
  if (idist == 3 && igeom == 2) {
    fio::write_free(6, {"Do you want the centre of the disk to be empty?"});
    if (answers::value_letter("Do you want the centre of the disk to be empty?") == 'y') {
      empty_centre = true;
      fio::write_free(6, {"What radius for inner boundary (in code units)?"});
      answers::numbers("What radius for inner boundary (in code units)?", {rinner});
    }
  }
  return empty_centre;
}

// Random filling: every process draws from the same stream until it holds
// npartwanted positions of its own.
void random_fill(Fill& f, int32_t npartwanted, bool empty_centre, double rinner) {
  part.npart = f.s0;
  const int64_t want = std::max<int32_t>(npartwanted, 0);
  if (agree_on_overflow(f.s0 + want > idim)) {
    part.npart = idim + 1;
    closing_line(f.s0);
    return;
  }
  for (int64_t n = 1; n <= want; ++n) {
    double x = 0, y = 0, z = 0;
    int64_t draws = 0;
    for (;;) {
      if (++draws > max_draws)
        fail("ERROR - random lattice: no position of this process's domain inside the region after",
             {max_draws, "draws"});
      const double u1 = ran1(1), u2 = ran1(1), u3 = ran1(1);
      x = 2.0 * (f.xmax * u1 - f.xmax / 2.0);
      y = 2.0 * (f.ymax * u2 - f.ymax / 2.0);
      z = 2.0 * (f.zmax * u3 - f.zmax / 2.0);
      if (!f.keep(x, y, z, f.c)) continue;
      if (empty_centre && !f.keep(x, y, z, -rinner * rinner)) continue;
      break;
    }
    const int32_t i = f.s0 + static_cast<int32_t>(n);
    part.xyzmh(1, i) = x;
    part.xyzmh(2, i) = y;
    part.xyzmh(3, i) = z;
    part.xyzmh(5, i) = f.h1;
  }
  part.npart = f.s0 + static_cast<int32_t>(want);
  closing_line(f.s0);
}

// Rings about the z axis, eleven more candidates on each ring outward.
void rings(Fill& f, int32_t& nz) {
  part.npart = f.s0;
  const double pi = physcon.pi;
  const double a = 1.99998 * pi / 11.0;
  nz = static_cast<int32_t>(checked_index(2.0 * rbnd.rmax / f.h1, 0, INT32_MAX, "ring layers"));
  const double dz = nz > 0 ? 2.0 * rbnd.rmax / nz : 0.0;
  const int32_t nr = static_cast<int32_t>(checked_index(rbnd.rmax / f.h1, 0, INT32_MAX, "ring count"));
  fio::write_free(6, {"nr = ", nr, " nz = ", nz});
  for (int32_t ir = 1; ir <= nr && !f.overflow; ++ir) {
    fio::write_free(6, {"ir = ", ir});
    const double r = ir * f.h1;
    const int32_t ntheta = static_cast<int32_t>(2.0 * pi * r / (a * f.h1));
    fio::write_free(6, {"ntheta = ", ntheta});
    const double dtheta = a / ir;
    for (int32_t k = 1; k <= nz && !f.overflow; ++k) {
      const double z = (k - 0.5) * dz - rbnd.rmax;
      for (int32_t t = 1; t <= ntheta && !f.overflow; ++t) {
        const double phi = (t - 0.5) * dtheta;
        const double x = r * std::cos(phi), y = r * std::sin(phi);
        if (f.keep(x, y, z, f.c)) f.store(x, y, z, false);
      }
    }
  }
  if (agree_on_overflow(f.overflow) && f.overflow) part.npart = idim + 1;
  closing_line(f.s0);
}

// The candidate position of stepped-lattice point (i, j, k), layer kz, of
// lattice half "half".
void lattice_point(int32_t idist, int32_t half, int32_t i, int32_t j, int32_t k, int32_t kz, double dx,
                   double dy, double dz, double cx0, double cy0, double cz0, double rowshift,
                   double layershift, const Fill& f, double& x, double& y, double& z) {
  const double xmin = f.xmin, xmax = f.xmax, ymin = f.ymin, zmin = f.zmin;
  double x0 = 0, y0 = 0, z0 = 0;
  if (idist == 1) {
    x = cx0 + (i - 1) * dx;
    y = cy0 + (j - 1) * dy;
    z = cz0 + kz * dz;
  } else if (idist == 2) {
    const double xb = xmin + rowshift / 8.0, yb = ymin + layershift / 4.0;
    z0 = zmin + dz / 2.0;
    const bool even = j % 2 == 0;
    switch (k % 3) {
      case 1:
        y0 = yb;
        x0 = even ? xb + rowshift : xb;
        break;
      case 2:
        y0 = yb + layershift;
        x0 = even ? xb : xb + rowshift;
        break;
      default:
        y0 = yb + 2.0 * layershift;
        x0 = even ? xb + rowshift : xb;
        break;
    }
    x = x0 + (i - 1) * dx;
    y = y0 + (j - 1) * dy;
    z = z0 + kz * dz;
  } else if (idist == 4) {
    // Body-centred cubic: cubic layers of side h1 (dx = dy = h1) half a
    // cell apart (dz = h1/2), every second one shifted by half a cell in
    // x and y, so that its points sit at the cell centres.
    const double shift = kz % 2 == 1 ? 0.5 : 0.0;
    x = xmin + dx / 2.0 + (i - 1 + shift) * dx;
    y = ymin + layershift + dy / 2.0 + (j - 1 + shift) * dy;
    z = zmin + dz / 2.0 + kz * dz;
  } else {
    if (half == 1) {
      x0 = xmin + dx / 2.0;
      y0 = ymin + dy / 2.0;
      z0 = zmin + dz / 2.0;
    } else {
      x0 = (xmin + xmax) / 2.0 + dx / 2.0;
      y0 = ymin;
      z0 = zmin;
    }
    x = x0 + (i - 1) * dx;
    y = y0 + (j - 1) * dy;
    z = z0 + kz * dz;
  }
}

// Stepped lattices: rows in x, rows in y, then layers, adding layers when
// the walk needs more than nx ny nz candidates.
void stepped_lattice(Fill& f, int32_t idist, int32_t npartwanted, double facx, double facy, double facz,
                     double rowshift, double layershift, int32_t nx, int32_t ny, int32_t& nz) {
  part.npart = f.s0;
  const double dx = facx * f.h1, dy = facy * f.h1, dz = facz * f.h1;
  const bool custom = idist == 5;
  const int32_t nrow = custom ? nx / 2 : nx;
  const bool known = idist == 1 || idist == 2 || idist == 4 || idist == 5;
  const int32_t halves = custom ? 2 : 1;
  const int64_t per_half = custom ? npartwanted / 2 : npartwanted;
  // The cubic lattice is centred on the box centre.
  auto centre = [](double lo, double hi, double step) {
    const double n0 = std::trunc(std::abs((hi - lo) / 2.0 / step) + 0.5);
    return (lo + hi + step) / 2.0 - n0 * step;
  };
  const double cx0 = idist == 1 ? centre(f.xmin, f.xmax, dx) : 0.0;
  const double cy0 = idist == 1 ? centre(f.ymin, f.ymax, dy) : 0.0;
  const double cz0 = idist == 1 ? centre(f.zmin, f.zmax, dz) : 0.0;
  for (int32_t half = 1; half <= halves && !f.overflow; ++half) {
    int32_t i = 0, j = 1, k = 1, kz = 0;
    for (int64_t n = 1; n <= per_half; ++n) {
      if (!known)
        answers::stop("weird choice of idist in unifdis\nmeans xstart is used uninitialised");
      if (++i > nrow) {
        i = 1;
        if (++j > ny) {
          j = 1;
          ++k;
          ++kz;
          if (k > nz) nz = nz + 1;
        }
      }
      double x, y, z;
      lattice_point(idist, half, i, j, k, kz, dx, dy, dz, cx0, cy0, cz0, rowshift, layershift, f, x, y,
                    z);
      if (f.keep(x, y, z, f.c)) {
        f.store(x, y, z, true);
        if (f.overflow) break;
      }
    }
  }
  if (agree_on_overflow(f.overflow) && f.overflow) part.npart = idim + 1;
  closing_line(f.s0);
}

}  // namespace

void unifdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1, double facx, double facy,
             double facz, double rowshift, double layershift, int32_t nx, int32_t ny, int32_t& nz,
             int32_t ibound) {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine unifdis "});
  flag.flag = 0;
  mpichar.mpitype = "d";
  const double zmax = rbnd.zmax;
  Fill f{igeom,
         ibound,
         rbnd.xmin,
         rbnd.xmax,
         rbnd.ymin,
         rbnd.ymax,
         rbnd.zmin,
         zmax,
         rbnd.rmax * rbnd.rmax,
         zmax * zmax,
         rbnd.rcyl * rbnd.rcyl,
         diskbd.rmind * diskbd.rmind,
         h1,
         std::max(part.npart, ptmass.nptmass)};

  double rinner = 0;
  const bool empty_centre = ask_empty_centre(igeom, idist, rinner);
  if (idist == 3) {
    random_fill(f, npartwanted, empty_centre, rinner);
    return;
  }
  if (idist == 6) {
    rings(f, nz);
    return;
  }
  stepped_lattice(f, idist, npartwanted, facx, facy, facz, rowshift, layershift, nx, ny, nz);
}

}  // namespace setup
