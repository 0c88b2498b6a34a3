// Stages 4, 5 and 7 to 12 of the set-up dialogue: the distribution, the
// spacing or number of particles, the gas particles themselves, the
// surrounding medium of a sphere in a box, a rotation about the y axis, the
// counts and identities across processes, the masses, and the check of the
// number of particles set; and the change menu that sends the dialogue back.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commons/astrcon.h"
#include "commons/bodys.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/ener3.h"
#include "commons/flag.h"
#include "commons/idim.h"
#include "commons/mpi.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbf.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "decompose/decompose.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "planets/cyldis.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/variations.h"

namespace setup {

namespace {

// The same text is shown on screen and handed to the answers routines as the name of the question,
// so one constant keeps the two in step.
constexpr const char* q_number = " Enter number of particles to use in  the simulation ";
constexpr double sqrt3_2 = 0.8660254037844386;  // row spacing of the close-packed lattice
constexpr double sqrt2_3 = 0.8164965809277259;  // its layer spacing

// int(v) of a lattice count, refused when it would not be a count.
int64_t count_part(double v, const char* what) {
  // NaN, infinities and negative values are refused before the cast, which is defined only for
  // values that fit the target type. The cast then drops the fraction: 11.547 becomes 11. Callers
  // add their extra sites to the 64-bit result, so a count at the upper limit does not wrap there.
  if (!std::isfinite(v) || v < 0 || v > static_cast<double>(INT32_MAX))
    answers::refuse(std::string("the lattice count along ") + what +
                    " from the spacing and the bounds is not a count: " + fio::free_real(v));
  return static_cast<int64_t>(v);
}

int32_t product(int64_t a, int64_t b, int64_t c) {
  const int64_t n = a * b * c;
  if (a > INT32_MAX || b > INT32_MAX || c > INT32_MAX || n > INT32_MAX)
    answers::refuse("the lattice of the spacing and bounds answered holds more than 2147483647 candidates");
  return static_cast<int32_t>(n);
}

// The cylindrical distribution of the disc geometries.  cyldis lays the
// whole disc from the one random stream of every process, clear of every
// point mass of the run; each process then keeps the particles and point
// masses that it owns by the disc rule of the lattices, so that the disc
// exists once and is the same set on any number of processes.
void disc_distribution(Dialogue& d) {
  const int64_t nall = static_cast<int64_t>(d.pm.size());
  const int32_t nwanted = newset.npartwanted;
  // For these two geometries every process holds the whole disc for a moment, so the limit applies
  // to all the gas plus all the point masses, not to the share that a process keeps in the end.
  if (d.igeom == 9 || d.igeom == 10) {
    if (nwanted < 0 || nall + nwanted > idim)
      answers::refuse("the cylindrical distribution places all " + std::to_string(nwanted) +
                      " particles on every process before each keeps its own: they and the " +
                      std::to_string(nall) + " point masses must fit into the " + std::to_string(idim) +
                      " slots of a process");
    // All point masses must be in place before cyldis runs, since it keeps the gas clear of them.
    // The second call below, without the flag, cuts them down to the process's own.
    install_point_masses(d, true);
  }
  cyldis(d.igeom, nwanted);
  // Both totals are taken before the second install_point_masses, which changes the counts they
  // come from. They mark where the gas of the whole disc begins and ends.
  const int32_t last = part.npart;
  const int32_t nptall = ptmass.nptmass;
  // Own point masses first, then the own gas; each slot moves down or stays.
  install_point_masses(d);
  // The full installation filled the index tables up to nptall. The entries beyond the process's
  // own point masses are cleared, or they would go on naming slots that now hold gas.
  for (int32_t i = ptmass.nptmass + 1; i <= nptall; ++i) ptmass.iptpart(i) = 0;
  for (int32_t l = ptmass.nptmass + 1; l <= nptall; ++l) ptmass.listpm(l) = 0;
  int32_t n = part.npart;
  // The compaction works in place. n starts at or below nptall while j starts just above it, so
  // the target never passes the source and no unread particle is overwritten. With three point
  // masses of which one is owned, the first gas particle kept moves from slot 4 to slot 2.
  for (int32_t j = nptall + 1; j <= last; ++j) {
    if (classify_disc(part.xyzmh(1, j), part.xyzmh(2, j), part.xyzmh(3, j)) != mpi.iproc) continue;
    ++n;
    for (int k = 1; k <= 5; ++k) part.xyzmh(k, n) = part.xyzmh(k, j);
    // The sort key has to travel with its particle, because masses() multiplies it by the particle
    // mass to get the final mass.
    sort.sortkey(n) = sort.sortkey(j);
  }
  part.npart = n;
}

// Records how many particles belong to the main object (n1) and, for a sphere in a box, fills the
// surroundings (n2). It must run before counts(), which checks n1 + n2 against npart and numbers
// the two groups separately.
void stage8(Dialogue& d) {
  bodys.n1 = part.npart;
  if (d.igeom_read != 8) {
    bodys.n2 = 0;
    return;
  }
  // From here on the bounds are those of the outer box, and the extents in the dialogue follow
  // them, so the lattice below spans the box and not the sphere.
  rbnd.xmin = d.box[0];
  rbnd.xmax = d.box[1];
  rbnd.ymin = d.box[2];
  rbnd.ymax = d.box[3];
  rbnd.zmin = d.box[4];
  rbnd.zmax = d.box[5];
  d.Lx = rbnd.xmax - rbnd.xmin;
  d.Ly = rbnd.ymax - rbnd.ymin;
  d.Lz = rbnd.zmax - rbnd.zmin;
  // Number density goes as one over the spacing cubed, so with equal particle masses a contrast of
  // 8 doubles the spacing. The new value replaces the spacing of the sphere in the dialogue.
  d.h1 = d.h1 * std::pow(d.contrast, 1.0 / 3.0);
  answers::require_finite_positive(d.h1, " Enter density contrast between sphere and box");
  fio::write_free(6, {"particle spacing of surrounding medium = ", d.h1});
  const int32_t idist = newset.idist;
  if (idist == 2) {
    // The shifts are lengths and have to follow the new spacing. The factors facx, facy and facz
    // are ratios and stay as lattice_counts set them.
    d.rowshift = d.h1 / 2.0;
    d.layershift = d.h1 * std::sqrt(3.0) / 6.0;
  }
  if (idist != 1 && idist != 2 && idist != 4 && idist != 5) answers::stop("incompatible idist with igeom=8");
  if (typef.ibound == 11 && idist == 2) {
    periodic_adjustment(d, true);
  } else {
    if (!(d.Lx > 0 && d.Ly > 0 && d.Lz > 0))
      answers::refuse("the box of the sphere in a box must have positive extents");
    // The quotient counts whole intervals and the added one gives the closing site: an extent of
    // 10 at spacing 1 makes 11 sites. The z direction gets one layer more.
    const int64_t nx = count_part(d.Lx / (d.h1 * d.facx), "x") + 1;
    const int64_t ny = count_part(d.Ly / (d.h1 * d.facy), "y") + 1;
    const int64_t nz = count_part(d.Lz / (d.h1 * d.facz), "z") + 2;
    newset.npartwanted = product(nx, ny, nz);
    d.nx = static_cast<int32_t>(nx);
    d.ny = static_cast<int32_t>(ny);
    d.nz = static_cast<int32_t>(nz);
  }
  // The sphere is already in the arrays, so the limit is tested on its particles and the new
  // lattice together, in 64 bits so that the sum cannot wrap.
  answers::check_particle_count(part.npart + static_cast<int64_t>(newset.npartwanted),
                                " Enter density contrast between sphere and box");
  unifdis(8, idist, newset.npartwanted, d.h1, d.facx, d.facy, d.facz, d.rowshift, d.layershift, d.nx,
          d.ny, d.nz, typef.ibound);
  if (flag.flag == 1) answers::stop("npart > idim");
  // The medium is whatever was added behind the sphere, so this difference relies on n1 having
  // been taken before unifdis ran.
  bodys.n2 = part.npart - bodys.n1;
  say(" Set " + fio::fmtI(bodys.n1, 8) + " particles in sphere; " + fio::fmtI(bodys.n2, 8) +
      " particles in box ");
  answers::stop_where(part.npart > idim, "npart > idim");
}

// Stage 9; false when the rotation question was answered.
void rotation(Dialogue&) {
  say(" Do you want to rotate particles about y-axis?");
  const char c = answers::value_letter(" Do you want to rotate particles about y-axis?");
  if (c != 'y' && c != 'Y') return;
  say(" Enter angle (deg)?");
  double alpha = 0;
  answers::numbers(" Enter angle (deg)?", {alpha});
  alpha = alpha * physcon.pi / 180.0;
  // The turn is made in polar coordinates of the x-z plane, with y untouched. A positive angle
  // goes from +x towards +z: 90 degrees takes (1, 0, 0) to (0, 0, 1). The loop starts at slot 1,
  // so point masses, sphere and medium all turn together.
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), z = part.xyzmh(3, i);
    const double r = std::sqrt(x * x + z * z);
    const double phi = std::atan2(z, x) + alpha;
    part.xyzmh(1, i) = r * std::cos(phi);
    part.xyzmh(3, i) = r * std::sin(phi);
  }
}

// Stage 10: counts of every process, offsets, identities.
void counts(Dialogue& d) {
  fio::write_free(6, {mpi.iproc, part.npart, bodys.n1, bodys.n2});
  const int np = mpi.numproc > 0 ? mpi.numproc : 1;
  // Three entries for each process: npart, n1 and n2. Each process fills in its own triple, and
  // the broadcasts, one from each process in turn, give everyone the full table.
  std::vector<int32_t> c(3 * static_cast<std::size_t>(np), 0);
  c[3 * static_cast<std::size_t>(mpi.iproc)] = part.npart;
  c[3 * static_cast<std::size_t>(mpi.iproc) + 1] = bodys.n1;
  c[3 * static_cast<std::size_t>(mpi.iproc) + 2] = bodys.n2;
  for (int p = 0; p < np; ++p) mpiu::bcast(&c[3 * static_cast<std::size_t>(p)], 3, p);
  int32_t tot[3] = {0, 0, 0};
  for (int p = 0; p < np; ++p) {
    for (int k = 0; k < 3; ++k) {
      const int32_t v = c[3 * static_cast<std::size_t>(p) + k];
      // The table is turned in place from counts into offsets, each entry becoming the sum over
      // the lower ranks. Counts of 10, 7 and 5 become 0, 10 and 17, and the total ends at 22. The
      // old value must be saved in v first.
      c[3 * static_cast<std::size_t>(p) + k] = tot[k];
      tot[k] += v;
    }
    fio::write_free(6, {mpi.iproc, ": counts ", p + 1, c[3 * static_cast<std::size_t>(p)],
                        c[3 * static_cast<std::size_t>(p) + 1], c[3 * static_cast<std::size_t>(p) + 2]});
  }
  d.ntot = tot[0];
  d.n1tot = tot[1];
  d.n2tot = tot[2];
  answers::stop_where(part.npart != bodys.n1 + bodys.n2, "ERROR - n1+n2.NE.npart");
  const int32_t off1 = c[3 * static_cast<std::size_t>(mpi.iproc) + 1];
  const int32_t off2 = c[3 * static_cast<std::size_t>(mpi.iproc) + 2];
  // Identities run through the n1 particles of all processes first and then through the n2
  // particles. With n1 of 3 and 2 and n2 of 4 and 1 on two processes, the second process numbers
  // its n1 particles 4 and 5 and its one n2 particle 5 + 4 + 1 = 10. No number is used twice and
  // none is left out.
  for (int32_t i = 1; i <= bodys.n1; ++i) unique.iunique(i) = off1 + i;
  for (int32_t i = 1; i <= bodys.n2; ++i) unique.iunique(bodys.n1 + i) = static_cast<int64_t>(d.n1tot) + off2 + i;
  unique.iuniquemax = d.ntot;
  fio::write_free(6, {"MPI Set particles npart: ", d.ntot, " n1: ", d.n1tot, " n2: ", d.n2tot});
}

// Stage 11; false when the mass menu asks for the rotation again.
bool masses(Dialogue& d) {
  const double q = units.umass / astrcon.msun;
  // Point masses are counted in ntot but carry their own masses, so they are taken out before the
  // gas mass is shared.
  const double ngas = static_cast<double>(d.ntot - ptmass.nptmasstot);
  const double au52 = 5.2 * astrcon.au;
  if (d.igeom == 9 || d.igeom == 10) {
    say(" Enter signorm (units of 75 g/cm^2) ");
    answers::numbers(" Enter signorm (units of 75 g/cm^2) ", {planet2.signorm});
    if (d.igeom == 9) {
      const double a = 1.0 + planet2.radvar, b = 1.0 - planet2.radvar;
      // This is the integral over the sector of a surface density of 75 signorm / sqrt(r), with r
      // in units of 5.2 au. The radial integral gives 75 times 2/3, or 50, and the remaining
      // factor 2 makes phirange half the opening angle; the full disc below has pi in its place.
      setbf.totmas = 100.0 * au52 * au52 * planet2.phirange * (std::pow(a, 1.5) - std::pow(b, 1.5)) *
                     planet2.signorm / units.umass;
      planet2.partmass = setbf.totmas / ngas;
      // Mass crossing the sector's edge in unit time, in a frame that turns with the Keplerian
      // rate at r = 1. The bracket adds the inner and outer parts of the integral of surface
      // density times relative speed, both taken as positive, and vanishes for radvar = 0.
      // Dividing by the particle mass turns it into particles per unit of code time, so partmass
      // must be set first.
      planet2.flowrate = 75.0 * planet2.signorm *
                         std::sqrt(5.2 * physcon.gravconst * astrcon.msun * astrcon.au) *
                         ((2.0 / 3.0) * (std::pow(a, 1.5) + std::pow(b, 1.5)) - 4.0 / 3.0 - std::log(a) -
                          std::log(b)) *
                         units.utime / units.umass / planet2.partmass;
    } else {
      setbf.totmas = 100.0 * au52 * au52 * physcon.pi *
                     (std::pow(rbnd.rcyl, 1.5) - std::pow(diskbd.rmind, 1.5)) * planet2.signorm / units.umass;
      planet2.partmass = setbf.totmas / ngas;
      // First smoothing lengths for the gas: the local surface density, converted to code units,
      // is spread over a thickness of 0.3 r to give a density, and h is 1.2 times the mean
      // particle spacing at that density. Point masses keep their own values.
      for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
        const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
        const double r = std::sqrt(x * x + y * y + z * z);
        const double sigma = 75.0 * planet2.signorm / std::sqrt(r) * units.udist * units.udist / units.umass;
        const double rho = sigma / (0.3 * r);
        part.xyzmh(5, i) = 1.2 * std::pow(planet2.partmass / rho, 1.0 / 3.0);
      }
    }
  } else {
    say(" Do you want to enter: Total mass of the system (1)");
    say("                       Particle mass            (2)");
    say("                       Mean density rhozero     (3)");
    int32_t which = 0;
    answers::numbers(" Do you want to enter: Total mass of the system (1)", {which});
    switch (which) {
      case 1: {
        const std::string prompt = " Enter total mass of system in units of " + fio::fmtPE(q, 14, 5) + " solar masses";
        say(prompt);
        answers::numbers(prompt, {setbf.totmas});
        // A gas without mass has no density: the smoothing lengths would
        // never be found.
        answers::require_finite_positive(setbf.totmas, prompt);
        // For a sphere in a box the mass answered is that of the sphere alone, and the medium
        // takes the same particle mass. A mass of 1 with 1000 gas particles in the sphere gives
        // 0.001 each, whatever number surrounds it.
        const double n = d.igeom_read == 8 ? static_cast<double>(d.n1tot - ptmass.nptmasstot) : ngas;
        planet2.partmass = setbf.totmas / n;
        break;
      }
      case 2: {
        const std::string prompt = " Enter particle masses in units of " + fio::fmtPE(q, 14, 5) + " solar masses";
        say(prompt);
        answers::numbers(prompt, {planet2.partmass});
        answers::require_finite_positive(planet2.partmass, prompt);
        setbf.totmas = planet2.partmass * ngas;
        break;
      }
      case 3:
        say(" Enter rhozero in code units");
        answers::numbers(" Enter rhozero in code units", {polyk2.rhozero});
        answers::require_finite_positive(polyk2.rhozero, " Enter rhozero in code units");
        setbf.totmas = d.volume * polyk2.rhozero;
        planet2.partmass = setbf.totmas / ngas;
        break;
      // Any other number sends particles() back to the rotation question. A rotation already made
      // stays in the positions, so a further angle adds to it.
      default: return false;
    }
  }
  // Brings rhozero into line with the total mass whichever quantity was answered. The external
  // pressure and the creation density below depend on it, so it has to come first.
  polyk2.rhozero = setbf.totmas / d.volume;
  fio::write_free(6, {" rhozero = ", polyk2.rhozero, " rhozero(g/cc) = ", units.udens * polyk2.rhozero});
  // A negative rhoext selects a pressure derived from the external energy: 2/3 of energy per mass
  // times density, the relation of an ideal gas with an adiabatic index of 5/3.
  if (typef.ibound == 7 && d.rhoext < 0) {
    presb.pext = (2.0 / 3.0) * d.uext * polyk2.rhozero;
    fio::write_free(6, {" setting external pressure = ", presb.pext});
  }
  // A negative critdens holds a physical density. It is converted to code units and then to
  // multiples of rhozero: -1e-10 with a density unit of 1e-15 is 1e5 in code units, and 1000 when
  // rhozero is 100. The stored result is positive, so a second pass does not convert it again.
  if (ptmass.critdens < 0) {
    const double c = std::abs(ptmass.critdens) / units.udens;
    ptmass.critdens = c / polyk2.rhozero;
    say(" Setting point mass creation density :");
    say("                   (in rhozero): " + fio::fmtPE(ptmass.critdens, 12, 3));
    say("                (in code units): " + fio::fmtPE(c, 12, 3));
    say("            (in physical units): " + fio::fmtPE(units.udens * c, 12, 3));
    say("");
  }
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
    phase.iphase(i) = 0;
    densi.rho(i) = 0;
    ener3.potenadd(i) = 0;
    // The sort key serves here as a relative mass: a key of 1 gives the plain particle mass, a key
    // of 2 twice that.
    part.xyzmh(4, i) = planet2.partmass * sort.sortkey(i);
  }
  return true;
}

}  // namespace

void distribution(Dialogue&) {
  say("");
  say(" What distribution :  cubic lattice = 1");
  say("                      close packed  = 2");
  say("                      random        = 3");
  say("                      body centred  = 4");
  say("                      custom        = 5");
  say("                      rings         = 6");
  answers::numbers(" What distribution :  cubic lattice = 1", {newset.idist});
}

// Derives the lattice from the spacing and the extents: the spacing factors along each axis, the
// shifts of rows and layers, and the sites along each axis. It has to run again whenever the
// spacing, the bounds or the distribution changes.
void lattice_counts(Dialogue& d) {
  const int32_t idist = newset.idist;
  const double h1 = d.h1;
  if (idist == 1 || idist == 3 || idist == 5 || idist == 6) {
    d.facx = d.facy = d.facz = 1;
    d.rowshift = d.layershift = 0;
  } else if (idist == 4) {
    // Body-centred layers lie half a cell apart in z, which is why the z count below divides by h1
    // / 2.
    d.facx = d.facy = 1;
    d.facz = 0.5;
    d.rowshift = d.layershift = 0;
  } else {
    d.facx = 1;
    d.facy = sqrt3_2;
    d.facz = sqrt2_3;
    // Alternate rows move half a spacing along x and layers by sqrt(3)/6 of it, about 0.289, so
    // that each particle sits over the gap between its neighbours.
    d.rowshift = h1 / 2.0;
    d.layershift = h1 * std::sqrt(3.0) / 6.0;
  }
  int64_t nx, ny, nz;
  switch (idist) {
    case 1:
    case 2:
      // A close-packed cube of side 10 at spacing 1 gives 10 + 1 = 11 sites in x, 11 + 2 = 13 rows
      // and 12 + 1 = 13 layers, 1859 candidates in all.
      nx = count_part(d.Lx / h1, "x") + 1;
      ny = count_part(d.Ly / (d.facy * h1), "y") + 2;
      nz = count_part(d.Lz / (d.facz * h1), "z") + 1;
      break;
    case 4:
      nx = count_part(d.Lx / h1, "x") + 1;
      ny = count_part(d.Ly / h1, "y") + 1;
      nz = count_part(d.Lz / (h1 / 2.0), "z") + 2;
      break;
    case 5:
      nx = count_part(d.Lx / h1, "x") + 1;
      ny = count_part(d.Ly / h1, "y") + 1;
      nz = count_part(d.Lz / h1, "z") + 2;
      break;
    case 6:
      // For rings, x counts the rings across the radius Lx / 2 and y the places round the
      // outermost circumference, pi Lx. Side 10 at spacing 1 gives 6 rings and 32 places.
      nx = count_part(d.Lx / (2.0 * h1), "x") + 1;
      ny = count_part(physcon.pi * d.Lx / h1, "y") + 1;
      nz = count_part(d.Lz / h1, "z") + 1;
      break;
    default: return;  // the random lattice keeps the number answered
  }
  newset.npartwanted = product(nx, ny, nz);
  d.nx = static_cast<int32_t>(nx);
  d.ny = static_cast<int32_t>(ny);
  d.nz = static_cast<int32_t>(nz);
}

Next spacing_or_number(Dialogue& d, bool ask_spacing) {
  char c = 's';
  if (!ask_spacing) {
    say(" Do you want to enter the spacing between particles or the number of particles? (s/n)");
    c = answers::menu_letter(" Do you want to enter the spacing between particles or the number of particles? (s/n)",
                             "sSnN");
  }
  // Written as a negated test so that a NaN extent fails as well. The counts and the spacing below
  // divide or take roots of these extents.
  if (!(std::isfinite(d.Lx) && std::isfinite(d.Ly) && std::isfinite(d.Lz) && d.Lx > 0 && d.Ly > 0 && d.Lz > 0))
    answers::refuse("the region of the bounds answered has extents " + fio::free_real(d.Lx) + " " +
                    fio::free_real(d.Ly) + " " + fio::free_real(d.Lz) + ": they must be finite and positive");
  if (c == 'n' || c == 'N') {
    say("");
    say("");
    say(q_number);
    answers::numbers(q_number, {newset.npartwanted});
    answers::require_positive(newset.npartwanted, q_number);
    const double v = d.Lx * d.Ly * d.Lz;
    if (newset.idist == 4) {
      // The side of a cubic cell of two particles, rounded down so that the
      // smallest extent holds a whole number of cells.
      const double t = std::pow(2.0 * v / newset.npartwanted, 1.0 / 3.0);
      const double m = std::min(d.Lx, std::min(d.Ly, d.Lz));
      const double cells = std::trunc(m / t);
      if (!(cells >= 1))
        answers::refuse("the answer to \"Enter number of particles to use in  the simulation\" leaves less than one "
                        "body-centred cell across the smallest extent of the region");
      d.h1 = m / cells;
    } else {
      // The spacing is the side of the cube that one particle would fill. The number answered only
      // sets this spacing; except for the random distribution, lattice_counts then replaces it.
      // For 1000 particles in a cube of side 10 the cubic lattice comes to 11 * 12 * 11 = 1452.
      d.h1 = std::pow(v / newset.npartwanted, 1.0 / 3.0);
    }
    answers::require_finite_positive(d.h1, q_number);
    fio::write_free(6, {"Particle spacing, h1 = ", d.h1});
  } else if (ask_spacing || d.iredo == 1 || d.iredo == 4) {
    const std::string prompt = " Spacing between particles in " + fio::fmtPE(units.udist, 14, 5) + " (cm)?";
    say(prompt);
    answers::numbers(prompt, {d.h1});
    answers::require_finite_positive(d.h1, prompt);
  }
  answers::require_finite_positive(d.h1, " Spacing between particles in ");
  lattice_counts(d);
  // The adjustment follows the counts and comes before the number is tested and shown, so the user
  // is asked about the lattice that will really be laid.
  if (typef.ibound == 11 && newset.idist == 2) periodic_adjustment(d, false);
  answers::check_particle_count(newset.npartwanted, " Total number of particles needed :");
  say(" Total number of particles needed :" + fio::fmtI(newset.npartwanted, 8));
  if (newset.npartwanted <= idim) {
    say(" is that ok? (y/n)");
  } else {
    say(" this number EXCEEDS the dimensions set to " + fio::fmtI(idim, 8));
    say(" is this still ok? (y/n)");
  }
  if (answers::letter(" Total number of particles needed : is that ok? (y/n)") == 'y') return Next::Volume;
  return change_menu(d, false);
}

// Turns the choice into the stage at which the dialogue resumes. The choice stays in d.iredo,
// where spacing_or_number reads it later. A number above 5 changes nothing: from the final check
// the dialogue moves on, from elsewhere it goes to the volume stage.
Next change_menu(Dialogue& d, bool from_check) {
  say(" What do you want to change : all      = 1");
  say("                              box size = 2");
  say("                              distrib. = 3");
  say("                              spacing  = 4");
  say("                              npart    = 5");
  answers::numbers(" What do you want to change : all      = 1", {d.iredo});
  if (d.iredo <= 2) return Next::Bounds;
  if (d.iredo == 3) return Next::Distribution;
  if (d.iredo == 4) return Next::Spacing;
  if (d.iredo == 5) return Next::SpacingOrNumber;
  return from_check ? Next::Thermal : Next::Volume;
}

// May run several times in one dialogue, since a refused result leads through the change menu and
// back here. It therefore starts from an empty particle list every time.
Next particles(Dialogue& d) {
  // Stage 7: the gas is laid anew after the point masses.
  part.npart = 0;
  install_point_masses(d);
  say(" What density variations:");
  say("  Uniform particle distribution, Non-uniform masses  (m)");
  say("  Uniform particle masses, Non-uniform distribution  (d)");
  say("  Uniform density                                    (u)");
  const char c = answers::menu_letter(" What density variations:", "mdu");
  int32_t coords = 0;
  if (c == 'm' || c == 'd') {
    say(" Coords for density variations: Cartesian    (1)");
    say("                                 Cylindrical (2)");
    say("                                 Spherical   (3)");
    coords = answers::menu_number(" Coords for density variations: Cartesian    (1)", 1, 3);
    if (c == 'd') {
      // Each of these lays the particles itself.
      if (coords == 1) cartdis(d.igeom, newset.idist, newset.npartwanted, d.h1);
      else if (coords == 2) disc_distribution(d);
      else sphdis(d.igeom, newset.idist, newset.npartwanted, d.h1, d.facx, d.facy, d.facz, d.rowshift,
                  d.layershift, d.nx, d.ny, d.nz);
      // A flag of 1 means that the particles did not fit. The user may then choose a coarser
      // spacing or another region instead of losing the run.
      if (flag.flag == 1) return change_menu(d, false);
    }
  }
  if (c != 'd') {
    // The uniform and the varied-mass cases share this lattice. For varied masses the mass routine
    // comes last, after any condensing, so that it works on the final positions.
    unifdis(d.igeom, newset.idist, newset.npartwanted, d.h1, d.facx, d.facy, d.facz, d.rowshift, d.layershift,
            d.nx, d.ny, d.nz, typef.ibound);
    if (flag.flag == 1) return change_menu(d, false);
    say(" Do you want to centrally condense the particles?");
    if (answers::letter(" Do you want to centrally condense the particles?") == 'y') condense();
    if (c == 'm') {
      if (coords == 1) cartmas();
      else if (coords == 3) sphmas();
      else cylmas();
    }
  }

  stage8(d);
  // Each return from the mass menu repeats the rotation and the counts. Repeating the counts does
  // no harm, as they are rebuilt from npart, n1 and n2, which the loop leaves alone.
  do {
    rotation(d);
    counts(d);
  } while (!masses(d));

  // Stage 12.
  const int32_t ngas = part.npart - ptmass.nptmass;
  say(" " + fio::fmtI(ngas, 8) + " particles have been set, is this ok? (y/n)");
  answers::stop_where(ngas < 1, ": ZERO PARTICLES SET");
  // Only "n" reopens the menu; any other letter accepts the particles.
  if (answers::letter(" particles have been set, is this ok? (y/n)") == 'n') return change_menu(d, true);
  return Next::Thermal;
}

}  // namespace setup
