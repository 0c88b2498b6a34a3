// Last stage of the "planet" set-up dialogue: the centre of mass, the
// bounding box, self-gravity, the velocities, dtmax from the free-fall time
// and the closing sequence (preparation, gap factor, smoothing lengths,
// temperature-profile energies, the run-parameter file).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/bodys.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/latti.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbin.h"
#include "commons/stepopt.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "base/runparams.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "planets/gapfactor.h"
#include "setup/planet_setup.h"
#include "prepare/preset.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"

namespace planet {

namespace {

using setup::say;

// Mass-weighted mean over the first n1 particles only; any others are neither counted nor moved.
// Every process still holds the full set here, so no sum across processes is needed. With zero
// total mass the centre is taken as the origin and a shift changes nothing. The bounding box comes
// last because it has to enclose the shifted positions.
void centre_and_box() {
  double s[4] = {0, 0, 0, 0};
  for (int32_t i = 1; i <= bodys.n1; ++i) {
    const double m = part.xyzmh(4, i);
    for (int k = 0; k < 3; ++k) s[k] += m * part.xyzmh(k + 1, i);
    s[3] += m;
  }
  const double c[3] = {s[3] != 0 ? s[0] / s[3] : 0.0, s[3] != 0 ? s[1] / s[3] : 0.0, s[3] != 0 ? s[2] / s[3] : 0.0};
  fio::write_free(6, {"Centre of mass (obj 1) is at: ", c[0], c[1], c[2]});
  say(" Do you want to set the centre of mass");
  say(" at zero ? (y/n) ");
  const char z = answers::letter(" Do you want to set the centre of mass at zero ? (y/n) ");
  if (z == 'y' || z == 'Y')
    for (int32_t i = 1; i <= bodys.n1; ++i)
      for (int k = 0; k < 3; ++k) part.xyzmh(k + 1, i) -= c[k];
  setup::bounding_box();
}

// Takes the squared radius. With omegainit = 1 and r2 = 4, "r" gives 0.5 and "s" gives 0.25. An
// unknown letter returns the value passed in, which starts at 0 in velocities(), so such an answer
// leaves the particles without rotation.
double profile_omega(char prof, double r2, double omega_prev) {
  switch (prof) {
    case 'e': return setbin.omegainit / std::exp(0.6667 * r2);
    case 'r': return setbin.omegainit / std::sqrt(r2);
    case 's': return setbin.omegainit / r2;
    default: return omega_prev;
  }
}

// A velocity dispersion of 5 km/s cut at 20 km/s, in code units.
double dispersion() {
  // Rejection sampling: a is drawn evenly between -20 and 20 km/s and kept with probability
  // exp(-s*s/2). A draw of 10 km/s has s = 2 and is kept about 13.5 percent of the time. The
  // number of random draws varies, so processes stay in step only if they make the same calls from
  // the same stream.
  for (;;) {
    const double a = (ran1(1) - 0.5) * 40.0;
    const double s = a / 5.0;
    const double w = ran1(1);
    if (w <= std::exp(-s * s / 2.0)) return a * 100000.0 * units.utime / units.udist;
  }
}

void velocities(Dialogue& d) {
  d.rottype = 'n';
  if (d.disctype == 'g') {
    say(" Do you want keplerian rotation :  (k)");
    say("        or  solid body rotation :  (s)");
    say("       or differential rotation :  (d)");
    say("      or rotation perpendicular :  (p)");
    say("      or Galactic rotation curve :  (v)");
    say("        or no internal rotation :  (n)");
    d.rottype = answers::letter(" Do you want keplerian rotation :  (k)");
  }
  const char rt = d.rottype;
  if (rt == 's' || rt == 'd' || rt == 'p') {
    say(" Enter angular velocity in rad/sec at radius=1");
    answers::numbers(" Enter angular velocity in rad/sec at radius=1", {setbin.omegainit});
    // The answer is in radians per second; multiplying by the time unit in seconds gives radians
    // per unit of code time.
    setbin.omegainit *= units.utime;
    if (rt == 'p' || rt == 'd') {
      say("     What rotation profile (omega)?");
      say("        omega ~ exponential (e) ?");
      say("        omega ~    1 over r (r) ?");
      say("        omega ~  1 over r^2 (s) ?");
      d.rotprofile = answers::letter("     What rotation profile (omega)?");
    }
  } else {
    say(" Enter mass for external forces");
    answers::numbers(" Enter mass for external forces", {xforce.xmass});
    // Orbital speeds grow as the square root of the central mass, so velocities laid for unit mass
    // need only this one factor.
    const double sq = std::sqrt(xforce.xmass);
    if (d.iplanetmode != 1) {
      for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
        const int32_t j = ptmass.listpm(i);
        // Until this line the slot holds the squared speed for unit central mass, and afterwards
        // the speed itself. It must therefore be done just once for each point mass.
        part.vxyzu(2, j) = std::sqrt(xforce.xmass * part.vxyzu(2, j));
        fio::write_free(6, {"Planet ", i, " vel ", part.vxyzu(2, j)});
      }
    }
    if (d.disctype == 'p') {
      fio::write_free(6, {"Sq mass ", sq});
      for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i)
        for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) *= sq;
    }
    if (d.disctype == 'b') {
      fio::write_free(6, {"Sq mass ", sq});
      // The planetesimals fill the last nplanetesimals slots, behind the gas. The gas is left out
      // here because it gets its velocities from keplerian() below.
      const int32_t first = part.npart - d.nplanetesimals + 1;
      for (int32_t i = first; i <= part.npart; ++i)
        for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) *= sq;
      if (typef.iexf == 7) {
        for (const char* l : {"##############################################", "WARNING: I am uncertain about changing the",
                              "         rotation frame for eccentric/inclined", "         orbits of planetesimals.",
                              "##############################################"})
          fio::write_free(6, {l});
        for (int32_t i = first; i <= part.npart; ++i) {
          const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
          const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i);
          const double r = std::sqrt(x * x + y * y);
          const double vr = (x * vx + y * vy) / r;
          const double vphi = r * ((x * vy - y * vx) / (r * r) - sq);
          const double phi = std::atan(y / x);
          part.vxyzu(1, i) = std::cos(phi) * vr - std::sin(phi) * vphi;
          part.vxyzu(2, i) = std::sin(phi) * vr + std::cos(phi) * vphi;
        }
      }
    }
  }
  if (rt == 's') {
    say(" Enter fractional rotation gradient along z per unit distance");
    answers::numbers(" Enter fractional rotation gradient along z per unit distance", {d.rotgrad});
    say(" Enter offset for rotation gradient along z");
    answers::numbers(" Enter offset for rotation gradient along z", {d.rotoffset});
  }
  // For the rotation curve omegainit holds a speed, not an angular velocity: 216 km/s in code
  // units. The sign makes the rotation clockwise seen from +z.
  if (rt == 'v') setbin.omegainit = -21600000.0 * units.utime / units.udist;

  const double omf = (d.rotframe == 'y' || d.rotframe == 'Y') ? 1.0 : 0.0;
  // Circular speed about the external mass, less a rigid rotation of rate 1 when the rotating
  // frame was chosen. With unit mass a particle at (1, 0) gets a y velocity of 1 at rest and 0 in
  // the rotating frame.
  auto keplerian = [&](int32_t i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
    const double r = std::sqrt(x * x + y * y);
    const double vk = std::sqrt(xforce.xmass / r);
    part.vxyzu(3, i) = 0;
    part.vxyzu(1, i) = omf * y - (y / r) * vk;
    part.vxyzu(2, i) = vk * x / r - omf * x;
  };
  if (d.disctype == 'b') {
    for (int32_t i = ptmass.nptmass + 1; i <= part.npart - d.nplanetesimals; ++i) keplerian(i);
    return;
  }
  if (d.disctype == 'p') return;
  // Lives outside the loop because profile_omega hands back the previous value for an unknown
  // profile.
  double om = 0;
  for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    switch (rt) {
      case 'k': keplerian(i); break;
      case 's': {
        // The rate varies linearly with height: a gradient of 0 and an offset of 1 give plain
        // solid-body rotation, while an offset of 0 as well stops it.
        const double f = z * d.rotgrad + d.rotoffset;
        part.vxyzu(3, i) = 0;
        part.vxyzu(1, i) = -setbin.omegainit * y * f;
        part.vxyzu(2, i) = setbin.omegainit * x * f;
        break;
      }
      case 'd':
        om = profile_omega(d.rotprofile, x * x + y * y, om);
        part.vxyzu(1, i) = -om * y;
        part.vxyzu(2, i) = om * x;
        part.vxyzu(3, i) = 0;
        break;
      case 'p':
        // This rotation is about the x axis, so the radius is measured in the y-z plane.
        om = profile_omega(d.rotprofile, y * y + z * z, om);
        part.vxyzu(1, i) = 0;
        part.vxyzu(2, i) = om * z;
        part.vxyzu(3, i) = -om * y;
        break;
      case 'v': {
        const double r2 = x * x + y * y, r = std::sqrt(r2);
        // The factor rises with radius and levels off at 1: about 0.707 at r = 1 and 0.995 at r =
        // 10, which gives the flat outer curve.
        const double vc = std::sqrt(r2 / (1.0 + r2));
        part.vxyzu(1, i) = -setbin.omegainit * vc * y / r;
        part.vxyzu(2, i) = setbin.omegainit * vc * x / r;
        part.vxyzu(3, i) = 0;
        for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) += dispersion();
        break;
      }
      default: part.vxyzu(1, i) = part.vxyzu(2, i) = part.vxyzu(3, i) = 0; break;
    }
  }
}


// The dialogue placed the same particle set on every process from the same
// random stream; the set exists once in the run, on the root process.  The
// counts of the objects (bodys) stay the totals of the run everywhere.
void keep_on_root() {
  if (mpi.iproc == 0) return;
  // The index tables are cleared while npart and nptmass still hold the old counts, since these
  // bound the loops.
  for (int32_t i = 1; i <= part.npart; ++i) ptmass.iptpart(i) = 0;
  for (int32_t l = 1; l <= ptmass.nptmass; ++l) ptmass.listpm(l) = 0;
  part.npart = 0;
  ptmass.nptmass = 0;
  active.nactive = 0;
}

}  // namespace

void closing(Dialogue& d) {
  centre_and_box();
  say(" Is self-gravity included? (y/n)");
  typef.iselfgrav = answers::letter(" Is self-gravity included? (y/n)") == 'y' ? 1 : 0;
  velocities(d);
  d.smooth = setup::ask_dtmax_and_smoothing();
  // Taken before keep_on_root sets npart to zero on the other processes; every process needs the
  // full number for iuniquemax below.
  const int32_t ntotal = part.npart;
  // Comes after velocities(), which may draw random numbers for each particle: with the full set
  // everywhere, all processes draw equally often.
  keep_on_root();
  if (typef.ipdvwork == 4) initial_abundances();
  int32_t mode = 1;
  preset(mode);
  if (typef.ibound == 100) gapfactor(planet2.radvar, rbnd.hmass, planet2.gapfac);
  if (d.smooth == 'y' || d.smooth == 'Y')
    hcalc();
  else
    fio::write_free(6, {"Warning: uset being called without rho set"});
  if (d.igeom == 10 && planetl.ltprof) profile_energies();
  presb.Bextx = presb.Bexty = presb.Bextz = 0;
  say("");
  say("");
  say(" END OF SETUP");
  wrinsph();
  unique.iuniquemax = ntotal;
  if (debug.debugname == "setpart") setup::debug_listing("(1X,5(1PE12.5,1X))");
}

}  // namespace planet

// The four stages share one dialogue record and must run in this order, since closing() works on
// the particles and settings that the earlier ones left.
void planet_setup() {
  planet::Dialogue d;
  planet::start(d);
  planet::placement(d);
  planet::thermal(d);
  planet::closing(d);
}
