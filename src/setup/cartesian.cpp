// Variations of a new particle set over axis-aligned regions of the
// Cartesian frame: relative masses (cartmas), a random distribution of
// relative number density (cartdis), relative pressures (cartpres) and
// region velocities (cartvel).  Every process asks the same questions and
// works on its own particles; the means that normalise the factors and the
// mean sound speed are taken over all processes, so that a region held by
// one process keeps its contrast against regions held by others.
#include <cmath>
#include <cstdint>
#include <string>

#include "commons/cgas.h"
#include "commons/diskbd.h"
#include "commons/idim.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/regloc.h"
#include "commons/sort.h"
#include "decompose/decompose.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"
#include "setup/variations.h"

namespace {

using setup::say;

// Draws without an accepted position before a slot is given up: a region
// set that accepts fewer than one draw in ten million is treated as one that
// cannot accept.
constexpr int64_t max_draws = max_random_draws;

// Serves both as the printed prompt and as the question named when an answer is refused.
constexpr const char* q_nreg = " Enter number of different regions (max 10)";

// The number of regions, asked again until it lies in 1 ... 10 (no region
// would leave every factor without a value).
int32_t region_count(bool formatted_prompt) {
  // A count outside the range is not an error: the next record is tried, and only the end of the
  // input or an unreadable record stops the job. The upper limit of 10 also keeps the index inside
  // the array of 11 waves in cartvel, where entry 0 is unused.
  for (;;) {
    if (formatted_prompt) say(q_nreg);
    else fio::write_line(6, q_nreg);
    int32_t n = 0;
    answers::numbers(q_nreg, {n});
    if (n >= 1 && n <= 10) return n;
  }
}

// Selects the prompt, the target and the upper bound in region_dialogue: both densities go to
// regdens and pressures to regpres, and only Density may exceed 1.
enum class Value { Density, DistDensity, Pressure };

// The region dialogue of the mass, distribution and pressure variations.
int32_t region_dialogue(Value what) {
  const int32_t nreg = region_count(true);
  const int w = what == Value::Pressure ? 2 : 5;
  for (int32_t i = 1; i <= nreg; ++i) {
    // Answering n to the closing question repeats the six bounds and the value. Each answer goes
    // straight into regloc, so a new round overwrites the last one.
    for (;;) {
      const std::string n = fio::fmtI(i, w);
      double* bound[6] = {&regloc.regxmin(i), &regloc.regxmax(i), &regloc.regymin(i),
                          &regloc.regymax(i), &regloc.regzmin(i), &regloc.regzmax(i)};
      const char* names[6] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
      for (int k = 0; k < 6; ++k) {
        const std::string p = std::string("   Enter ") + names[k] + " of region " + n;
        say(p);
        answers::numbers(p, {*bound[k]});
      }
      for (;;) {
        std::string p;
        double* v;
        double hi;
        if (what == Value::Density) {
          p = "   Enter relative density of region " + n;
          v = &regloc.regdens(i);
          // No upper limit: even an infinite value passes here, and normalise refuses the mean
          // that it gives once a particle lies in the region.
          hi = HUGE_VAL;
        } else if (what == Value::DistDensity) {
          p = "   Enter relative density of region " + n + " (0.0 to 1.0)";
          v = &regloc.regdens(i);
          hi = 1.0;
        } else {
          p = "   Enter relative pressure of region " + n + " (0.0 to 1.0)";
          v = &regloc.regpres(i);
          hi = 1.0;
        }
        say(p);
        answers::numbers(p, {*v});
        // A value outside the range, NaN included, is asked for again by itself, whereas a letter
        // other than y or n at the closing question ends the job.
        if (*v >= 0.0 && *v <= hi) break;
      }
      const std::string q = " Is region " + fio::fmtI(i, 2) + " correct (y/n)? ";
      say(q);
      if (answers::menu_letter(q, "yn") == 'y') break;
    }
  }
  return nreg;
}

// First region 1 ... nreg that holds the point (faces included), 0 for none.
int32_t region_of(int32_t nreg, double x, double y, double z) {
  // The lowest number wins where regions overlap or touch: with region 1 from x = 0 to 1 and
  // region 2 from x = 1 to 2, a point at x = 1 belongs to region 1.
  for (int32_t j = 1; j <= nreg; ++j)
    if (regloc.regxmin(j) <= x && x <= regloc.regxmax(j) && regloc.regymin(j) <= y && y <= regloc.regymax(j) &&
        regloc.regzmin(j) <= z && z <= regloc.regzmax(j))
      return j;
  return 0;
}

// Divides sortkey of slots first ... last by the mean sum/count taken over
// all processes, after printing the mean.
void normalise(int32_t first, int32_t last, double sum, const char* what) {
  // The sums are collective, so a process without particles must call too; its empty range counts
  // as 0. A factor 1 on one process and 3 on another give the sum 4 over 2 particles, hence the
  // mean 2, and become 0.5 and 1.5.
  const double s = mpiu::sum_all(sum);
  const int64_t n = mpiu::sum_all(static_cast<int64_t>(last >= first ? last - first + 1 : 0));
  const double mean = n > 0 ? s / static_cast<double>(n) : 0.0;
  fio::write_free(6, {mean});
  // Without particles on any process there is nothing to scale, and the zero mean must not be
  // taken for a bad answer below.
  if (n == 0) return;
  if (!(mean > 0.0) || !std::isfinite(mean))
    answers::refuse(std::string("the ") + what + " answered give a mean factor of " + fio::free_real(mean) +
                    ": it must be positive");
  for (int32_t i = first; i <= last; ++i) sort.sortkey(i) /= mean;
}

}  // namespace

namespace setup {

// Called on every process for each position; only the process that classify_disc names stores it,
// in its next slot. A full process raises the flag and drops the position instead of stopping,
// since the others do not know of it yet. The flag is never cleared here, so one lost position is
// enough for stop_on_overflow to act.
void keep_if_here(double x, double y, double z, double h, bool& overflow) {
  if (classify_disc(x, y, z) != mpi.iproc) return;
  if (part.npart >= idim) {
    overflow = true;
    return;
  }
  const int32_t i = ++part.npart;
  part.xyzmh(1, i) = x;
  part.xyzmh(2, i) = y;
  part.xyzmh(3, i) = z;
  part.xyzmh(5, i) = h;
}

// Every process calls this once all positions are laid, also with a false flag, because the check
// is collective.
void stop_on_overflow(bool overflow, const std::string& who) {
  answers::stop_where(overflow, "ERROR - " + who + ": the particles of this process do not fit into its " +
                                    std::to_string(idim) + " slots");
}

}  // namespace setup

// Multiplies the factor already held in sortkey by a relative density, so sortkey must be filled
// beforehand. The slots up to nptmass are passed over. Any first letter other than g, a blank
// included, selects the stepped regions.
void cartmas() {
  const std::string q = " Do you want a density gradient, or stepped density(g/s)?";
  say(q);
  const char c = answers::letter(q);
  double s = 0;
  if (c == 'g') {
    say(" Enter fractional gradient over 1 unit length");
    double g[3] = {0, 0, 0};
    const char* axes[3] = {"   In x-direction:", "   In y-direction:", "   In z-direction:"};
    for (int k = 0; k < 3; ++k) {
      say(axes[k]);
      answers::numbers(axes[k], {g[k]});
    }
    for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      // The axes multiply: gradients 0.1, 0.2 and 0 at x = 2, y = 5 give 1.2 * 2.0 * 1.0 = 2.4.
      sort.sortkey(i) = (1.0 + g[0] * x) * (1.0 + g[1] * y) * (1.0 + g[2] * z) * sort.sortkey(i);
      s += sort.sortkey(i);
    }
  } else {
    const int32_t nreg = region_dialogue(Value::Density);
    for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      const int32_t j = region_of(nreg, x, y, z);
      if (j == 0) {
        fio::write_free(6, {x, y, z});
        continue;
      }
      sort.sortkey(i) *= regloc.regdens(j);
      s += sort.sortkey(i);
    }
  }
  normalise(ptmass.nptmass + 1, part.npart, s, "relative densities");
}

// Lays new particles behind the first nptmass slots by rejection: a position is drawn in the box,
// tested against the geometry and accepted with a probability equal to the relative density of its
// region. The number of particles carries the contrast, so the factors in sortkey all end as 1 and
// only the smoothing length varies.
void cartdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1) {
  const int32_t s0 = ptmass.nptmass;
  if (idist == 1 || idist == 2) answers::stop("NOT IMPLEMENTED");
  const double rmax2 = rbnd.rmax * rbnd.rmax, rmind2 = diskbd.rmind * diskbd.rmind, rcyl2 = rbnd.rcyl * rbnd.rcyl;
  const int32_t nreg = region_dialogue(Value::DistDensity);
  // Every process walks the same stream of accepted positions, numproc
  // times npartwanted of them as the random lattice lays, and keeps those
  // it owns by the disc rule: each position exists once, and the density
  // contrast holds across the domains of the processes.
  mpichar.mpitype = "d";
  const int64_t want = static_cast<int64_t>(npartwanted > 0 ? npartwanted : 0) * (mpi.numproc > 0 ? mpi.numproc : 1);
  part.npart = s0;
  bool overflow = false;
  double s = 0;
  for (int64_t n = 1; n <= want; ++n) {
    double x = 0, y = 0, z = 0, d = 0;
    // The draws and tests use nothing that belongs to one process, so all processes reject the
    // same points and reach the limit at the same draw. A test on local data here would put their
    // random streams out of step and let one process alone enter refuse.
    for (int64_t draws = 1;; ++draws) {
      if (draws > max_draws)
        answers::refuse("cartdis: no position inside the geometry accepted by the relative densities after " +
                        std::to_string(max_draws) + " draws");
      // Spreads the draw over a box symmetric about the origin: 0.75 becomes 0.5 * xmax.
      x = rbnd.xmax * (2.0 * ran1(1) - 1.0);
      y = rbnd.ymax * (2.0 * ran1(1) - 1.0);
      z = rbnd.zmax * (2.0 * ran1(1) - 1.0);
      const double r2 = x * x + y * y;
      // Geometry 2 is a cylinder about z, 3 a sphere and 4 a cylinder with a hole of radius rmind;
      // other values fill the whole box. Points outside are dropped before the acceptance number
      // is drawn.
      if (igeom == 2 && r2 > rcyl2) continue;
      if (igeom == 3 && r2 + z * z > rmax2) continue;
      if (igeom == 4 && (r2 > rcyl2 || r2 < rmind2)) continue;
      const double p = ran1(1);
      const int32_t j = region_of(nreg, x, y, z);
      if (j == 0) continue;  // a point in no region has no density
      d = regloc.regdens(j);
      // A density of 0.25 accepts about one draw in four. The test on d itself covers a draw of
      // exactly 0 in an empty region, which would otherwise be accepted and divide by zero in the
      // smoothing length.
      if (p > d || d <= 0.0) continue;
      break;
    }
    // Counts every accepted position, also those kept by other processes, so each process holds
    // the full sum and needs no reduction for the mean.
    s += d;
    setup::keep_if_here(x, y, z, std::cbrt(1.0 / d), overflow);
  }
  setup::stop_on_overflow(overflow, "cartdis");
  const double mean = want > 0 ? s / static_cast<double>(want) : 0.0;
  fio::write_free(6, {mean});
  // Together with the cube root stored above this gives h = h1 * cbrt(mean / d): with a mean of
  // 0.5, a particle at density 0.0625 gets cbrt(8) = 2 times h1.
  const double f = h1 * std::cbrt(mean);
  for (int32_t i = s0 + 1; i <= part.npart; ++i) {
    part.xyzmh(5, i) *= f;
    sort.sortkey(i) = 1.0;
  }
}

// Unlike cartmas, this sets sortkey instead of multiplying it and starts at slot 1. A particle in
// no region keeps its earlier sortkey and adds nothing to the sum.
void cartpres() {
  const int32_t nreg = region_dialogue(Value::Pressure);
  double s = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const int32_t j = region_of(nreg, part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i));
    if (j == 0) continue;
    sort.sortkey(i) = regloc.regpres(j);
    s += regloc.regpres(j);
  }
  normalise(1, part.npart, s, "relative pressures");
}

// Works in three steps: the answers for each region, the mean sound speed, and the velocities,
// which are answered in units of that speed. Constant velocities are kept in regloc, waves in the
// local array.
void cartvel() {
  struct Wave {
    bool wave = false;
    double ampx = 0, ampy = 0, ampz = 0, wnumx = 0, wnumy = 0, wnumz = 0;
  } reg[11];
  const int32_t nreg = region_count(true);
  for (int32_t i = 1; i <= nreg; ++i) {
    for (;;) {
      bool global = false;
      // Only a single region can be global; it then takes the box bounds without asking for them.
      if (nreg == 1) {
        fio::write_free(6, {"   Is region global (y/n)?"});
        global = answers::letter("   Is region global (y/n)?") == 'y';
      }
      if (global) {
        regloc.regxmin(i) = rbnd.xmin;
        regloc.regxmax(i) = rbnd.xmax;
        regloc.regymin(i) = rbnd.ymin;
        regloc.regymax(i) = rbnd.ymax;
        regloc.regzmin(i) = rbnd.zmin;
        regloc.regzmax(i) = rbnd.zmax;
      } else {
        double* bound[6] = {&regloc.regxmin(i), &regloc.regxmax(i), &regloc.regymin(i),
                            &regloc.regymax(i), &regloc.regzmin(i), &regloc.regzmax(i)};
        const char* names[6] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
        for (int k = 0; k < 6; ++k) {
          const std::string p = std::string("   Enter ") + names[k] + " of region ";
          fio::write_free(6, {p, i});
          answers::numbers(p, {*bound[k]});
        }
      }
      fio::write_free(6, {"   Constant velocity in region", i, "(c)"});
      fio::write_free(6, {"   Sin-wave velocity in region", i, "(w)"});
      const char kind = answers::menu_letter("   Constant velocity in region", "cw");
      // Starts afresh in each round and is copied to reg only after the answer y, so a rejected
      // round leaves no wave behind.
      Wave w;
      if (kind == 'c') {
        double* v[3] = {&regloc.regvx(i), &regloc.regvy(i), &regloc.regvz(i)};
        const char* names[3] = {"   Enter x velocity of region ", "   Enter y velocity of region ",
                                "   Enter z velocity of region "};
        for (int k = 0; k < 3; ++k) {
          fio::write_free(6, {names[k], i, " in units of av. sound speed"});
          answers::numbers(names[k], {*v[k]});
        }
      } else {
        w.wave = true;
        double* a[3] = {&w.ampx, &w.ampy, &w.ampz};
        const char* an[3] = {"   Enter x-velocity amplitude of region ", "   Enter y-velocity amplitude of region ",
                             "   Enter z-velocity amplitude of region "};
        for (int k = 0; k < 3; ++k) {
          fio::write_free(6, {an[k], i, " in units of av. sound speed"});
          answers::numbers(an[k], {*a[k]});
        }
        double* k3[3] = {&w.wnumx, &w.wnumy, &w.wnumz};
        const char* kn[3] = {"   Enter x wavenumber of region ", "   Enter y wavenumber of region ",
                             "   Enter z wavenumber of region "};
        const double ext[3] = {regloc.regxmax(i) - regloc.regxmin(i), regloc.regymax(i) - regloc.regymin(i),
                               regloc.regzmax(i) - regloc.regzmin(i)};
        // A failed check asks for all three wavenumbers again, while the amplitudes stand.
        for (;;) {
          for (int k = 0; k < 3; ++k) {
            fio::write_free(6, {kn[k], i, " in units 2pi/L"});
            answers::numbers(kn[k], {*k3[k]});
          }
          // A wave along an axis of no extent has no wavelength.
          bool ok = true;
          for (int k = 0; k < 3; ++k)
            if (*k3[k] != 0.0 && ext[k] == 0.0) ok = false;
          if (ok) break;
          fio::write_free(6, {"   The region has no extent along an axis of non-zero wavenumber"});
        }
      }
      fio::write_free(6, {" Is region ", i, " correct (y/n)? "});
      if (answers::menu_letter(" Is region correct (y/n)? ", "yn") == 'y') {
        reg[i] = w;
        break;
      }
    }
  }

  // The mean sound speed of the gas over all processes.
  const char e = cgas.encal[0];
  constexpr double two_thirds = 0.6666666666666666;
  double cs = 0;
  if (e == 'i' || e == 'a' || e == 'c') {
    // The squared sound speed is f times the specific energy in element 4. With gamma = 5/3, f is
    // 5/3 * 2/3 = 10/9, so an energy of 0.9 gives a speed of 1.
    const double f = e == 'i' ? two_thirds : cgas.gamma * (cgas.gamma - 1.0);
    double s = 0;
    for (int32_t i = 1; i <= part.npart; ++i) s += std::sqrt(f * part.vxyzu(4, i));
    const double stot = mpiu::sum_all(s);
    const int64_t n = mpiu::sum_all(static_cast<int64_t>(part.npart));
    cs = n > 0 ? stot / static_cast<double>(n) : 0.0;
  } else if (e == 'p') {
    // Follows from global constants alone, so it needs neither particles nor a sum over processes.
    cs = std::sqrt(cgas.gamma * two_thirds * std::pow(polyk2.rhozero, cgas.gamma - 1.0) * polyk2.RK2);
  } else {
    answers::stop("NOT IMPLEMENTED");
  }
  fio::write_free(6, {"Average sound speed is ", cs});

  // Marks the x velocity of a particle that no region has set yet. The exact comparisons below
  // work because this same constant is stored, and they rely on no region giving that very
  // velocity. Earlier velocities are lost; element 4 is untouched.
  constexpr double marker = 1e10;
  const double pi = physcon.pi;
  for (int32_t i = 1; i <= part.npart; ++i) part.vxyzu(1, i) = marker;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    // All regions are tried, not just the first match as in region_of, because overlapping regions
    // are averaged.
    for (int32_t j = 1; j <= nreg; ++j) {
      if (!(regloc.regxmin(j) <= x && x <= regloc.regxmax(j) && regloc.regymin(j) <= y && y <= regloc.regymax(j) &&
            regloc.regzmin(j) <= z && z <= regloc.regzmax(j)))
        continue;
      double t[3];
      const Wave& w = reg[j];
      if (w.wave) {
        // An axis of no extent carries no wave (its wavenumber is 0).
        auto k = [&](double wn, double lo, double hi) { return wn == 0.0 ? 0.0 : 2.0 * pi * wn / std::abs(hi - lo); };
        // The wavenumber counts waves across the region: 2 over x from -1 to 1 gives 2 * pi * 2 /
        // 2 = 2 * pi, a wavelength of 1. The phase is measured from the origin, not from the
        // region's edge.
        const double kx = k(w.wnumx, regloc.regxmin(j), regloc.regxmax(j));
        const double ky = k(w.wnumy, regloc.regymin(j), regloc.regymax(j));
        const double kz = k(w.wnumz, regloc.regzmin(j), regloc.regzmax(j));
        const double sn = std::sin(kx * x + ky * y + kz * z);
        t[0] = cs * sn * w.ampx;
        t[1] = cs * sn * w.ampy;
        t[2] = cs * sn * w.ampz;
      } else {
        t[0] = cs * regloc.regvx(j);
        t[1] = cs * regloc.regvy(j);
        t[2] = cs * regloc.regvz(j);
      }
      if (part.vxyzu(1, i) == marker) {
        for (int c = 0; c < 3; ++c) part.vxyzu(c + 1, i) = t[c];
      } else {
        // Each further region is averaged with the result so far, so later ones weigh more: 4, 8
        // and 2 give 6 and then 4, not the plain mean.
        for (int c = 0; c < 3; ++c) part.vxyzu(c + 1, i) = (part.vxyzu(c + 1, i) + t[c]) / 2.0;
        if (w.wave) fio::write_free(6, {"This is called.  Find out what this is"});
      }
    }
    // A particle in no region is at rest.
    if (part.vxyzu(1, i) == marker)
      for (int c = 1; c <= 3; ++c) part.vxyzu(c, i) = 0.0;
  }
}
