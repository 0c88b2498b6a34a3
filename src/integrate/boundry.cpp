// Boundary corrections of the particles that have just ended their step.
#include <cmath>
#include <cstdint>

#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/eosq.h"
#include "commons/logun.h"
#include "commons/phase.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "integrate/ghost.h"
#include "io/fio.h"
#include "base/random.h"

namespace {

// Depth below a wall at which a particle that crossed it is put back: one
// draw of the run's random sequence, between 0.15 h and 0.65 h.
inline double reinjection_depth(double h) { return 0.5 * h * (1.3 - ran1(1)); }

// Rotation correction of a particle moved from radius r to r' = r/q in the
// rotating frame (icoriolis 1: vx, vy scaled; 2: the components other than
// vx, of which a cylinder wall leaves vy alone).
inline void rotation_correction(double q, bool sphere, double& vx, double& vy, double& vz) {
  if (typef.icoriolis == 1) {
    vx *= q;
    vy *= q;
  } else if (typef.icoriolis == 2) {
    if (sphere) vy *= q;
    vz *= q;
  }
}

// Puts a particle at cylindrical radius r (> 0) at radius rnew along the
// same direction; with keep_sign = +1 an outward radial velocity is removed,
// with -1 an inward one.
inline void move_radially(double& x, double& y, double& vx, double& vy, double& vz, double r,
                          double rnew, int keep_sign) {
  const double ex = x / r, ey = y / r;
  const double vr = vx * ex + vy * ey;
  x = ex * rnew;
  y = ey * rnew;
  if (vr * keep_sign > 0.0) {
    vx -= vr * ex;
    vy -= vr * ey;
  }
  rotation_correction(r / rnew, false, vx, vy, vz);
}

// Periodic wrap of one coordinate into [lo, hi): returns the wraps made.
inline int wrap(double& c, double lo, double hi) {
  int n = 0;
  const double len = hi - lo;
  if (c < lo) {
    c += len;
    n = 1;
  }
  if (c >= hi) {
    c -= len;
    n = 1;
  }
  return n;
}

// Circular speed at radius R reduced by the pressure support of sound speed
// cs; 0 where pressure alone would hold the gas (3 cs^2 > vk^2).
inline double supported_speed(double R, double cs) {
  const double vk = xforce.xmass / std::sqrt(R);
  const double f = 1.0 - 3.0 * (cs / vk) * (cs / vk);
  return f > 0.0 ? vk * std::sqrt(f) : 0.0;
}

// One listed particle: its position, smoothing length and velocity.
struct Moved {
  double& x;
  double& y;
  double& z;
  const double h;
  double& vx;
  double& vy;
  double& vz;
};

// The corrections made at the inner and outer boundaries.
struct Tally {
  int64_t ninner = 0, nouter = 0;
  int32_t& imoved;
};

// Periodic box: every particle but the dead ones is wrapped into it.
inline void periodic_box(Moved& p, Tally& t) {
  const int nw = wrap(p.x, rbnd.xmin, rbnd.xmax) + wrap(p.y, rbnd.ymin, rbnd.ymax) +
                 wrap(p.z, rbnd.zmin, rbnd.zmax);
  if (nw > 0) {
    ++t.nouter;
    t.imoved = 1;
  }
}

// Box: every listed gas particle draws, corrected or not.
inline void box(Moved& p, Tally& t) {
  double& x = p.x;
  double& y = p.y;
  double& z = p.z;
  const double h = p.h;
  double& vx = p.vx;
  double& vy = p.vy;
  double& vz = p.vz;
  const double delta = reinjection_depth(h);
  double* c[3] = {&x, &y, &z};
  double* v[3] = {&vx, &vy, &vz};
  const double lo[3] = {rbnd.xmin, rbnd.ymin, rbnd.zmin};
  const double hi[3] = {rbnd.xmax, rbnd.ymax, rbnd.zmax};
  bool fired = false;
  for (int a = 0; a < 3; ++a) {
    if (*c[a] <= lo[a]) {
      *v[a] = 0.0;
      *c[a] = lo[a] + delta;
      fired = true;
    }
    if (*c[a] >= hi[a]) {
      *v[a] = 0.0;
      *c[a] = hi[a] - delta;
      fired = true;
    }
  }
  if (fired) {
    ++t.nouter;
    t.imoved = 1;
  }
}

// Cylinder with an inner wall and flat ends.
inline void cylinder(Moved& p, Tally& t) {
  double& x = p.x;
  double& y = p.y;
  double& z = p.z;
  const double h = p.h;
  double& vx = p.vx;
  double& vy = p.vy;
  double& vz = p.vz;
  const double r2 = x * x + y * y;
  const double delta = reinjection_depth(h);
  bool marked = false;
  if (r2 > rbnd.rcyl * rbnd.rcyl) {
    move_radially(x, y, vx, vy, vz, std::sqrt(r2), rbnd.rcyl - delta, +1);
    marked = true;
  }
  // On the axis there is no radial direction to move along.
  if (r2 < diskbd.rmind * diskbd.rmind && r2 > 0.0) {
    move_radially(x, y, vx, vy, vz, std::sqrt(r2), diskbd.rmind + delta, -1);
    ++t.ninner;
  }
  if (z <= rbnd.zmin) {
    z = rbnd.zmin + delta;
    vz = 0.0;
    marked = true;
  }
  if (z >= rbnd.zmax) {
    z = rbnd.zmax - delta;
    vz = 0.0;
    marked = true;
  }
  if (marked) {
    ++t.nouter;
    t.imoved = 1;
  }
}

// Sphere: only particles beyond it draw.
inline void sphere(Moved& p, Tally& t) {
  double& x = p.x;
  double& y = p.y;
  double& z = p.z;
  const double h = p.h;
  double& vx = p.vx;
  double& vy = p.vy;
  double& vz = p.vz;
  const double r2 = x * x + y * y + z * z;
  if (r2 > rbnd.rmax * rbnd.rmax) {
    ++t.nouter;
    t.imoved = 1;
    const double delta = reinjection_depth(h);
    const double r = std::sqrt(r2), rnew = rbnd.rmax - delta;
    const double nx = x / r, ny = y / r, nz = z / r;
    const double vr = vx * nx + vy * ny + vz * nz;
    x = nx * rnew;
    y = ny * rnew;
    z = nz * rnew;
    if (vr > 0.0) {
      vx -= vr * nx;
      vy -= vr * ny;
      vz -= vr * nz;
    }
    rotation_correction(r / rnew, true, vx, vy, vz);
  }
}

// Cylinder with mirror walls and a periodic axis.
inline void mirror_cylinder(Moved& p, Tally& t) {
  double& x = p.x;
  double& y = p.y;
  double& z = p.z;
  double& vx = p.vx;
  double& vy = p.vy;
  double& vz = p.vz;
  const double r2 = x * x + y * y;
  if (r2 > rbnd.rcyl * rbnd.rcyl) {
    const double r = std::sqrt(r2), rnew = 2.0 * rbnd.rcyl - r;
    const double ex = x / r, ey = y / r;
    const double vr = vx * ex + vy * ey;
    x = ex * rnew;
    y = ey * rnew;
    if (vr > 0.0) {
      vx -= 2.0 * vr * ex;
      vy -= 2.0 * vr * ey;
    }
    rotation_correction(r / rnew, false, vx, vy, vz);
    ++t.ninner;
  }
  if (wrap(z, rbnd.zmin, rbnd.zmax) > 0) {
    ++t.nouter;
    t.imoved = 1;
  }
}

// Fixed torus: gas outside the tube is held at rest and cold.
inline void fixed_torus(Moved& p, Tally& t, FArray2<double>& vxyzu, int32_t i) {
  double& x = p.x;
  double& y = p.y;
  double& z = p.z;
  double& vx = p.vx;
  double& vy = p.vy;
  double& vz = p.vz;
  const double s = std::sqrt(x * x + y * y) - 1.0;
  if (s * s + z * z >= 0.04) {
    vx = 0.0;
    vy = 0.0;
    vz = 0.0;
    vxyzu(4, i) = 0.0;
  }
}

// Disc edges: the pressure-supported circular speed.
inline void disc_edges(Moved& p, Tally& t, int32_t i) {
  double& x = p.x;
  double& y = p.y;
  double& vx = p.vx;
  double& vy = p.vy;
  const double r2 = x * x + y * y;
  const double ro = rbnd.rcyl - 0.05, ri = diskbd.rmind + 0.05;
  const bool outer = r2 > ro * ro, inner = r2 < ri * ri;
  // At R = 0 there is no azimuthal direction: no correction.
  if ((outer || inner) && r2 > 0.0) {
    if (outer) ++t.nouter;
    if (inner) ++t.ninner;
    const double R = std::sqrt(r2), phi = std::atan2(y, x);
    const double v = supported_speed(R, eosq.vsound(i));
    vx = -v * std::sin(phi);
    vy = v * std::cos(phi);
  }
}

}  // namespace

void boundry(int32_t, const FArray1<int32_t>& list, int32_t n, FArray2<double>& xyzmh,
             FArray2<double>& vxyzu, int32_t& imoved) {
  const bool trace = debug.debugmode == "all";
  if (trace) fio::write_line(logun.iuprint, " entry subroutine boundary");
  imoved = 0;
  Tally t{0, 0, imoved};
  const int ibound = typef.ibound;

  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = list(k);
    const int8_t kind = phase.iphase(i);
    Moved p{xyzmh(1, i), xyzmh(2, i), xyzmh(3, i), xyzmh(5, i), vxyzu(1, i), vxyzu(2, i), vxyzu(3, i)};

    if (ibound == 11) {
      if (kind < 0) continue;
      periodic_box(p, t);
      continue;
    }
    if (kind != 0) continue;

    switch (ibound) {
      case 1:
        box(p, t);
        break;
      case 2:
        cylinder(p, t);
        break;
      case 3:
      case 6:
        sphere(p, t);
        break;
      case 12:
        mirror_cylinder(p, t);
        break;
      case 13:
        fixed_torus(p, t, vxyzu, i);
        break;
      case 103:
        disc_edges(p, t, i);
        break;
      default:
        break;
    }
  }

  if (t.ninner != 0)
    fio::write(logun.iuprint, "(A,I6)", {" number of corrections inner boundary:", t.ninner});
  if (t.nouter != 0)
    fio::write(logun.iuprint, "(A,I6)", {" number of corrections outer boundary:", t.nouter});
  if (trace) fio::write_line(logun.iuprint, " exit subroutine boundary");
}
