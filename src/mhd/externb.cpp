// The external magnetic field defined in the torus frame.  A field geometry
// supplies, at a point, the torus components of the field, the radial
// derivative of its poloidal component, the current density, a radial force
// and the pressure scale of the wall force.  This build has no geometry
// (tokamak::iBext names none), so every evaluation stops the run after the
// frame and the density guard.  Stops go through fail, which prints under
// the failure lock and ends the whole job also from a force-loop thread, so
// the text appears once however many threads reach it.
#include "mhd/externb.h"

#include "commons/mhd.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "mhd/fexternalb.h"
#include "mhd/torus.h"
#include "sph/externf.h"

namespace {

struct TorusField {
  double Br = 0, Bt = 0, Bp = 0, dBtdr = 0;
  double Jr = 0, Jt = 0, Jp = 0;
  double fr = 0, pscale = 0;
};

// The field geometry named by iBext at distance r from the ring.
TorusField field_geometry(double /*r*/) {
  switch (tokamak::iBext) {
    default:
      fail("unknown/unimplemented iBext in COMMONS/tokamak");
  }
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

enum class Mode { Bfield, Fext, All };

Mode mode_of(std::string_view mode) {
  if (starts(mode, "Bfield")) return Mode::Bfield;
  if (starts(mode, "fext")) return Mode::Fext;
  if (starts(mode, "all")) return Mode::All;
  fail("ERROR: unknown string in call to externBfield");
}

void density_guard(double rho) {
  if (rho <= 1e-14) fail(" rho <= tiny in externalBfield !!!");
}

}  // namespace

void externbfield(double x, double y, double z, double /*h*/, double vx, double vy, double vz,
                  double rho, double Bintx, double Binty, double Bintz, double Jintx,
                  double Jinty, double Jintz, double& Bextx, double& Bexty, double& Bextz,
                  double& fextx, double& fexty, double& fextz, double& advx, double& advy,
                  double& advz, std::string_view mode) {
  double ct, st, cp, sp, R, Rinv, r, r2, rinv;
  get_torus_factors(x, y, z, ct, st, cp, sp, R, Rinv, r, r2, rinv);
  density_guard(rho);
  const double rhoinv = 1.0 / rho;
  TorusField g = field_geometry(r);
  switch (mode_of(mode)) {
    case Mode::Bfield:
      vec_rthetaphi_to_xyz(g.Br, g.Bt, g.Bp, Bextx, Bexty, Bextz, ct, st, cp, sp);
      break;
    case Mode::Fext:
      g.fr += fbound(r, tokamak::rwall, xforce.hzero, g.pscale);
      vec_rthetaphi_to_xyz(g.fr, 0.0, 0.0, fextx, fexty, fextz, ct, st, cp, sp);
      break;
    case Mode::All: {
      vec_rthetaphi_to_xyz(g.Br, g.Bt, g.Bp, Bextx, Bexty, Bextz, ct, st, cp, sp);
      double Jx, Jy, Jz;
      vec_rthetaphi_to_xyz(g.Jr, g.Jt, g.Jp, Jx, Jy, Jz, ct, st, cp, sp);
      g.fr += fbound(r, tokamak::rwall, xforce.hzero, g.pscale);
      vec_rthetaphi_to_xyz(g.fr, 0.0, 0.0, fextx, fexty, fextz, ct, st, cp, sp);
      // (J_own x B_ext + J_ext x B_own) / rho
      fextx += ((Jinty * Bextz - Jintz * Bexty) + (Jy * Bintz - Jz * Binty)) * rhoinv;
      fexty += ((Jintz * Bextx - Jintx * Bextz) + (Jz * Bintx - Jx * Bintz)) * rhoinv;
      fextz += ((Jintx * Bexty - Jinty * Bextx) + (Jx * Binty - Jy * Bintx)) * rhoinv;
      get_advectionterm(g.Br, g.Bt, g.Bp, g.dBtdr, vx, vy, vz, advx, advy, advz, rinv, Rinv, ct,
                        st, cp, sp);
      break;
    }
  }
}

double bexternal(double x, double y, double z, int icomp) {
  double ct, st, cp, sp, R, Rinv, r, r2, rinv;
  get_torus_factors(x, y, z, ct, st, cp, sp, R, Rinv, r, r2, rinv);
  const TorusField g = field_geometry(r);
  double b[3];
  (void)mode_of("Bfield");
  vec_rthetaphi_to_xyz(g.Br, g.Bt, g.Bp, b[0], b[1], b[2], ct, st, cp, sp);
  if (icomp < 1 || icomp > 3) fail("error in Bexternal call");
  return b[icomp - 1];
}

void fexternalb(double x, double y, double z, double h, double rho, double& fx, double& fy,
                double& fz) {
  double bx, by, bz, ax, ay, az;
  externbfield(x, y, z, h, 0.0, 0.0, 0.0, rho, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, bx, by, bz, fx, fy,
               fz, ax, ay, az, "fext");
}
