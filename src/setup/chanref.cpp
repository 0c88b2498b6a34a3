/*
 * Converts the particles of this process in place between coordinates that expand and rotate with
 * the run and those of the output. The scale factor at the current time sets how lengths, energies
 * and densities change, and the velocities also gain or lose the expansion and rotation terms. The
 * arrays do not record which frame they are in, so the caller must keep track and not apply one
 * direction twice.
 */
#include "setup/chanref.h"

#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/ener1.h"
#include "commons/expan.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/rotat.h"
#include "commons/typef.h"
#include "io/fio.h"

void chanref(int32_t direction) {
  if (debug.debugmode == "all") fio::write(logun.iuprint > 0 ? logun.iuprint : 6, "(A)", {" entry subroutine chanref"});
  const int32_t ic = typef.icoriolis;
  if (ic != 1 && ic != 2) return;
  // With vexpan = 0.1 at time 10, a = 2, f = 0.5, g = 0.125 and e = 0.025. Since a is divided by,
  // it must not be zero.
  const double a = 1.0 + expan.vexpan * gtime.gt;
  const double f = 1.0 / a;
  const double g = 1.0 / (a * a * a);
  const double e = expan.vexpan / (a * a);
  const double oma = rotat.omega * a;
  const double overa = rotat.omega / a;
  const double vexpan = expan.vexpan;
  for (int32_t i = 1; i <= part.npart; ++i) {
    // The old values are copied first because each velocity component mixes in another coordinate,
    // and the positions are rescaled below.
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
