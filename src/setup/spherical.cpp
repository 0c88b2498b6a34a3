// Spherical variations of a new particle set: mass factors by radius, height
// and azimuth (sphmas), a stretched or perturbed lattice or random positions
// with a radial acceptance weight (sphdis), the trilinear grid weight
// (velweight), and the options that this program does not provide.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/flag.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setloc.h"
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

// Cap on the draws for one position in sphdis; the count restarts with each position, so it does
// not limit the total.
constexpr int64_t max_draws = max_random_draws;

void trace(const char* name) {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {std::string(" entry subroutine ") + name});
}

void profile_menu() {
  say(" enter profile along r ");
  say("                  r^-1 : 1");
  say("                  r^-2 : 2");
  say("           exponential : e");
  say("             velocity  : v");
  say(" cos(mtheta) perturbn. : c");
}

}  // namespace

// Does not return, which lets pressure_variations call cylpres or sphpres without skipping the
// cartpres call that follows them.
[[noreturn]] static void not_implemented() { answers::stop("NOT IMPLEMENTED"); }
void cylmas() { not_implemented(); }
void cylpres() { not_implemented(); }
void cylvel() { not_implemented(); }
void sphvel() { not_implemented(); }
void sphpres() { not_implemented(); }

// Multiplies the factors already in sort.sortkey by the chosen profile, then divides them by their
// mean over all processes, so that the mean becomes 1. The keys must therefore hold valid factors
// beforehand, as sphdis leaves them at 1. Slots up to ptmass.nptmass are left alone.
void sphmas() {
  trace("sphmas");
  say(" Do you want sinusoidal mass perturbations ? (s)");
  say("                       or a r mass profile ? (p)");
  say("                or a linear z mass profile ? (z)");
  say("             or a cos(mtheta) perturbation ? (c)");
  say(" or a cos(mtheta)exp(-(k(r-r1)/r1)^2 pert. ? (e)");
  const char c = answers::letter(" Do you want sinusoidal mass perturbations ? (s)");
  const double pi = physcon.pi;
  const double zmin = rbnd.zmin, zmax = rbnd.zmax, rcyl = rbnd.rcyl;
  int32_t n = 0, m = 0;
  double C = 1, A = 0, r1 = 1, k = 0;
  char prof = '0';
  switch (c) {
    case 's': {
      const char* q = " Enter number of perturbations and the density contrast";
      say(q);
      answers::numbers(q, {n, C});
      break;
    }
    case 'p':
      say(" Enter profile along r ");
      say("                  r^-0 : 0");
      say("                  r^-1 : 1");
      say("                  r^-2 : 2");
      say("           exponential : e");
      prof = answers::letter(" Enter profile along r ");
      break;
    case 'z':
      say(" Enter density contrast ");
      answers::numbers(" Enter density contrast ", {C});
      break;
    case 'c':
    case 'e':
      say(" Enter m, and density contrast ");
      answers::numbers(" Enter m, and density contrast ", {m, A});
      if (c == 'e') {
        say(" Enter r1 and k ");
        answers::numbers(" Enter r1 and k ", {r1, k});
      }
      break;
    default:
      // No variation asked for: the factors stay as they are.
      return;
  }
  // Exponent of the power law; 0 also covers profile 'e', which is handled separately, and
  // unlisted letters, which leave f at 1.
  const int32_t p = prof == '1' ? 1 : prof == '2' ? 2 : 0;
  bool at_centre = false;
  double s = 0;
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double R = std::sqrt(x * x + y * y), r2 = x * x + y * y + z * z, r = std::sqrt(r2);
    const double phi = std::atan2(y, x);
    double f = 1;
    switch (c) {
      case 's': {
        const double sn = std::sin(n * pi * (z - zmin) / (zmax - zmin));
        const double t = 1.0 - R / rcyl;
        // Ranges from 1 at R = rcyl, or where the sine is zero, to C on the axis at a sine peak;
        // with n = 1 that peak is halfway up in z.
        f = 1.0 + (C - 1.0) * sn * sn * t * t;
        break;
      }
      case 'p':
        if (prof == 'e') {
          // Falls from 10 at the centre to about 1.05 at r = rcyl. The leading 10 cancels in the
          // division by the mean.
          f = 10.0 * std::exp(-r2 / (4.0 * rcyl * rcyl / 9.0));
        } else if (p > 0) {
          if (r2 == 0.0) {
            // Avoids dividing by zero and keeps the sum finite; the error is raised after the
            // loop.
            at_centre = true;
            f = 1.0;
          } else {
            // Equals (rcyl / r)^p: at r = rcyl / 2 the factor is 2 for p = 1 and 4 for p = 2.
            f = std::pow(rcyl * rcyl / r2, p / 2.0);
          }
        }
        break;
      case 'z': f = 1.0 + (C - 1.0) * (z - zmin) / (zmax - zmin); break;
      case 'c': f = 1.0 + A * std::cos(m * phi); break;
      default: {
        const double e = (r - r1) * k / r1;
        // Confines the cosine to a shell around r1: at a distance r1 / k from it the amplitude has
        // dropped to A / e.
        f = 1.0 + A * std::cos(m * phi) * std::exp(-e * e);
      }
    }
    sort.sortkey(i) *= f;
    s += sort.sortkey(i);
  }
  answers::stop_where(at_centre, "ERROR - sphmas: a gas particle at the centre has no finite factor of the profile");
  // The mean has to be global: dividing by a local one would give equal factors different masses
  // on different processes.
  const double stot = mpiu::sum_all(s);
  const int64_t ntot = mpiu::sum_all(static_cast<int64_t>(std::max(0, part.npart - ptmass.nptmass)));
  const double mean = ntot > 0 ? stot / static_cast<double>(ntot) : 0.0;
  fio::write_free(6, {mean});
  if (ntot == 0) return;
  // Written as a negated comparison so that a NaN mean is refused too, before it can spread to
  // every key.
  if (!(mean > 0.0) || !std::isfinite(mean))
    answers::refuse("the mass variation answered gives a mean factor of " + fio::free_real(mean) +
                    ": it must be positive");
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) sort.sortkey(i) /= mean;
}

// Trilinear blend of the eight nodes around a point: four edges in x, then two in y, then one in
// z. Nodes i + 1, j + 1 and k + 1 are read, so each index must be at most n - 1. Along one edge,
// values 2 and 6 with fx = 0.25 give 3.
double setup::blend_cell(const std::vector<float>& g, int32_t n, int32_t i, int32_t j, int32_t k, double fx,
                         double fy, double fz) {
  auto v = [&](int32_t a, int32_t b, int32_t c) { return static_cast<double>(g[setloc_t::at(n, a, b, c)]); };
  const double c00 = v(i, j, k) + fx * (v(i + 1, j, k) - v(i, j, k));
  const double c10 = v(i, j + 1, k) + fx * (v(i + 1, j + 1, k) - v(i, j + 1, k));
  const double c01 = v(i, j, k + 1) + fx * (v(i + 1, j, k + 1) - v(i, j, k + 1));
  const double c11 = v(i, j + 1, k + 1) + fx * (v(i + 1, j + 1, k + 1) - v(i, j + 1, k + 1));
  const double c0 = c00 + fy * (c10 - c00);
  const double c1 = c01 + fy * (c11 - c01);
  return c0 + fz * (c1 - c0);
}

// Grid weight at a point, with node i at (i - h) d. For n = 32, h is 16 and the origin falls on
// node 16; a coordinate of rmax gives lower node 31 with fraction 1, which is exactly node 32.
// Needs n of at least 2, or the clamp range in lower is empty.
double velweight(int32_t n, double x, double y, double z, const std::vector<float>& grid) {
  const int32_t h = n / 2;
  const double g = h;
  const double rmax = rbnd.rmax;
  const double d = rmax / g;
  // Lower node of the cell, kept inside the grid so that points at or
  // beyond its faces take the nearest cell.
  auto lower = [&](double c) {
    const double t = g * c / rmax + g;
    // Bounds t before the cast, since converting a double beyond the integer's range is undefined;
    // a non-finite t takes cell 1.
    int64_t i = std::isfinite(t) ? static_cast<int64_t>(std::max(-1e9, std::min(1e9, t))) : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(i, 1, n - 1));
  };
  const int32_t i = lower(x), j = lower(y), k = lower(z);
  const double fx = (x - (i - h) * d) / d, fy = (y - (j - h) * d) / d, fz = (z - (k - h) * d) / d;
  return setup::blend_cell(grid, n, i, j, k, fx, fy, fz);
}

void sphdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1, double facx, double facy,
            double facz, double rowshift, double layershift, int32_t nx, int32_t ny, int32_t& nz) {
  trace("sphdis");
  const double rmax = rbnd.rmax;
  if (idist == 1 || idist == 2) {
    setup::unifdis(igeom, idist, npartwanted, h1, facx, facy, facz, rowshift, layershift, nx, ny, nz, 0);
    if (flag.flag == 1) return;  // the lattice did not fit: the caller goes back to the change menu
    profile_menu();
    const char c = answers::letter(" enter profile along r ");
    if (c == '1') {
      for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
        const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
        // Equals rmax (r / rmax)^1.5 with the angles kept. Mass within r grows as r^3 on the
        // uniform lattice, so as r^2 after the move, which is a density falling as 1/r. A point at
        // 0.25 rmax moves to 0.125 rmax; one at rmax stays.
        const double r = rmax * std::pow((x * x + y * y + z * z) / (rmax * rmax), 0.75);
        const double phi = std::atan2(y, x), lam = std::atan2(z, std::sqrt(x * x + y * y));
        part.xyzmh(1, i) = r * std::cos(lam) * std::cos(phi);
        part.xyzmh(2, i) = r * std::cos(lam) * std::sin(phi);
        part.xyzmh(3, i) = r * std::sin(lam);
      }
    } else if (c == 'c') {
      fio::write_free(6, {"Warning: perturbation correct only for linear"});
      say(" Enter m, and density contrast ");
      int32_t m = 0;
      double A = 0;
      answers::numbers(" Enter m, and density contrast ", {m, A});
      // m divides the shift below, so zero cannot be let through.
      if (m < 1) answers::stop("ERROR: m must be > 0");
      fio::write_free(6, {"Setting perturbation m = ", m, " ampl = ", A});
      for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
        const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
        const double R = std::sqrt(x * x + y * y);
        const double phi = std::atan2(y, x);
        // Crowds particles towards the angles where cos(m phi) is 1, giving a density factor of 1
        // + A cos(m phi) to first order in A. With m = 2 and A = 0.1, a particle at pi/4 moves
        // back by 0.05 radians.
        const double p2 = phi - A * std::sin(m * phi) / m;
        part.xyzmh(1, i) = R * std::cos(p2);
        part.xyzmh(2, i) = R * std::sin(p2);
      }
    } else if (c == 'e' || c == '2' || c == 'v') {
      answers::stop("NOT IMPLEMENTED");
    }
    for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) sort.sortkey(i) = 1.0;
    return;
  }

  // Random positions with a radial acceptance weight.  Every process walks
  // the same stream of accepted positions, numproc times npartwanted of
  // them as the random lattice lays, and keeps those it owns by the disc
  // rule, so that each position exists once.
  const int32_t s0 = ptmass.nptmass;
  // Widened before multiplying, as the total over all processes can pass the 32-bit limit: 300
  // million on 8 processes is 2.4 billion.
  const int64_t want = static_cast<int64_t>(npartwanted > 0 ? npartwanted : 0) * (mpi.numproc > 0 ? mpi.numproc : 1);
  part.npart = s0;
  profile_menu();
  const char c = answers::letter(" enter profile along r ");
  const int32_t p = c == '1' ? 1 : c == '2' ? 2 : 0;
  int32_t n = 0;
  float vmax = 0.0f;
  if (c == 'v') {
    fio::write_free(6, {"Enter name of file"});
    std::string name = answers::text("Enter name of file", 20, true);
    const std::size_t e = name.find_last_not_of(' ');
    name = e == std::string::npos ? "" : name.substr(0, e + 1);
    fio::write_free(6, {"Enter size of velocity files (e.g.N=32^3)"});
    answers::numbers("Enter size of velocity files (e.g.N=32^3)", {n});
    if (n < 2 || n > 812)
      answers::refuse("the answer to \"Enter size of velocity files (e.g.N=32^3)\" must be a grid edge from 2 to 812, not " +
                      std::to_string(n));
    setloc.nvgrid = n;
    setup::read_velocity_grid(name, n, setloc.vgridx);
    for (float v : setloc.vgridx) vmax = std::max(vmax, v);
    fio::write_free(6, {"velmax ", vmax});
    // vmax is the divisor of the acceptance test below, so it has to be positive.
    if (!(vmax > 0.0f)) answers::refuse("the velocity file " + name + " holds no positive value to weight by");
  }
  mpichar.mpitype = "d";
  const double xmax = rbnd.xmax, ymax = rbnd.ymax, zmax = rbnd.zmax;
  const double rmax2 = rmax * rmax, rmind2 = diskbd.rmind * diskbd.rmind, rcyl2 = rbnd.rcyl * rbnd.rcyl;
  bool overflow = false;
  double s = 0;
  // The processes stay in step only while they make the same ran1 calls. Ownership is therefore
  // left to keep_if_here, after acceptance; a test on the process inside the draw loop would split
  // the streams.
  for (int64_t k = 1; k <= want; ++k) {
    if (k % 1000 == 0) fio::write_free(6, {k});
    double x = 0, y = 0, z = 0, W = 0;
    for (int64_t draws = 1;; ++draws) {
      if (draws > max_draws)
        answers::refuse("sphdis: no position inside the geometry accepted by the weights after " +
                        std::to_string(max_draws) + " draws");
      // Uniform from -xmax to xmax, whatever xmin holds: a draw of 0.25 gives -0.5 xmax.
      x = 2.0 * (xmax * ran1(1) - xmax / 2.0);
      y = 2.0 * (ymax * ran1(1) - ymax / 2.0);
      z = 2.0 * (zmax * ran1(1) - zmax / 2.0);
      if (c == 'v') {
        const double w = velweight(n, x, y, z, setloc.vgridx);
        // Accepts in proportion to the grid value: at half of vmax, about one draw in two passes.
        if (ran1(1) > w / vmax) continue;
      }
      const double R2 = x * x + y * y, r2 = R2 + z * z;
      // Geometries not tested here keep the whole box.
      if (igeom == 2 && R2 > rcyl2) continue;
      if (igeom == 3 && r2 > rmax2) continue;
      if (igeom == 4 && (R2 > rcyl2 || R2 < rmind2)) continue;
      if (igeom == 7 && (r2 > rmax2 || r2 < rmind2)) continue;
      if (c == 'e') {
        W = std::exp(-r2 / (0.3364 * rmax2));
      } else {
        if (p > 0 && r2 == 0.0) continue;  // no finite weight at the centre
        // With p = 0, also the case for 'v', this is a flat 0.01, so about a hundred draws inside
        // the geometry are spent per position. With p = 2 it reaches 1 at 0.1 rmax, and draws
        // closer in are all accepted.
        W = 0.01 * std::pow(rmax2 / r2, p / 2.0);
      }
      if (ran1(1) > W) continue;
      break;
    }
    // Summed over all accepted positions, not just those kept here, so the mean needs no exchange
    // between processes.
    s += W;
    setup::keep_if_here(x, y, z, 1.0, overflow);
  }
  setup::stop_on_overflow(overflow, "sphdis");
  const double wm = want > 0 ? s / static_cast<double>(want) : 0.0;
  fio::write_free(6, {wm});
  // One length for all new particles, scaled by the cube root of the mean weight: a mean of 0.125
  // halves h1.
  const double hh = h1 * std::cbrt(wm);
  for (int32_t i = s0 + 1; i <= part.npart; ++i) {
    part.xyzmh(5, i) = hh;
    sort.sortkey(i) = 1.0;
  }
}
