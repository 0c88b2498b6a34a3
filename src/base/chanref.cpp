/*
 * Rescales the shared particle arrays between two frames, corrects accelerations for expansion,
 * and stirs or heats a particle set. The frame change and the acceleration correction both build
 * the scale factor a = 1 + vexpan * time, the first from gtime.gt and the second from its
 * argument. The set-up routine stands apart: it searches for a radius by counting particles, then
 * changes energies and velocities in place. Nothing records which frame the arrays are in, so
 * callers must pair the two directions themselves.
 */
#include "base/chanref.h"

#include <cmath>
#include <cstddef>

#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/ener1.h"
#include "commons/expan.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/rotat.h"
#include "commons/trans.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"

void chanref(int32_t direction) {
  if (debug.debugmode == "all") fio::write(logun.iuprint > 0 ? logun.iuprint : 6, "(A)", {" entry subroutine chanref"});
  const int32_t ic = typef.icoriolis;
  if (ic != 1 && ic != 2) return;
  // With vexpan = 0 this gives a = 1, and only the rotation terms change anything. The factors
  // below divide by a, so it must not be zero.
  const double a = 1.0 + expan.vexpan * gtime.gt;
  const double f = 1.0 / a;
  const double g = 1.0 / (a * a * a);
  const double e = expan.vexpan / (a * a);
  // Positions are still unscaled when the velocities are formed, so the rotation term carries a:
  // with a = 2, omega = 3 and y = 1, the output y is 2 and the term is 6.
  const double oma = rotat.omega * a;
  const double overa = rotat.omega / a;
  const double vexpan = expan.vexpan;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i), vz = part.vxyzu(3, i);
    if (direction == 1) {
      // Working to output frame: undo the expansion, add the frame rotation.
      if (ic == 1) {
        part.vxyzu(1, i) = a * vx + vexpan * x - oma * y;
        part.vxyzu(2, i) = a * vy + vexpan * y + oma * x;
        part.vxyzu(3, i) = a * vz + vexpan * z;
      } else {
        part.vxyzu(1, i) = a * vx + vexpan * x;
        part.vxyzu(2, i) = a * vy + vexpan * y - oma * z;
        part.vxyzu(3, i) = a * vz + vexpan * z + oma * y;
      }
      for (int k = 1; k <= 3; ++k) part.xyzmh(k, i) *= a;
      part.xyzmh(5, i) *= a;
      part.vxyzu(4, i) *= f;
      densi.rho(i) = static_cast<float>(static_cast<double>(densi.rho(i)) * g);
      ener1.poten(i) = static_cast<float>(static_cast<double>(ener1.poten(i)) * f);
    } else {
      // Output to working frame.
      if (ic == 1) {
        part.vxyzu(1, i) = vx / a - e * x + overa * y;
        part.vxyzu(2, i) = vy / a - e * y - overa * x;
        part.vxyzu(3, i) = vz / a - e * z;
      } else {
        part.vxyzu(1, i) = vx / a - e * x;
        part.vxyzu(2, i) = vy / a - e * y + overa * z;
        part.vxyzu(3, i) = vz / a - e * z - overa * y;
      }
      for (int k = 1; k <= 3; ++k) part.xyzmh(k, i) /= a;
      part.xyzmh(5, i) /= a;
      part.vxyzu(4, i) /= f;
      densi.rho(i) = static_cast<float>(static_cast<double>(densi.rho(i)) / g);
    }
  }
}

void homexp(int32_t i, int32_t n, double t, const double* vxyzu, double& ax, double& ay, double& az) {
  if (i > n) return;
  const double a = 1.0 + expan.vexpan * t;
  const double a3 = a * a * a;
  const double w = 2.0 * (expan.vexpan / a);
  // Particles count from 1 with four values each, so i = 3 starts at offset 8.
  const double* v = vxyzu + 4 * static_cast<std::ptrdiff_t>(i - 1);
  ax = ax / a3 - w * v[0];
  ay = ay / a3 - w * v[1];
  az = az / a3 - w * v[2];
}

void modif() {
  if (debug.debugmode == "all") fio::write(logun.iuprint > 0 ? logun.iuprint : 6, "(A)", {" entry subroutine modif"});
  const int32_t n = part.npart;
  // For n = 1000 and fracinner = 0.25 the target is 251. A fraction of 1 gives n + 1, which the
  // check refuses, as it does an empty set.
  const double k = std::trunc(n * trans.fracinner) + 1.0;
  // The search below only ends when the inner count can reach k.
  if (!(k <= n)) fail("ERROR - modif: the inner fraction asks for more particles than npart:", {k, n});
  auto inside = [&](double r) {
    int64_t c = 0;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      if (std::sqrt(x * x + y * y + z * z) < r) ++c;
    }
    return static_cast<double>(c);
  };
  double r = 0, step = 0.005;
  for (;;) {
    const double c = inside(r);
    if (c == k) break;
    if (c > k) {
      // On overshoot, go back to the last radius that held too few particles and retry with a
      // shorter step. Particles at equal distances can make the count jump past k, so the search
      // also stops once the step falls below 1e-4, leaving r at that smaller radius.
      r -= step;
      step /= 1.5;
      if (step < 1e-4) break;
      r += step;
      continue;
    }
    r += step;
  }
  const double rsup = r;
  fio::write_free(6, {"rsup=", rsup});
  double min = 0, mtot = 0;
  if (trans.ichange == 1 || trans.ichange == 2) {
    for (int32_t i = 1; i <= n; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      const double d = std::sqrt(x * x + y * y + z * z);
      mtot += part.xyzmh(4, i);
      if (d <= rsup) {
        part.vxyzu(4, i) += trans.ufactor;
        min += part.xyzmh(4, i);
      }
      if (trans.ichange == 2) {
        const double d5 = std::pow(d, 5.0);
        const double s = expan.vexpan * (-13.0 * d5 * d5 - 7.0 * d5) / 20.0;
        // The velocity is replaced, not added to: a radial part proportional to position plus a
        // rotation about z.
        part.vxyzu(1, i) = x * s / trans.rexpand - rotat.omega * y;
        part.vxyzu(2, i) = rotat.omega * x + y * s / trans.rexpand;
        part.vxyzu(3, i) = z * s / trans.rexpand;
      }
    }
  }
  fio::write_free(6, {"mass ratio ", mtot != 0 ? min / mtot : 0.0});
}
