/*
 * Adds to one particle's acceleration the forces that do not come from its neighbours: central
 * masses, planets, walls, a galactic disc and halo, the field of fexternalb, and the terms of a
 * rotating frame. externf_prepare first writes the shared state; externf then picks one option by
 * iexf, accumulates into ax, ay and az, and hands over the summed potential at the end. forcei
 * calls coriol as a separate step after externf, before it rescales the total for expansion.
 */
#include "sph/externf.h"

#include <cmath>
#include <string_view>

#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/ener1.h"
#include "commons/expan.h"
#include "commons/farray.h"
#include "commons/logun.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/polyk2.h"
#include "commons/prdrag.h"
#include "commons/pxpy.h"
#include "commons/rotat.h"
#include "commons/trunits.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "io/fio.h"
#include "mhd/fexternalb.h"
#include "sinks/planetpotential.h"

void externf_prepare(double t, int32_t iexf, int32_t irotpot) {
  if (iexf == 3) trunits.trpar(1) = 0.64;
  if (iexf == 5 && irotpot == 1)
    planetpotential(pxpy.px, pxpy.py, pxpy.pz, pxpy.imigrate, pxpy.tmigstop, pxpy.pmrate,
                    pxpy.rorbit_orig, t);
}

double spiral_potential(double x, double y, double z, double t) {
  const double r0 = trunits.trpar(1), narms = trunits.trpar(2), pitch = trunits.trpar(3);
  const double rsc = trunits.trpar(4), rho0 = trunits.trpar(5), omegap = trunits.trpar(6);
  const double hh = trunits.trpar(7);
  const double rr = std::sqrt(x * x + y * y);
  double phi;
  if (x == 0.0) {
    phi = y > 0.0 ? physcon.pi / 2.0 : (y < 0.0 ? -physcon.pi / 2.0 : 0.0);
  } else if (y == 0.0) {
    phi = x >= 0.0 ? 0.0 : physcon.pi;
  } else {
    // atan covers only -pi/2 to pi/2, so the left half-plane is shifted by pi: (-1, -1) gives pi/4
    // + pi = 5 pi/4.
    phi = std::atan(y / x);
    if (x < 0.0) phi += physcon.pi;
  }
  // The phase is constant along a logarithmic spiral of angle pitch and advances at the rate
  // omegap. The pitch must not be zero, since its tangent and sine are divisors.
  const double gam =
      narms * (phi - std::log(rr / r0) / std::tan(pitch) + omegap * (t + 3.153e15 / units.utime));
  double sum = 0.0;
  // Three harmonics, weighted by trpar(11) to trpar(13). The cosh factor is 1 in the plane z = 0
  // and falls with height.
  for (int n = 1; n <= 3; ++n) {
    const double kn = n * narms / (rr * std::sin(pitch));
    const double kh = kn * hh;
    const double bn = kh * (1.0 + 0.4 * kh);
    const double dn = (1.0 + kh + 0.3 * kh * kh) / (1.0 + 0.3 * kh);
    sum += (trunits.trpar(10 + n) / (kn * dn)) * std::cos(n * gam) *
           std::pow(1.0 / std::cosh(kn * z / bn), bn);
  }
  return -4.0 * physcon.pi * hh * rho0 * std::exp(-(rr - r0) / rsc) * sum;
}

double fbound(double rr, double rwall, double h0, double p) {
  if (h0 <= 0.0) {
    fio::write_free(6, {"Stop, hzero.LE.0 in fbound"});
    abort_job(1);
  }
  // The pieces of g meet at 2/3 (value 2/3), 1 (value 1/2) and 2 (value 0), so the push has no
  // jumps and ends two h0 from the wall. With p = 1, h0 = 0.1, rwall = 1 and rr = 0.95, f is 0.5,
  // g is 2/3 and the result is about -1.33.
  const double e = std::fabs(rr - rwall), f = e / h0;
  double g;
  if (f < 2.0 / 3.0)
    g = 2.0 / 3.0;
  else if (f < 1.0)
    g = 2.0 * f - 1.5 * f * f;
  else if (f < 2.0)
    g = 0.5 * (2.0 - f) * (2.0 - f);
  else
    g = 0.0;
  const double res = -0.1 * p * g / (e + 1e-14);
  if (rr > rwall) {
    fio::write_free(6, {"ERROR! particle crossed boundary"});
    fio::write_free(6, {"rr = ", rr, rwall, p, res});
    abort_job(1);
  }
  return res;
}

// Tapered planet force: (1 - T) Mp d / rp^3 towards the planet, with the taper
// T = ((2 Rs - rp)/Rs)^4 inside 2 Rs when tapering applies.
static void planet_pull(double dx, double dy, double dz, double mp, double rs, bool taper,
                        double& ax, double& ay, double& az, double& pot) {
  const double rp2 = dx * dx + dy * dy + dz * dz + 1e-20, rp = std::sqrt(rp2);
  double t = 0.0;
  // At rp = 1.5 rs, t is 0.0625 and about 94% of the pull remains; at rp = rs, t is 1 and the
  // force vanishes; deeper in, t exceeds 1 and the force points outwards.
  if (taper && rp <= 2.0 * rs) {
    const double l = (2.0 * rs - rp) / rs;
    t = l * l * l * l;
  }
  const double f = (1.0 - t) * mp / (rp2 * rp);
  ax -= f * dx;
  ay -= f * dy;
  az -= f * dz;
  pot -= mp / rp;
}

void externf(int32_t ipart, int32_t n, double t, const FArray2<double>& xyzmh,
             const FArray2<double>& vxyzu, double& ax, double& ay, double& az,
             const FArray1<float>& rho, int32_t iexf, int32_t ibound, int32_t irotpot,
             double* dpot) {
  // Slots above n and options outside 1 to 10 leave the acceleration and potential untouched.
  if (ipart > n || iexf < 1 || iexf > 10) return;
  const double x = xyzmh(1, ipart), y = xyzmh(2, ipart), z = xyzmh(3, ipart);
  const double h = xyzmh(5, ipart);
  const double rc2 = x * x + y * y, rc = std::sqrt(rc2);
  const double xm = xforce.xmass, mp = xforce.planetmass;
  const int ph = phase.iphase(ipart);
  double pot = 0.0;  // potential of the external masses
  switch (iexf) {
    case 1:
      az -= 10000.0 * units.utime * units.utime / units.udist;
      break;
    case 2:
      break;
    case 3: {
      // No force on the rotation axis, where the barrier has no finite value.
      if (rc2 <= 0.0) break;
      const double r = std::sqrt(rc2 + z * z), r3 = r * r * r;
      // rc cancels here, so b is 0.8 and the barrier is 0.64 / rc^3. In the plane z = 0 it
      // balances the central pull at about rc = 0.64, where both are near 2.44.
      const double b = 1.953125 * (0.64 / rc) * (0.64 / rc) * rc2;
      const double bar = b * b / (rc2 * rc);
      ax += bar * (x / rc) - 0.9999 * x / r3;
      ay += bar * (y / rc) - 0.9999 * y / r3;
      az -= 0.9999 * z / r3;
      break;
    }
    case 4:
      if (rc <= 1.0) {
        ax += 0.36 * x;
        ay += 0.36 * y;
      }
      break;
    case 5:
    case 7: {
      const double r2 = x * x + y * y + z * z + 1e-20, r = std::sqrt(r2);
      const double nx = x / r, ny = y / r, nz = z / r;
      ax -= xm * nx / r2;
      ay -= xm * ny / r2;
      az -= xm * nz / r2;
      pot -= xm / r;
      if (iexf == 7) {
        // Option 7 keeps its planet fixed at (1, 0, 0) and tapers its pull for every particle.
        planet_pull(x - 1.0, y, z, mp, planet2.planetradius * planet2.rplanet(1), true, ax, ay, az,
                    pot);
        break;
      }
      if (prdrag.rordrag != 0 && ph == 11) {
        // Radiation on phase 11 particles: an outward push of grainbeta times the central gravity,
        // with velocity terms that need the speed of light in code units.
        const double c = physcon.clight * units.utime / units.udist;
        const double k = prdrag.grainbeta * xm / r2;
        const double vx = vxyzu(1, ipart), vy = vxyzu(2, ipart), vz = vxyzu(3, ipart);
        const double vr = nx * vx + ny * vy + nz * vz;
        ax += k * ((1.0 - vr / c) * nx - vx / c);
        ay += k * ((1.0 - vr / c) * ny - vy / c);
        az += k * ((1.0 - vr / c) * nz - vz / c);
      }
      if ((ibound == 102 || ibound == 103) && ph == 0) {
        // This holds for r up to rmind. The push cancels the central pull at 0.005 inside rmind (l
        // = 1) and is 16 times as strong at 0.01 inside (l = 2).
        if (r - (diskbd.rmind - 0.01) <= 0.01) {
          const double l = (diskbd.rmind - r) / 0.005, l4 = l * l * l * l;
          ax += l4 * xm * nx / r2;
          ay += l4 * xm * ny / r2;
          az += l4 * xm * nz / r2;
        }
      }
      if (pxpy.imigrate == 1 && ph >= 1 && ph <= 9 && t < pxpy.tmigstop) {
        // A push along (-y, x), at right angles to the radius in the plane, applied to point
        // masses until tmigstop.
        const double w = 0.5 * pxpy.pmrate * std::sqrt(xm / (r2 * r));
        ax -= w * y / r;
        ay += w * x / r;
      }
      // Needs the position set by externf_prepare for this time; only gas (phase 0) feels the
      // tapered pull.
      if (irotpot == 1)
        planet_pull(x - pxpy.px, y - pxpy.py, z, mp, planet2.planetradius * planet2.rplanet(1),
                    ph == 0, ax, ay, az, pot);
      break;
    }
    case 6: {
      const double dx = -x, dy = -y, dz = 40.0 - z;
      const double r2 = dx * dx + dy * dy + dz * dz, r = std::sqrt(r2);
      ax += xm * dx / (r2 * r);
      ay += xm * dy / (r2 * r);
      az += xm * dz / (r2 * r);
      pot -= xm / r;
      break;
    }
    case 8: {
      const double q2 = 0.49;
      // Minus the gradient of trpar(8) * ln(d); q2 flattens the potential in z and trpar(9) keeps
      // d above zero at the centre.
      const double d = rc2 + z * z / q2 + trunits.trpar(9) * trunits.trpar(9);
      ax -= 2.0 * trunits.trpar(8) * x / d;
      ay -= 2.0 * trunits.trpar(8) * y / d;
      az -= 2.0 * trunits.trpar(8) * (z / q2) / d;
      const double r = std::sqrt(rc2 + z * z), b = trunits.trpar(15);
      const double halo = trunits.trpar(16) * (b / r) * (b / r) * (r - b * std::atan(r / b)) / r;
      ax -= halo * x;
      ay -= halo * y;
      az -= halo * z;
      // The spiral force is a forward difference of the potential with a step of a thousandth of
      // the smoothing length, so h must be non-zero.
      const double del = h / 1000.0;
      const double p0 = spiral_potential(x, y, z, t);
      ax -= (spiral_potential(x + del, y, z, t) - p0) / del;
      ay -= (spiral_potential(x, y + del, z, t) - p0) / del;
      az -= (spiral_potential(x, y, z + del, t) - p0) / del;
      break;
    }
    case 9: {
      double fx = 0, fy = 0, fz = 0;
      fexternalb(x, y, z, h, rho(ipart), fx, fy, fz);
      ax += fx;
      ay += fy;
      az += fz;
      break;
    }
    case 10: {
      const double p = 10.0 * polyk2.RK2 * std::pow(polyk2.rhozero, cgas.gamma - 1.0) * 2.0 *
                       cgas.gamma / 3.0;
      // The wall stands at cylinder radius 1, and fbound ends the run for a particle beyond it.
      // The result is negative for positive p, hence inwards.
      const double aw = fbound(rc, 1.0, xforce.hzero, p);
      if (rc > 1e-20) {
        ax += aw * x / rc;
        ay += aw * y / rc;
      }
      break;
    }
    default:
      break;
  }
  // Options that set no potential skip this. forcei passes its own running sum as dpot and adds
  // that to poten later.
  if (pot != 0.0) {
    if (dpot)
      *dpot += pot;
    else
      ener1.poten(ipart) = static_cast<float>(ener1.poten(ipart) + pot);
  }
}

void coriol(int32_t ipart, int32_t n, double t, const FArray2<double>& xyzmh,
            const FArray2<double>& vxyzu, double& ax, double& ay, double& az) {
  if (ipart > n || (typef.icoriolis != 1 && typef.icoriolis != 2)) return;
  // Without expansion s is 1, c1 is 0, and the usual 2 om and om^2 remain. When iexpansion is on,
  // forcei later divides by the same s cubed, which cancels that factor in c2 and c3.
  const double om = rotat.omega, s = 1.0 + expan.vexpan * t;
  const double c1 = 2.0 * om * expan.vexpan * s * s, c2 = 2.0 * om * s * s * s,
               c3 = om * om * s * s * s;
  const double x = xyzmh(1, ipart), y = xyzmh(2, ipart), z = xyzmh(3, ipart);
  const double vx = vxyzu(1, ipart), vy = vxyzu(2, ipart), vz = vxyzu(3, ipart);
  double d1, d2;
  // Value 1 rotates in the x-y plane, value 2 in the y-z plane with the same coefficients.
  if (typef.icoriolis == 1) {
    d1 = c2 * vy + c1 * y + c3 * x;
    d2 = -c2 * vx - c1 * x + c3 * y;
    ax += d1;
    ay += d2;
  } else {
    d1 = c2 * vz + c1 * z + c3 * y;
    d2 = -c2 * vy - c1 * y + c3 * z;
    ay += d1;
    az += d2;
  }
  if (std::string_view(debug.debugname.c, 7) == "coriol ")
    fio::write(logun.iuprint, "(1PE12.5,1X,1PE12.5)", {d1, d2});
}
