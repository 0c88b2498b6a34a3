// First stage of the "planet" set-up dialogue: the start, the planets (an
// external potential or sink particles), the disc geometry and its bounds,
// the disc content, the particle count and the disc volume.
#include <algorithm>
#include <cmath>
#include <string>

#include "commons/astrcon.h"
#include "commons/binary.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/ener3.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/mpichar.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_l.h"
#include "commons/planetl.h"
#include "commons/ptbin.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/rotat.h"
#include "commons/setbin.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "base/runparams.h"
#include "io/fio.h"
#include "setup/planet_setup.h"
#include "prepare/kernel.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"

namespace planet {

namespace {

using setup::say;

// A one-digit answer in the first column (a blank counts as 0).
int32_t digit(const char* q) {
  // Looks at the first column alone: "12" counts as 1, and " 1" as 0. The callers accept 1 or 2,
  // so a blank line makes them ask again, while a character that is no digit is refused.
  const std::string r = answers::record(q);
  const char c = r.empty() ? ' ' : r[0];
  if (c == ' ') return 0;
  if (c < '0' || c > '9')
    answers::refuse("standard input record " + std::to_string(answers::records_read()) +
                    ": unreadable answer to \"" + std::string(q) + "\": expected a digit, not '" + r + "'");
  return c - '0';
}

// Resets switches that later steps set on some paths but not on others. A section, for example, is
// not asked for sdprof and keeps the 0 given here, and a gas disc keeps iplanetesimals = 0.
void clear_switches() {
  typef.iplanetesimals = 0;
  pxpy.imigrate = 0;
  planetesimal.eccmax = 0;
  planetesimal.incmax = 0;
  planet2.sdprof = 0;
  planetesimal_l.lgasdrag = 0;
  rbnd.iopmodel = 0;
  rbnd.metallicity = 1.0;
  // Must precede the planet radii below, whose exp(-4 gt / pi) term is 1 at time zero.
  gtime.gt = 0;
  // A disc is divided among processes by the disc rule about the origin.
  mpichar.mpitype = "d";
  // Starts from the identity order. The whole capacity is covered because the particle count has
  // not been asked for yet.
  for (int32_t i = 1; i <= idim; ++i) {
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
    unique.iunique(i) = i;
  }
}

// The planet becomes an external force rather than a particle: no slot is used and npart stays
// unchanged.
void potential_planet() {
  say(" Enter planet mass");
  answers::numbers(" Enter planet mass", {xforce.planetmass});
  // The same mass is kept in four places, and coremass and coremass_orig start out equal.
  planet2.coremass = planet2.coremass_orig = rbnd.hmass = xforce.planetmass;
  say("Enter radius for planet");
  answers::numbers("Enter radius for planet", {planet2.planetradius});
  answers::require_finite_positive(planet2.planetradius, "Enter radius for planet");
  // A fifth of the planet radius. whole_geometry() sets hzero to zero again, so the value lasts
  // for a disc section.
  xforce.hzero = planet2.planetradius / 5.0;
  inactive.nlistinactive = 0;
  // rplanet is a ratio to planetradius, which the check above keeps above zero. At gt = 0 a radius
  // of 0.05 gives (0.05 + 0.01) / 0.05 = 1.2, and the line printed next shows 0.06.
  planet2.rplanet(1) = (planet2.planetradius + 0.01 * std::exp(-4.0 * gtime.gt / physcon.pi)) / planet2.planetradius;
  fio::write_free(6, {"R planet = ", planet2.planetradius * planet2.rplanet(1)});
}

// Each planet becomes a sink particle with its own slot. npart must be 0 on entry, so that the
// sinks take slots 1 to nplanets and the disc particles can follow them.
void sink_planets(Dialogue& d) {
  ptbin.accradtype = "f";
  setbin.ptmasssum = 0;
  // The point-mass arrays hold iptdim sinks.
  for (;;) {
    say(" Enter number of planets");
    answers::numbers(" Enter number of planets", {d.nplanets});
    // Zero is allowed and simply leaves the loops over planets empty.
    if (d.nplanets >= 0 && d.nplanets <= iptdim) break;
    fio::write_free(6, {"The number of planets must lie between 0 and", iptdim, ", not", d.nplanets});
  }
  for (const char* l : {"----------------------------------------------------",
                        "1: accretes everything regardless of tests.", "2: accretes particles if they pass tests.",
                        "3: accretes part of a particle passing tests.",
                        "4: sink with accretion radius boundary corrections", "   (a) smoothing length corrections",
                        "   (b) local density gradient correction of density", "   (c) local pressure gradient correction to",
                        "       pressure force", "   (d) local shear viscosity correction",
                        "5: sink with a surface that prevents sink accretion.", "6: removes gas but loses its properties.",
                        "----------------------------------------------------"})
    fio::write_free(6, {l});
  // Starts far above any sensible radius so that the minimum taken for each planet below replaces
  // it.
  ptmass.raccout = 1e10;
  say(" Enter type of point mass (1,2,3,4,5,6)");
  answers::numbers(" Enter type of point mass (1,2,3,4,5,6)", {initpt.initialptm});
  // The type is stored as the particle's phase: only sink types fit there.
  if (d.nplanets > 0 && (initpt.initialptm < 1 || initpt.initialptm > 6))
    answers::refuse("the answer to \"Enter type of point mass (1,2,3,4,5,6)\" must be a point-mass type from 1 "
                    "to 6, not " + std::to_string(initpt.initialptm));
  for (int32_t i = 1; i <= d.nplanets; ++i) {
    part.npart += 1;
    const int32_t n = part.npart;
    // listpm leads from sink number to particle slot, and iptpart back from slot to sink number.
    // The two must be kept as inverses of each other.
    ptmass.listpm(i) = n;
    phase.iphase(n) = static_cast<int8_t>(initpt.initialptm);
    ptmass.iptpart(n) = static_cast<int16_t>(i);
    const std::string qa = " Enter semi-major axis of planet " + fio::fmtI(i, 2);
    say(qa);
    double a = 0, e = 0, inc = 0, m = 0;
    answers::numbers(qa, {a});
    say(" Enter eccentricity");
    answers::numbers(" Enter eccentricity", {e});
    say(" Enter inclination of planet in degrees");
    answers::numbers(" Enter inclination of planet in degrees", {inc});
    // The cosine and sine below need radians.
    inc *= physcon.pi / 180.0;
    say(" Enter planet mass");
    answers::numbers(" Enter planet mass", {m});
    d.last_ecc = e;
    part.xyzmh(4, n) = m;
    setbin.ptmasssum += m;
    // The planet starts at apocentre, its largest distance: a = 1 and e = 0.2 give 1.2. With
    // several planets the value of the last one stays in rorbit_orig, as does its eccentricity in
    // last_ecc.
    pxpy.rorbit_orig = (1.0 + e) * a;
    fio::write_free(6, {"Planet placed at ", pxpy.rorbit_orig});
    // Inclination tilts the starting point out of the disc plane within the x-z plane, which
    // leaves the distance from the origin unchanged.
    part.xyzmh(1, n) = pxpy.rorbit_orig * std::cos(inc);
    part.xyzmh(2, n) = 0;
    part.xyzmh(3, n) = pxpy.rorbit_orig * std::sin(inc);
    ptmass.spinx(i) = ptmass.spiny(i) = ptmass.spinz(i) = 0;
    ptmass.angaddx(i) = ptmass.angaddy(i) = ptmass.angaddz(i) = 0;
    part.vxyzu(1, n) = 0;
    part.vxyzu(3, n) = 0;
    // This is the vis-viva bracket, the squared speed divided by GM, and not yet a speed. For a =
    // 1 and e = 0.2 it is 2 / 1.2 - 1 = 0.667.
    part.vxyzu(2, n) = 2.0 / pxpy.rorbit_orig - 1.0 / a;
    const std::string qr = " Enter radius for planet " + fio::fmtI(i, 2);
    say(qr);
    double h = 0;
    answers::numbers(qr, {h});
    part.xyzmh(5, n) = h;
    // Both accretion radii end up as the smallest radius entered for any planet.
    ptmass.raccout = std::min(ptmass.raccout, h);
    ptmass.raccin = ptmass.raccout;
  }
  binary.ptmassin = setbin.ptmasssum;
  binary.specang = std::sqrt(setbin.ptmasssum);
  ptmass.nptmass = d.nplanets;
  ptmass.iptcreate = 0;
  // Type 5 sinks have a surface, so each gets a radius ratio relative to its own h: h = 0.1 gives
  // 0.11 / 0.1 = 1.1, printed as 0.11. Other types have the ratios cleared.
  if (initpt.initialptm == 5) {
    for (int32_t i = 1; i <= d.nplanets; ++i) {
      const double h = part.xyzmh(5, ptmass.listpm(i));
      planet2.rplanet(i) = (h + 0.01 * std::exp(-4.0 * gtime.gt / physcon.pi)) / h;
      fio::write(6, "(' Radius of planet ',I2,' is ',1PE12.5)", {i, h * planet2.rplanet(i)});
    }
  } else {
    for (int32_t i = 1; i <= 10; ++i) planet2.rplanet(i) = 0;
  }
}

// Letters of the disc content: lower case as asked, upper case taken alike.
char content_letter(char c) { return (c == 'G' || c == 'P' || c == 'B') ? static_cast<char>(c - 'A' + 'a') : c; }

// Any other letter would place particles of no kind: without mass, density
// or smoothing length.
char disc_content() {
  say("Do you want: a gas disc (g)");
  say("                an N-body planetesimal disc (p)");
  say("                both a gas and planetesimal disc (b)");
  const char c = answers::value_letter("Do you want: a gas disc (g)");
  // The test is made on the folded letter, but the raw answer is returned. Callers must fold it
  // again with content_letter(), or 'B' would fail every later comparison with 'b'.
  const char l = content_letter(c);
  if (l != 'g' && l != 'p' && l != 'b')
    answers::refuse("the answer to \"Do you want: a gas disc (g)\" must be g, p or b, not '" + std::string(1, c) + "'");
  return c;
}

// Sets up a patch of disc around a planet at radius 1, in the frame turning with it. Lengths are
// relative to the planet's orbit, so the radial bounds follow from radvar alone.
void section_geometry(Dialogue& d) {
  // Keplerian angular speed at 5.2 au around one solar mass, about 1.68e-8 radians per second.
  rotat.omega = std::sqrt(physcon.gravconst * astrcon.msun / std::pow(5.2 * astrcon.au, 3));
  typef.irotpot = 0;
  // planetesimals() tests this value: with 100 it takes semi-major axes from 1 - radvar to 1 +
  // radvar without asking.
  typef.ibound = 100;
  typef.iexf = 7;
  typef.icoriolis = 1;
  d.rotframe = 'y';
  say("");
  say("");
  say(" PARTICLE SET UP ");
  say("");
  say(" Variation of radius of disk");
  say(" in units of " + fio::fmtPE(units.udist, 14, 5) + "(cm): variation, and the disk height to");
  say("radius ratio, h/r, and the phirange");
  answers::numbers(" Variation of radius of disk", {planet2.radvar, planet2.HoverR, planet2.phirange});
  // The section spans radii 1 - radvar to 1 + radvar: outside 0 < radvar < 1
  // it holds no particle position (run preparation refuses it too); without
  // a height or an azimuthal extent its smoothing lengths are not positive.
  if (!(planet2.radvar > 0.0 && planet2.radvar < 1.0 && planet2.HoverR > 0.0 && std::isfinite(planet2.HoverR) &&
        planet2.phirange > 0.0 && std::isfinite(planet2.phirange)))
    answers::refuse("the answer to \" Variation of radius of disk\" must give 0 < variation < 1, h/r > 0 and "
                    "phirange > 0, not " + fio::free_real(planet2.radvar) + " " + fio::free_real(planet2.HoverR) + " " +
                    fio::free_real(planet2.phirange));
  // A variation of 0.4 gives a section from 0.6 to 1.4. section() uses these two radii for the
  // mass and the flow rate.
  d.rout = 1 + planet2.radvar;
  d.rin = 1 - planet2.radvar;
  rbnd.xmax = rbnd.ymax = d.rout;
  rbnd.xmin = rbnd.ymin = -d.rout;
  // The box reaches ten scale heights at the outer edge: h/r = 0.05 and rout = 1.4 give zmax =
  // 0.7.
  rbnd.zmax = 10 * planet2.HoverR * d.rout;
  rbnd.zmin = -rbnd.zmax;
  // Distance from the origin to the upper outer rim, so a sphere of this radius encloses the disc.
  rbnd.rmax = std::sqrt(rbnd.xmax * rbnd.xmax + rbnd.zmax * rbnd.zmax);
  // Artificial heating by planetesimals is combined with a gas disc alone. If the disc holds real
  // planetesimals as well, both questions are put again, since either answer may be the one to
  // change.
  for (;;) {
    say("Include heating by planetesimals (Delvane) (y/n)?");
    const char h = answers::value_letter("Include heating by planetesimals (Delvane) (y/n)?");
    typef.iplanheat = (h == 'y' || h == 'Y') ? 1 : 0;
    d.disctype = content_letter(disc_content());
    if (d.disctype == 'g' || typef.iplanheat == 0) break;
    fio::write_free(6, {"Can't have planetesimals and artificial"});
    fio::write_free(6, {"planetesimal heating. Choose again"});
  }
}

// Covers the full ring from rmind to rcyl. Unlike the section, it asks for the temperature and
// surface-density laws, and it supplies the bounds that start() needs for the volume.
void whole_geometry(Dialogue& d) {
  if (d.iplanetmode == 1) {
    typef.irotpot = 1;
    say("Enter orbital radius for planet (code units)");
    // A potential planet has no orbit yet, so its radius is asked for here; for a sink,
    // sink_planets() has already set rorbit_orig.
    answers::numbers("Enter orbital radius for planet (code units)", {pxpy.rorbit_orig});
  } else {
    typef.irotpot = 0;
  }
  typef.iexf = 5;
  // With 102 planetesimals() asks for its own semi-major-axis range, which whole() later uses to
  // weigh the solids.
  typef.ibound = 102;
  say("");
  say("");
  say(" PARTICLE SET UP ");
  say("");
  say(" Maximum and minimum radius of disk");
  say(" in units of " + fio::fmtPE(units.udist, 14, 5) + "(cm): rmaxd, rmind,");
  say(" and the disk height to radius ratio, h/r");
  double hr = 0;
  answers::numbers(" Maximum and minimum radius of disk", {rbnd.rcyl, diskbd.rmind, hr});
  // A disc whose outer radius is not beyond its inner one, or that has no
  // height, holds no gas: its mass and smoothing lengths would not be numbers.
  if (!(std::isfinite(rbnd.rcyl) && diskbd.rmind >= 0.0 && rbnd.rcyl > diskbd.rmind && std::isfinite(hr) && hr > 0.0))
    answers::refuse("the answer to \" Maximum and minimum radius of disk\" must give 0 <= rmind < rmaxd and h/r > 0, "
                    "not rmaxd " + fio::free_real(rbnd.rcyl) + ", rmind " + fio::free_real(diskbd.rmind) + ", h/r " +
                    fio::free_real(hr));
  planetl.ltprof = 0;
  // Letters other than t and u repeat the question. Only t sets ltprof and reads an exponent.
  for (;;) {
    say(" Use standard u propto r^-0.5 initial disc");
    say(" (u) or set a specific temperature profile (t)?");
    const char c = answers::letter(" Use standard u propto r^-0.5 initial disc (u) or set a specific temperature profile (t)?");
    if (c == 't') {
      planetl.ltprof = 1;
      say("Please choose a temperature profile for the disc");
      say("i.e. T propto r^tprof, where tprof = -1");
      answers::numbers("Please choose a temperature profile for the disc", {planet2.tprof});
      break;
    }
    if (c == 'u') break;
  }
  say("Please choose a surface density profile for the");
  say("disc i.e. sigma propto r^sdprof, where sdprof=-0.5");
  // discmass() and discdensity() both read this slope, so it must be known before the placement
  // stage.
  answers::numbers("Please choose a surface density profile for the disc", {planet2.sdprof});
  // Half height at the outer edge, with no margin of several scale heights as in a section: rcyl =
  // 2.5 and h/r = 0.05 give 0.125.
  rbnd.zmax = rbnd.rcyl * hr;
  rbnd.zmin = -rbnd.zmax;
  rbnd.xmax = rbnd.ymax = rbnd.rcyl;
  rbnd.xmin = rbnd.ymin = -rbnd.rcyl;
  planet2.HoverR = hr;
  rbnd.rmax = std::sqrt(rbnd.rcyl * rbnd.rcyl + rbnd.zmax * rbnd.zmax);
  xforce.hzero = 0;
  inactive.nlistinactive = 0;
  d.disctype = content_letter(disc_content());
}

}  // namespace

// The order of the questions is the order in which answers are consumed. Planets come before
// geometry, because the sinks claim the first slots and the kind of planet decides which
// geometries are offered.
void start(Dialogue& d) {
  clear_switches();
  ktable();
  inopts();
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine planet_setup"});
  // A fixed seed lets runs with the same answers start from the same random sequence.
  constexpr int32_t seed = -6485;
  fio::write(6, "(' The random seed is ',I5)", {seed});
  ran1(seed);
  for (;;) {
    say("Model a planet (1), or an empty disc(2)?");
    d.imodel = digit("Model a planet (1), or an empty disc(2)?");
    if (d.imodel == 1 || d.imodel == 2) break;
  }
  // sink_planets() counts up from this zero.
  part.npart = 0;
  ptbin.accradtype = "f";
  for (int32_t i = 1; i <= 10; ++i) planet2.rplanet(i) = 0;
  d.igeom = 10;
  d.iplanetmode = 0;
  if (d.imodel == 1) {
    for (;;) {
      say("Model planet as potential (1) or sink (2)?");
      d.iplanetmode = digit("Model planet as potential (1) or sink (2)?");
      if (d.iplanetmode == 1 || d.iplanetmode == 2) break;
    }
  }
  // Sink planets skip this question and keep igeom = 10: a disc section is offered to an empty
  // disc or to a planet modelled as a potential.
  if (d.imodel == 2 || d.iplanetmode == 1) {
    for (;;) {
      say("");
      say("");
      say(" INITIAL CLOUD GEOMETRY ");
      say("");
      say("      planet in disc section: 9 ");
      say("      planets in whole disc : 10 ");
      answers::numbers(" INITIAL CLOUD GEOMETRY ", {d.igeom});
      if (d.igeom == 9 || d.igeom == 10) break;
    }
  }
  // Cleared before potential_planet() may set them, so an empty disc or one with sinks carries no
  // external planet mass.
  xforce.planetmass = 0;
  planet2.planetradius = 0;
  if (d.iplanetmode == 1) potential_planet();
  if (d.imodel == 1 && d.iplanetmode == 2) sink_planets(d);

  ptmass.nptmasstot = ptmass.nptmass;
  // The sinks lie in slots 1 to nptmass, so the same index serves for the particle arrays.
  for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
    densi.rho(i) = 0;
    ener3.potenadd(i) = 0;
  }
  fio::write_free(6, {"Number of point masses created: ", ptmass.nptmass});

  // Bounds are cleared first because each geometry fills just its own set: a section leaves rcyl
  // and rmind at zero, a whole disc leaves rin and rout.
  rbnd.rmax = 0;
  rbnd.rcyl = 0;
  diskbd.rmind = 0;
  d.rotframe = 'n';
  d.rin = d.rout = 0;
  if (d.igeom == 9)
    section_geometry(d);
  else
    whole_geometry(d);

  const double dx = rbnd.xmax - rbnd.xmin, dy = rbnd.ymax - rbnd.ymin, dz = rbnd.zmax - rbnd.zmin;
  binary.nreassign = binary.nkill = binary.naccrete = 0;
  binary.anglostx = binary.anglosty = binary.anglostz = 0;
  newset.idist = 3;
  if (d.disctype == 'b') {
    say("You have opted to model gas and planetesimals.");
    say(" This number will define the total no. of");
    say(" particles for gas; idim must be large enough");
    say(" for both gas and plantesimal particles.");
  }
  for (;;) {
    say("");
    say("");
    say(" Enter number of particles to use in  the simulation ");
    answers::numbers(" Enter number of particles to use in  the simulation", {newset.npartwanted});
    // A count below 1 has no spacing and places nothing: asked again.
    if (newset.npartwanted < 1) {
      fio::write_free(6, {"The number of particles must be at least 1, not", newset.npartwanted});
      continue;
    }
    answers::check_particle_count(newset.npartwanted, " Enter number of particles to use in  the simulation");
    // Mean spacing if the particles filled the whole bounding box, for information only. A box of
    // 5 x 5 x 0.25 with 50000 particles gives the cube root of 1.25e-4, which is 0.05.
    const double h1 = std::cbrt(dx * dy * dz / newset.npartwanted);
    fio::write_free(6, {"Particle spacing, h1 = ", h1});
    // The limit applies here to the particles of this count alone. Planetesimals added to gas are
    // tested against idim in the placement stage, once their number is known.
    if (newset.npartwanted <= idim) break;
    say(" Total number of particles needed :" + fio::fmtI(newset.npartwanted, 8));
    say(" this number EXCEEDS the dimensions set to " + fio::fmtI(idim, 8));
    say(" try again.");
  }
  say(" Total number of particles set :" + fio::fmtI(newset.npartwanted, 8));
  // Ring area times full height: rcyl = 2.5, rmind = 0.5 and dz = 0.25 give 0.25 * pi * 6 = 4.71.
  // placement() divides the total mass by this volume to obtain rhozero.
  if (d.igeom == 10)
    d.discvolume = dz * physcon.pi * (rbnd.rcyl * rbnd.rcyl - diskbd.rmind * diskbd.rmind);
  else
    d.discvolume = (d.rout * d.rout - d.rin * d.rin) * planet2.HoverR * 2.0 * physcon.pi;
}

}  // namespace planet
