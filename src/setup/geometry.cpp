// Stages 2, 3 and 6 of the set-up dialogue: the shape of the region the gas
// fills, the boundary conditions of the run, the region's volume; and the
// adjustment of a periodic box to the close-packed lattice.
#include <cmath>
#include <string>

#include "commons/astrcon.h"
#include "commons/binary.h"
#include "commons/crpart.h"
#include "commons/diskbd.h"
#include "commons/gtime.h"
#include "commons/inactive.h"
#include "commons/new.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbin.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"

namespace setup {

namespace {

// Gives the length unit in cm as text for the prompts. The bounds are answered as multiples of it,
// so an answer of 1 means one udist.
std::string in_units() { return fio::fmtPE(units.udist, 14, 5); }

void particle_set_up_header() {
  say("");
  say("");
  say(" PARTICLE SET UP ");
  say("");
}

// Encloses the sphere in its circumscribed cube, centred on the origin. The radius rmax must
// already hold the answer, because all six faces and rcyl are copied from it.
void set_box_from_rmax() {
  rbnd.xmax = rbnd.ymax = rbnd.zmax = rbnd.rcyl = rbnd.rmax;
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -rbnd.rmax;
}

// Bounds of the disc-like geometries from rcyl and the height ratio.
void disc_bounds(double hr) {
  // The ratio hr gives the half-height, and rmax becomes the distance from the centre to the rim
  // of the top or bottom face. With rcyl = 1 and hr = 0.1, zmax is 0.1 and rmax is sqrt(1.01),
  // about 1.005.
  rbnd.zmax = rbnd.rcyl * hr;
  rbnd.zmin = -rbnd.zmax;
  rbnd.xmax = rbnd.ymax = rbnd.rcyl;
  rbnd.xmin = rbnd.ymin = -rbnd.rcyl;
  rbnd.rmax = std::sqrt(rbnd.rcyl * rbnd.rcyl + rbnd.zmax * rbnd.zmax);
}

void disc_prompt(const char* what, const char* ratio) {
  particle_set_up_header();
  say(std::string(" Maximum and minimum radius of ") + what);
  say(" in units of " + in_units() + "(cm): rmaxd, rmind,");
  say(std::string(" and the ") + ratio + " height to radius ratio, h/r");
}

// Shared by geometries 9 and 10. It settles whether the planet's radius stays in planetradius or
// becomes the accretion radius of the point mass, then derives the values that depend on that
// choice.
void planet_questions(Dialogue& d) {
  say("Enter radius for planet");
  answers::numbers("Enter radius for planet", {planet2.planetradius});
  double rp = planet2.planetradius;
  // Applies only when the run has exactly one point mass. The smoothing length is changed in the
  // first-stage copy d.pm, since later passes restart from that copy, and install_point_masses
  // then carries it into the particle slots.
  if (d.igeom == 10 && ptmass.nptmasstot == 1 && !d.pm.empty()) {
    if (d.pm[0].type == 5) {
      ptmass.raccout = ptmass.raccin = 1e-8;
      d.pm[0].h = 1e-8;
    } else {
      // The radius has to be copied to the accretion radii and to h before it is cleared. The
      // local rp is cleared with it, so hzero and the whole of rplanet come out as zero below.
      ptmass.raccout = ptmass.raccin = planet2.planetradius;
      d.pm[0].h = planet2.planetradius;
      planet2.planetradius = 0;
      rp = 0;
    }
    install_point_masses(d);
  }
  xforce.hzero = rp / 5.0;
  inactive.nlistinactive = 0;
  std::vector<fio::FItem> line{"RPLANET = "};
  // All ten entries get the same ratio to the planet's radius, and the line printed shows the
  // products in code units. At time 0 a radius of 0.05 gives 0.06 / 0.05 = 1.2, and the excess
  // decays as gt grows. The test on rp avoids a division by zero after the radius was handed to
  // the point mass.
  for (int k = 1; k <= 10; ++k) {
    planet2.rplanet(k) = rp != 0 ? (rp + 0.01 * std::exp(-4.0 * gtime.gt / physcon.pi)) / rp : 0.0;
    line.emplace_back(rp * planet2.rplanet(k));
  }
  fio::write_free(6, line);
  // The external-force choice follows from the geometry without a question: 7 for geometry 9, and
  // 5 for geometry 10, the only other caller.
  typef.iexf = d.igeom == 9 ? 7 : 5;
}

}  // namespace

void geometry_menu(Dialogue& d) {
  say("");
  say("");
  say(" INITIAL CLOUD GEOMETRY ");
  say("");
  say("                       cube : 1 ");
  say("                   cylinder : 2 ");
  say("                     sphere : 3 ");
  say("             accretion disc : 4 ");
  say("                  ellipsoid : 5 ");
  say("  constant angular momentum : 6 ");
  say("           sphere with hole : 7 ");
  say("            sphere in a box : 8 ");
  say("             planet in disc : 9 ");
  say("       planet in whole disc : 10 ");
  d.igeom = answers::menu_number(" INITIAL CLOUD GEOMETRY ", 1, 10);
  // Cleared because geometry_bounds sets only the radii that belong to the chosen geometry.
  // Without this a hole radius from earlier use would stay in rmind for a shape that never asks
  // for one.
  rbnd.rmax = 0;
  rbnd.rcyl = 0;
  diskbd.rmind = 0;
  d.iredo = 1;
  // Keeps the answer itself, since geometry_bounds turns geometry 8 into 3 in igeom.
  d.igeom_read = d.igeom;
}

// Asks for the dimensions of the chosen shape and turns them into a bounding box. Every branch has
// to leave all six faces set, because the extents at the end are taken from them.
void geometry_bounds(Dialogue& d) {
  const std::string box_prompt =
      " Bounds of particle distribution in units of " + in_units() + " (cm):  xmin, xmax, ymin, ymax, zmin, zmax";
  switch (d.igeom) {
    case 1:
      particle_set_up_header();
      say(box_prompt);
      answers::numbers(box_prompt, {rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax, rbnd.zmin, rbnd.zmax});
      rbnd.rcyl = std::sqrt((rbnd.xmax / 2) * (rbnd.xmax / 2) + (rbnd.ymax / 2) * (rbnd.ymax / 2));
      rbnd.rmax = std::sqrt(rbnd.rcyl * rbnd.rcyl + (rbnd.zmax / 2) * (rbnd.zmax / 2));
      break;
    case 2: {
      particle_set_up_header();
      const std::string q = " Bounds of particle distribution in units of " + in_units() + "(cm): rcyl, L/D";
      say(q);
      double ld = 0;
      answers::numbers(q, {rbnd.rcyl, ld});
      // L/D is length over diameter, so radius times ratio is the half-length. With rcyl = 1 and
      // L/D = 3 the cylinder runs from z = -3 to 3, a length of 6 over a diameter of 2.
      rbnd.zmax = rbnd.rcyl * ld;
      rbnd.zmin = -rbnd.zmax;
      rbnd.xmax = rbnd.ymax = rbnd.rcyl;
      rbnd.xmin = rbnd.ymin = -rbnd.rcyl;
      rbnd.rmax = std::sqrt(rbnd.rcyl * rbnd.rcyl + rbnd.zmax * rbnd.zmax);
      break;
    }
    case 3:
    case 7:
    case 8: {
      particle_set_up_header();
      const std::string q = " Bounds of particle distribution in units of " + in_units() + "(cm):  rmax";
      say(q);
      answers::numbers(q, {rbnd.rmax});
      if (d.igeom == 7) {
        say(" Inner hole radius:  rmind");
        answers::numbers(" Inner hole radius:  rmind", {diskbd.rmind});
      }
      set_box_from_rmax();
      // The bounds in rbnd stay those of the sphere; the surrounding box is kept apart in d.box.
      if (d.igeom == 8) {
        say("");
        say("");
        say(" BOX SET UP ");
        say("");
        say(box_prompt);
        answers::numbers(box_prompt, {d.box[0], d.box[1], d.box[2], d.box[3], d.box[4], d.box[5]});
        say(" Enter density contrast between sphere and box");
        answers::numbers(" Enter density contrast between sphere and box", {d.contrast});
        say(" Do you want pressure equilibrium or not (y/n)?");
        d.pequil = answers::letter(" Do you want pressure equilibrium or not (y/n)?");
        // From here the region is an ordinary sphere, so region_volume takes its case 3. Only
        // igeom_read still tells that a box was asked for.
        d.igeom = 3;
      }
      break;
    }
    case 4:
    case 5:
    case 10: {
      disc_prompt(d.igeom == 5 ? "ellipsoid" : "disk", d.igeom == 5 ? "ellipsoid" : "disk");
      double hr = 0;
      answers::numbers(" Maximum and minimum radius", {rbnd.rcyl, diskbd.rmind, hr});
      if (d.igeom == 10) {
        // Reset first, so that answering u on a repeated pass drops a temperature profile chosen
        // earlier.
        planetl.ltprof = 0;
        say(" Use standard u propto r^-0.5 initial disc");
        say(" (u) or set a specific temperature profile (t)?");
        if (answers::menu_letter(" Use standard u propto r^-0.5 initial disc", "ut") == 't') {
          planetl.ltprof = 1;
          say("Please choose a temperature profile for the disc");
          say("i.e. T propto r^tprof, where tprog = -1");
          answers::numbers("Please choose a temperature profile for the disc", {planet2.tprof});
        }
        planet2.HoverR = hr;
      }
      disc_bounds(hr);
      if (d.igeom == 10) planet_questions(d);
      break;
    }
    case 6: {
      particle_set_up_header();
      say(" Maximum radius of cloud");
      say(" in units of " + in_units() + "(cm): rmax,");
      answers::numbers(" Maximum radius of cloud", {rbnd.rmax});
      // Angular velocity of a circular orbit at one length unit, worked out in cgs units for
      // display only. The value stored below is in code units.
      const double omega = std::sqrt(physcon.gravconst * setbin.ptmasssum * units.umass /
                                     (units.udist * units.udist * units.udist));
      say("");
      say(" Angular velocity in rad/s at radius=1 is " + fio::fmtPE(omega, 14, 6) + " for circular orbit");
      say("");
      say(" Enter angular velocity at radius=1 in fraction of above units");
      double f = 0;
      answers::numbers(" Enter angular velocity at radius=1 in fraction of above units", {f});
      // The circular value at radius 1 in code units is sqrt(ptmasssum), which takes the
      // gravitational constant as 1. A fraction of 0.5 with a total point mass of 4 gives 1.
      setbin.omegainit = f * std::sqrt(setbin.ptmasssum);
      say("");
      say(" Enter radial velocity in fraction of free-fall         units");
      answers::numbers(" Enter radial velocity in fraction of free-fall units", {binary.fracrad});
      // The gas starts at the accretion radius, the same inner edge that region_volume subtracts
      // for this geometry.
      diskbd.rmind = ptmass.raccout;
      set_box_from_rmax();
      break;
    }
    case 9: {
      particle_set_up_header();
      say(" Variation of radius of disk");
      say(" in units of " + in_units() + "(cm): variation,");
      say(" and the disk height to radius ratio, h/r, and the phirange");
      answers::numbers(" Variation of radius of disk", {planet2.radvar, planet2.HoverR, planet2.phirange});
      // The section is centred on radius 1, so radvar is the half-width of the ring. With radvar =
      // 0.2 and HoverR = 0.05, ro is 1.2, zmax is 10 x 0.05 x 1.2 = 0.6 and rmax is about 1.34.
      // The radius rcyl is not set here.
      const double ro = 1.0 + planet2.radvar;
      rbnd.xmax = rbnd.ymax = ro;
      rbnd.xmin = rbnd.ymin = -ro;
      rbnd.zmax = 10.0 * planet2.HoverR * ro;
      rbnd.zmin = -rbnd.zmax;
      rbnd.rmax = std::sqrt(ro * ro + rbnd.zmax * rbnd.zmax);
      planet_questions(d);
      break;
    }
    default: break;
  }
  d.Lx = rbnd.xmax - rbnd.xmin;
  d.Ly = rbnd.ymax - rbnd.ymin;
  d.Lz = rbnd.zmax - rbnd.zmin;
}

// Reads the boundary type and the values that type needs, then clears the accretion counters and
// angular-momentum sums whichever type was chosen.
void boundaries(Dialogue& d) {
  say("");
  say("");
  say(" Do you want boundaries?");
  say("                               0 : no boundaries");
  say("   Reflective constant volume boundries with ghosts:");
  say("                               1 : cartesian boundaries");
  say("                               2 : cylindrical boundaries");
  say("                               3 : spherical boundaries");
  say("   Constant pressure boundaries - subtract pressure:");
  say("                               7 : cons. pres. boundaries");
  say("   Cartesian periodic boundaries with ghosts:");
  say("                              11 : periodic boundaries");
  say("   Dead particle boundaries:");
  say("                               8 : constant N particles");
  say("                              90 : constant N infall, constant angular momentum");
  say("                              91 : constant N infall, constant omega");
  say("                             100 : planet in disc section");
  say("                             102 : planet in whole disc");
  say("                             103 : planet in whole disc (sub-Kep in/out)");
  answers::numbers(" Do you want boundaries?", {typef.ibound});
  const int32_t b = typef.ibound;
  // Accepts the whole range 0 to 11, including 4, 5, 6, 9 and 10, which the menu does not list and
  // which lead to no further questions.
  if (!((b >= 0 && b <= 11) || b == 90 || b == 91 || b == 100 || b == 102 || b == 103))
    answers::refuse_answer(" Do you want boundaries?", std::to_string(b),
                           "the menu takes 0 to 11, 90, 91, 100, 102 or 103");
  switch (typef.ibound) {
    case 7: {
      say("");
      say("   What is the external temperature (units K) ");
      say("   (-ve=use setup values)?");
      answers::numbers("   What is the external temperature (units K) ", {d.text});
      // Zero counts like a negative answer, here and for the density, because both tests ask for a
      // value above zero. The external pressure is set only when both answers are positive.
      if (d.text > 0) {
        // Specific internal energy of a monatomic ideal gas, 3/2 R T / mu, converted from cgs to
        // code units.
        d.uext = 1.5 * physcon.rgasconst * d.text / (astrcon.molweight * units.uenerg);
        say("");
        say("   External density (gm/cc) (-ve=use rhozero)?");
        double rho = 0;
        answers::numbers("   External density (gm/cc) (-ve=use rhozero)?", {rho});
        if (rho > 0) {
          d.rhoext = rho / units.udens;
          // The matching ideal-gas pressure, (2/3) u rho, with both factors already in code units.
          presb.pext = (2.0 / 3.0) * d.uext * d.rhoext;
        } else {
          // The zero or negative answer is stored as it stands and serves as the mark for using
          // rhozero.
          d.rhoext = rho;
        }
      } else {
        d.rhoext = 1;
      }
      break;
    }
    case 8:
      say("");
      say("   What is the dead particle radius?");
      answers::numbers("   What is the dead particle radius?", {binary.deadrad});
      say("");
      say("   How many particles to accrete before stopping?");
      answers::numbers("   How many particles to accrete before stopping?", {binary.nstop});
      say("");
      say("   How many particles from end start fast dumping?");
      answers::numbers("   How many particles from end start fast dumping?", {binary.nfastdump});
      break;
    case 90:
    case 91:
      say("");
      say("   What is the dead particle radius?");
      answers::numbers("   What is the dead particle radius?", {binary.deadrad});
      say("");
      say("   How many particles in shell near outer boundary?");
      answers::numbers("   How many particles in shell near outer boundary?", {crpart.Nshell});
      say("");
      say("   What is the minimum radius of the shell?");
      answers::numbers("   What is the minimum radius of the shell?", {crpart.Rshell});
      // Replaces any hole radius answered with the geometry. The volume stage comes later, so for
      // geometries 4, 5, 7 and 10 it subtracts the hole with this radius.
      diskbd.rmind = crpart.Rshell;
      break;
    default: break;
  }
  binary.nreassign = binary.naccrete = binary.nkill = 0;
  binary.anglostx = binary.anglosty = binary.anglostz = 0;
}

// Enlarges the box until it holds whole periods of the close-packed lattice, so that the pattern
// continues across opposite faces. It replaces the wanted particle number by the lattice's own
// count.
void periodic_adjustment(Dialogue& d, bool box) {
  if (!box) {
    fio::write_free(6, {"Adjust boundaries for lattice periodicity?"});
    const char c = answers::letter("Adjust boundaries for lattice periodicity?");
    if (c != 'y' && c != 'Y') return;
  }
  // Distances between rows and between layers of close-packed spheres in units of the spacing:
  // sqrt(3)/2 and sqrt(2/3).
  constexpr double fy = 0.8660254037844386, fz = 0.8164965809277259;
  const double h1 = d.h1;
  auto count = [](double v) {
    // Checked before the cast, since converting a NaN or a value beyond the integer range is
    // undefined. The limit also keeps the largest count, 3 x 2.0e8 + 3, within 32 bits.
    if (!std::isfinite(v) || v < 0 || v > 2.0e8)
      answers::refuse("the periodic lattice counts are out of range for the spacing");
    return static_cast<int32_t>(v);
  };
  // Rows repeat after two and layers after three, so nx and ny must be even and nz a multiple of
  // 3. For a unit cube and h1 = 0.3 the truncated quotients are all 1, giving 4, 4 and 6, or 96
  // particles.
  d.nx = 2 * count(0.5 * d.Lx / h1) + 2;
  d.ny = 2 * count(0.5 * d.Ly / (fy * h1)) + 2;
  d.nz = 3 * count(0.333333333 * d.Lz / (fz * h1)) + 3;
  const int64_t n = static_cast<int64_t>(d.nx) * d.ny * d.nz;
  if (n > INT32_MAX) answers::refuse("the periodic lattice holds more than 2147483647 particles");
  newset.npartwanted = static_cast<int32_t>(n);
  // The new box is centred on the origin even if the answered bounds were not; only their extents
  // entered the counts. In the example xmax becomes 4 x 0.3 / 2 = 0.6, so Lx grows from 1 to 1.2.
  rbnd.xmax = d.nx * h1 / 2;
  rbnd.ymax = d.ny * fy * h1 / 2;
  rbnd.zmax = d.nz * fz * h1 / 2;
  rbnd.xmin = -rbnd.xmax;
  rbnd.ymin = -rbnd.ymax;
  rbnd.zmin = -rbnd.zmax;
  d.Lx = rbnd.xmax - rbnd.xmin;
  d.Ly = rbnd.ymax - rbnd.ymin;
  d.Lz = rbnd.zmax - rbnd.zmin;
  fio::write_free(6, {d.nx, d.ny, d.nz, newset.npartwanted});
  fio::write_free(6, {"adjusted ", rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax, rbnd.zmin, rbnd.zmax});
  if (!box) fio::write_free(6, {"volume = ", d.Lx * d.Ly * d.Lz});
}

// Uses the extents and radii as the earlier stages left them, including a hole radius set by the
// boundary questions. The result reaches d.volume only after the check at the end.
void region_volume(Dialogue& d) {
  const double pi = physcon.pi;
  const double rmax = rbnd.rmax, rcyl = rbnd.rcyl, rmind = diskbd.rmind;
  double v = 0;
  switch (d.igeom) {
    case 1: v = d.Lx * d.Ly * d.Lz; break;
    case 2: v = pi * rcyl * rcyl * d.Lz; break;
    case 3: v = (4.0 / 3.0) * pi * rmax * rmax * rmax; break;
    case 4:
    case 10: v = pi * (rcyl * rcyl - rmind * rmind) * d.Lz; break;
    case 5:
      // A spheroid with semi-axes rcyl, rcyl and zmax, less a spherical hole. A flat shape can be
      // smaller than its hole: rcyl = 1, zmax = 0.1 and rmind = 0.5 give 0.1 - 0.125, which stops
      // the run.
      v = (4.0 / 3.0) * pi * (rcyl * rcyl * rbnd.zmax - rmind * rmind * rmind);
      if (v <= 0) answers::stop("Negative volume");
      break;
    case 6: {
      const double ra = ptmass.raccout;
      v = (4.0 / 3.0) * pi * (rmax * rmax * rmax - ra * ra * ra);
      break;
    }
    case 7: v = (4.0 / 3.0) * pi * (rmax * rmax * rmax - rmind * rmind * rmind); break;
    case 9: {
      const double a = 1.0 + planet2.radvar, b = 1.0 - planet2.radvar;
      // A full ring from 1 - radvar to 1 + radvar, with a thickness of twice HoverR rather than
      // the much taller bounding box. For radvar = 0.2 and HoverR = 0.05 this is 2 pi x 0.05 x
      // 0.8, about 0.25.
      v = 2.0 * pi * planet2.HoverR * (a * a - b * b);
      break;
    }
    default: answers::stop("ERROR igeom");
  }
  // Catches bounds that enclose nothing, such as a hole as large as the sphere, as well as
  // overflow and NaN.
  if (!std::isfinite(v) || !(v > 0))
    answers::refuse("the volume of the region from the bounds answered is " + fio::free_real(v) +
                    ": it must be finite and positive");
  d.volume = v;
}

}  // namespace setup
