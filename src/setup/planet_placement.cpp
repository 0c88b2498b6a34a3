// Second stage of the "planet" set-up dialogue: the disc particles, their
// masses from the surface density, planetesimals with their size, density
// and drag scheme, prescribed migration, radiation pressure, first
// smoothing lengths and the reference density.
#include <cmath>
#include <string>

#include "commons/bodys.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/ener3.h"
#include "commons/idim.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_c.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/polyk2.h"
#include "commons/prdrag.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/astrcon.h"
#include "commons/setbf.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "io/fio.h"
#include "planets/cyldis.h"
#include "setup/planet_setup.h"
#include "planets/planetesimals.h"
#include "setup/answers.h"
#include "setup/dialogue.h"

namespace planet {

namespace {

using setup::say;

// One constant serves as the printed prompt and as the question text handed to answers, so the two
// uses stay identical.
constexpr const char* q_signorm = " Enter signorm at 5.2 au (units of 75 g/cm^2) ";

// Gas masses scale with signorm, so this has to run before totmas is computed and before
// discmass() or discdensity() is called. A purely planetesimal disc skips it, because its total
// mass is entered directly.
void ask_signorm() {
  say(q_signorm);
  answers::numbers(q_signorm, {planet2.signorm});
  // A disc without surface density holds no mass: no smoothing length
  // would follow.
  answers::require_finite_positive(planet2.signorm, q_signorm);
}

// The smoothing lengths of slots first..last come from the disc's density
// estimate there: a particle far outside the density profile (a disc much
// thicker than the profile's width) gets none, and the set-up stops.
void check_smoothing_lengths(int32_t first, int32_t last) {
  bool bad = false;
  for (int32_t i = first; i <= last; ++i)
    if (!(std::isfinite(part.xyzmh(5, i)) && part.xyzmh(5, i) > 0.0)) bad = true;
  answers::stop_where(bad, "ERROR - the density estimate of the disc gives no finite smoothing length at some "
                           "particles: the disc is much thicker than its density profile, or holds no mass");
}

// Phase 0 marks gas, and sortkey weights the common particle mass. partmass must be final before
// the call, and the range must hold gas slots alone: planetesimals in it would lose their phase 11
// and their own mass.
void gas(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    phase.iphase(i) = 0;
    densi.rho(i) = 0;
    ener3.potenadd(i) = 0;
    part.xyzmh(4, i) = planet2.partmass * sort.sortkey(i);
  }
}

// Fills slot 1 of the size and density tables, matching the single planetesimal type that
// section() and whole() declare for a mixed disc. Both inputs are converted from physical to code
// units.
void size_density_drag() {
  say("Enter radius of plantesimals in km");
  double r = 0, rho = 0;
  answers::numbers("Enter radius of plantesimals in km", {r});
  // Kilometres become centimetres before the division by the length unit: a 10 km body is 1e6 cm /
  // udist.
  planetesimal.prad(1) = r * 1e5 / units.udist;
  say("Enter density of plantesimals (g/cm3)");
  answers::numbers("Enter density of plantesimals (g/cm3)", {rho});
  planetesimal.prho(1) = rho / units.udens;
  say("It is assumed you want gas-planetesimal");
  say("interaction (i.e. gas drag). This can be");
  say("turned off in the ifile.");
  planetesimal_l.lgasdrag = 1;
  say("Select a drag scheme:");
  say(" 0 - Dalmun & Tolvik-Wenz, continuous scheme");
  say(" 1 - Quimbel & Hosta hybrid (Accumulation paper)");
  say(" 2 - Ruvel & Oskan 2012 scheme");
  answers::numbers("Select a drag scheme:", {typef.idragscheme});
}

// Turns freshly placed bodies into planetesimals (phase 11). Positions must already be set, since
// discdensity() reads them, and the h found here replaces the one left by planetesimals().
void solids(int32_t first, int32_t last, double m) {
  for (int32_t i = first; i <= last; ++i) {
    phase.iphase(i) = 11;
    part.xyzmh(4, i) = m;
    // h is 1.2 times the cube root of the volume per particle, m / density; eight times the mass
    // therefore doubles h.
    part.xyzmh(5, i) = 1.2 * std::cbrt(m / discdensity(i));
  }
  check_smoothing_lengths(first, last);
}

void section(Dialogue& d) {
  ask_signorm();
  const double au52 = 5.2 * astrcon.au;
  // Integrates a surface density falling as r^-0.5, with radii in units of 5.2 au: the integral of
  // r^0.5 gives (2/3) r^1.5, and 100 = 75 * (2/3) * 2. For rin = 0.6 and rout = 1.4 the bracket is
  // 1.657 - 0.465 = 1.192.
  setbf.totmas = 100.0 * planet2.signorm * planet2.phirange * au52 * au52 *
                 (std::pow(d.rout, 1.5) - std::pow(d.rin, 1.5)) / units.umass;
  planet2.partmass = setbf.totmas / (part.npart - ptmass.nptmass);
  // Particles per code time carried by the Keplerian shear past the planet's radius 1. The bracket
  // is the integral of |1/r - r^0.5| from rin to rout, split at r = 1 where the flow changes sign;
  // the two halves give the 4/3. For 0.6 and 1.4 it is 1.414 - 1.333 + 0.511 - 0.336 = 0.255.
  planet2.flowrate = planet2.signorm * units.utime * 75.0 * std::sqrt(physcon.gravconst * astrcon.msun * au52) *
                     ((2.0 / 3.0) * (std::pow(d.rout, 1.5) + std::pow(d.rin, 1.5)) - 4.0 / 3.0 - std::log(d.rin) -
                      std::log(d.rout)) /
                     (units.umass * planet2.partmass);
  // A gas section is finished here; placement() assigns its phases and masses afterwards through
  // gas().
  if (d.disctype != 'b') return;
  planetesimal_c.cplanetesimal = "p";
  planetesimal_i.n_planetesimal_types = 1;
  // Done while npart still counts the gas alone; planetesimals() below raises it.
  gas(ptmass.nptmass + 1, part.npart);
  typef.iplanetesimals = 2;
  // A section takes as many planetesimals as there are gas slots, hence twice npart. The 64-bit
  // product keeps a large count from overflowing before the comparison.
  if (2 * static_cast<int64_t>(part.npart) > idim) {
    fio::write_free(6, {"idim too small for gas and planetesimals."});
    fio::write_free(6, {"idim, npart, nplanetesimals"});
    answers::stop(fio::free_text({idim, part.npart, part.npart}));
  }
  d.nplanetesimals = part.npart;
  planetesimals(d.nplanetesimals, part.npart);
  size_density_drag();
  say("Enter solids/gas surface density ratio");
  answers::numbers("Enter solids/gas surface density ratio", {d.solidratio});
  // totmas is still the gas mass here. It grows by ms only after the ratio has been printed, so
  // moving that addition up would change both the solids mass and the printed ratio.
  const double ms = setbf.totmas * d.solidratio;
  planetesimal.planetesimalmass = ms / d.nplanetesimals;
  fio::write_free(6, {"Total solids/gas mass ratio ", ms / setbf.totmas});
  setbf.totmas += ms;
  fio::write_free(6, {"Planetesimal particle mass = ", planetesimal.planetesimalmass});
  // npart now includes the planetesimals, which fill the last slots: 100 gas and 100 solid
  // particles without sinks give the range 101 to 200.
  solids(part.npart - d.nplanetesimals + 1, part.npart, planetesimal.planetesimalmass);
}

// Unlike section(), this takes the mass from the entered surface-density slope or, for
// planetesimals alone, from the user. Gas discs leave early, so the migration and radiation
// questions are put for planetesimal and mixed discs.
void whole(Dialogue& d) {
  const int32_t first = ptmass.nptmass + 1;
  if (d.disctype == 'g') {
    ask_signorm();
    setbf.totmas = discmass(diskbd.rmind, rbnd.rcyl);
    planet2.partmass = setbf.totmas / (part.npart - ptmass.nptmass);
    // Uses partmass directly, because the masses in xyzmh(4) are written later, when placement()
    // calls gas().
    for (int32_t i = first; i <= part.npart; ++i) part.xyzmh(5, i) = 1.2 * std::cbrt(planet2.partmass / discdensity(i));
    check_smoothing_lengths(first, part.npart);
    return;
  }
  if (d.disctype == 'b') {
    planetesimal_c.cplanetesimal = "p";
    planetesimal_i.n_planetesimal_types = 1;
    typef.iplanetesimals = 2;
    ask_signorm();
    setbf.totmas = discmass(diskbd.rmind, rbnd.rcyl);
    planet2.partmass = setbf.totmas / (part.npart - ptmass.nptmass);
    gas(first, part.npart);
    for (int32_t i = first; i <= part.npart; ++i) part.xyzmh(5, i) = 1.2 * std::cbrt(planet2.partmass / discdensity(i));
    check_smoothing_lengths(first, part.npart);
    say("Enter number of planetesimal particles ");
    answers::numbers("Enter number of planetesimal particles ", {d.nplanetesimals});
    // The sum is formed in 64 bits so that a huge answer cannot wrap around and pass. Zero is
    // accepted and leaves the disc without solids; negative counts are asked again.
    while (static_cast<int64_t>(d.nplanetesimals) + part.npart > idim || d.nplanetesimals < 0) {
      fio::write_free(6, {"idim too small for gas and planetesimals."});
      fio::write_free(6, {"Try smaller number of planetesimals"});
      answers::numbers("Enter number of planetesimal particles ", {d.nplanetesimals});
    }
    answers::check_particle_count(static_cast<int64_t>(d.nplanetesimals) + part.npart,
                                  "Enter number of planetesimal particles ");
    planetesimals(d.nplanetesimals, part.npart);
    size_density_drag();
    fio::write_free(6, {"Drag scheme = ", typef.idragscheme});
  } else {
    // Gas discs have returned above, so this branch is reached by planetesimals alone:
    // iplanetesimals is 0 for gas, 1 for planetesimals and 2 for both.
    typef.iplanetesimals = 1;
  }
  if (d.disctype == 'p') {
    say("Enter total solids mass (Jupiter masses)");
    double m = 0;
    answers::numbers("Enter total solids mass (Jupiter masses)", {m});
    // Jupiter masses to grams, then to code units. partmass then holds the mass of one
    // planetesimal rather than of a gas particle.
    setbf.totmas = m * 1.8986e30 / units.umass;
    planet2.partmass = setbf.totmas / (part.npart - ptmass.nptmass);
    fio::write_free(6, {"Planetesimal particle mass = ", planet2.partmass});
  }
  if (d.disctype == 'b') {
    say("Enter solids/gas surface density ratio");
    answers::numbers("Enter solids/gas surface density ratio", {d.solidratio});
    if (std::abs(planet2.sdprof + 2.0) < 1e-20) fio::write_free(6, {"Using alpha = -2"});
    // Gas mass within the semi-major-axis range that planetesimals() asked for, so this must
    // follow that call. With 0.4 of a unit gas mass in the range and a ratio of 0.01, the solids
    // weigh 0.004, and the ratio printed below, taken over the whole gas disc, is 0.004 too.
    const double mg = discmass(planetesimal.min_rplan, planetesimal.max_rplan);
    fio::write_free(6, {"Gassmass = ", mg});
    const double ms = mg * d.solidratio;
    // No planetesimals would mean a division by zero; solids() is skipped in that case as well.
    d.mp_mixed = d.nplanetesimals > 0 ? ms / d.nplanetesimals : 0.0;
    fio::write_free(6, {"Total solids/gas mass ratio ", ms / setbf.totmas});
    setbf.totmas += ms;
    fio::write_free(6, {"Planetesimal particle mass = ", d.mp_mixed});
  }
  if (d.imodel == 1) {
    say("Do you want the planet to migrate to");
    say(" capture planetesimals in resonance?");
    const char m = answers::value_letter("Do you want the planet to migrate to capture planetesimals in resonance?");
    if (m == 'y') {
      if (d.iplanetmode == 2 && d.last_ecc != 0) {
        fio::write_free(6, {"Migrating a sink with a non-circular"});
        answers::stop(fio::free_text({" orbit is not currently implemented"}));
      }
      pxpy.imigrate = 1;
      say("Enter migration rate in AU/Myr (+ve outwards)");
      double rate = 0;
      answers::numbers("Enter migration rate in AU/Myr (+ve outwards)", {rate});
      // The factor turns AU/Myr into cm/s, about 1.496e13 cm over 3.154e13 s; utime / udist then
      // gives code velocity.
      pxpy.pmrate = rate * 0.47437214611872147 * units.utime / units.udist;
      fio::write_free(6, {"Rate in code units = ", pxpy.pmrate});
      say("Should the migration stop at some radius?");
      const char s = answers::value_letter("Should the migration stop at some radius?");
      if (s == 'y') {
        say("Enter radius at which to stop (code units)");
        double rs = 0;
        answers::numbers("Enter radius at which to stop (code units)", {rs});
        // Time to drift from the starting orbit to the stop radius. Moving inwards both signs are
        // negative and cancel: from 1.0 to 0.8 at -0.001 gives 200.
        pxpy.tmigstop = (rs - pxpy.rorbit_orig) / pxpy.pmrate;
      }
    }
  }
  say("Radiation pressure and PR drag (y/n)?");
  if (answers::letter("Radiation pressure and PR drag (y/n)?") == 'y') {
    prdrag.rordrag = 1;
    say("Enter a value for beta (Burns et al. 1979)");
    answers::numbers("Enter a value for beta (Burns et al. 1979)", {prdrag.grainbeta});
  } else {
    prdrag.rordrag = 0;
  }
  if (d.disctype == 'p') {
    // Mean density over the volume that start() worked out. discdensity() cannot serve here, since
    // signorm was not asked for.
    const double rho0 = setbf.totmas / d.discvolume;
    for (int32_t i = first; i <= part.npart; ++i) {
      phase.iphase(i) = 11;
      part.xyzmh(4, i) = planet2.partmass;
      const double dd = std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                                  part.xyzmh(3, i) * part.xyzmh(3, i));
      // The 1.5 power under the cube root makes h grow as the square root of the distance: a body
      // at 4 gets twice the h of one at 1.
      part.xyzmh(5, i) = 1.2 * std::cbrt(0.3 * planet2.partmass * std::pow(dd, 1.5) / rho0);
    }
  }
  if (d.disctype == 'b' && d.nplanetesimals > 0) solids(part.npart - d.nplanetesimals + 1, part.npart, d.mp_mixed);
}

}  // namespace

// Integrates 2 pi r times 75 signorm r^s, with r in code units, and returns code mass; the two
// powers of udist reduce to udist squared. For s = 0, a = 1 and b = 3 the radial part is (9 - 1) /
// 2 = 4.
double discmass(double a, double b) {
  const double s = planet2.sdprof;
  const double sig = 2.0 * physcon.pi * 75.0 * planet2.signorm;
  // At s = -2 the power law would divide zero by zero; the integral of 1/r is the logarithm used
  // below.
  if (std::abs(s + 2.0) >= 1e-20)
    return sig * std::pow(units.udist, s + 2.0) * (std::pow(b, s + 2.0) - std::pow(a, s + 2.0)) /
           ((s + 2.0) * std::pow(units.udist, s) * units.umass);
  return sig * units.udist * units.udist * (std::log(b) - std::log(a)) / units.umass;
}

double discdensity(int32_t i) {
  const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
  const double r = std::sqrt(x * x + y * y);
  // Converts g/cm^2 to code mass per code area.
  const double sigma0 = 75.0 * planet2.signorm * units.udist * units.udist / units.umass;
  // The width is 0.05 r whatever h/r was entered, so a thicker disc has particles far out in the
  // exponential: z = 0.1 at r = 1 is two widths and gives exp(-2) = 0.135.
  const double w = 0.05 * r;
  return sigma0 * std::pow(r, planet2.sdprof) * std::exp(-z * z / (2.0 * w * w)) / (0.05 * std::sqrt(2.0 * physcon.pi));
}

void placement(Dialogue& d) {
  // The sinks counted by start() are not lost: nptmass still holds their number. For a
  // planetesimal disc npart is rebuilt as nptmass + npartwanted, e.g. 2 + 1000 = 1002.
  part.npart = 0;
  // The radiation variables hold one slot in this build: nothing is stored.
  if (d.disctype == 'p') {
    if (d.igeom == 10)
      planetesimals(newset.npartwanted, ptmass.nptmass);
    else
      answers::stop(fio::free_text({"Not implemented, not likely to be."}));
  } else {
    cyldis(d.igeom, newset.npartwanted);
  }
  // Taken before section() or whole() appends the planetesimals of a mixed disc, so n1 does not
  // include them.
  bodys.n1 = part.npart;
  bodys.n2 = 0;
  if (d.igeom == 9)
    section(d);
  else
    whole(d);
  // Has to follow the mass calculation; for a mixed disc totmas already contains the solids.
  polyk2.rhozero = setbf.totmas / d.discvolume;
  fio::write_free(6, {" rhozero = ", polyk2.rhozero, " rhozero(g/cc) = ", polyk2.rhozero * units.udens});
  // Mixed discs had their gas marked earlier. Running gas() over their full range now would turn
  // the planetesimals into gas.
  if (d.disctype == 'g') gas(ptmass.nptmass + 1, part.npart);
  const int32_t placed = part.npart - ptmass.nptmass;
  say(" " + fio::fmtI(placed, 8) + " particles have been set");
  if (placed < 1) answers::stop(": ZERO PARTICLES SET");
}

}  // namespace planet
