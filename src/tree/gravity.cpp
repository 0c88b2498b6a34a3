// Gravity on one particle from the particles and tree nodes that its walk
// listed, and from the point masses of the process.
#include <cmath>

#include "commons/current.h"
#include "commons/debug.h"
#include "commons/delay.h"
#include "commons/ener1.h"
#include "commons/logun.h"
#include "commons/nearmpt.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/treecom_P.h"
#include "base/error.h"
#include "tree/directpull.h"
#include "tree/gravlaw.h"
#include "tree/tree.h"
#include "tree/treestop.h"

namespace {

using treegrav::is_ptmass;
using treegrav::planet_radius;
// Phase -1 and the point-mass phases 1 to 9 both fail this test, so a particle that fails it isn't
// necessarily a point mass.
inline bool is_gas_or_solid(int8_t ph) { return ph == 0 || ph >= 10; }

// Each particle or node owns five consecutive doubles, x, y, z, m, h, and e counts from 1: entry 3
// starts at offset 10.
inline const double* entry(const FArray2<double>& positions, int32_t e) {
  return positions.data() + 5 * static_cast<int64_t>(e - 1);
}

void debug_entry(const char* name) {
  if (debug.debugmode == "all") fio::write(logun.iuprint, "(A)", {std::string(" entry subroutine ") + name});
}

// Separation of the partner at rj (mass m) from the particle at ri, for the
// point-mass routines: d points from i to j, r2 includes the 1e-20 guard.
struct Sep {
  double m, dx, dy, dz, r2, r;
};
inline Sep separation(const double* ri, const double* rj) {
  Sep s;
  s.m = rj[3];
  s.dx = rj[0] - ri[0];
  s.dy = rj[1] - ri[1];
  s.dz = rj[2] - ri[2];
  // For two particles at the same place the guard gives r = 1e-10 instead of 0, so a law may
  // divide by r; the separation components stay 0.
  s.r2 = s.dx * s.dx + s.dy * s.dy + s.dz * s.dz + 1e-20;
  s.r = std::sqrt(s.r2);
  return s;
}

// Adds the pull of one pair to the acceleration g(1..3, i) and its potential
// term to g(4, i).
inline void add_pull(FArray2<double>& g, int32_t i, const PairGrav& pg, const Sep& s) {
  // F multiplies the whole separation vector, so it already contains the division by r. The vector
  // points towards the partner, so a positive F attracts.
  g(1, i) += pg.F * s.dx;
  g(2, i) += pg.F * s.dy;
  g(3, i) += pg.F * s.dz;
  g(4, i) -= pg.P;
}

// The point-mass routines share one timer: start (40), end (41) and the
// accumulated seconds (42).
inline void ptgrav_timer_start() { perform.tperf(40) = tree_clock(); }
// All callers share the one start slot, so timed sections must not nest: an inner start would
// overwrite the outer one and lose its time.
inline void ptgrav_timer_stop() {
  perform.tperf(41) = tree_clock();
  perform.tperf(42) += perform.tperf(41) - perform.tperf(40);
}

}  // namespace

// Adds the pull of the n listed entries to ax, ay, az and pot, which the caller must have set
// beforehand; an empty list leaves them as they are. Here pot grows by P, whereas the routines
// filling g subtract P from g(4, i), so the two potentials have opposite signs.
void gforsa(int32_t ipart, int32_t ntot, int32_t n, const int32_t* list, const FArray2<double>& positions,
            double& ax, double& ay, double& az, double& pot) {
  if (n < 1) return;
  // An index above ntot has its coordinates further along the array: with ntot = 100, particle 103
  // is read from entry 205. The phase is still looked up under the unshifted index.
  const double* ri = entry(positions, ipart > ntot ? ipart + ntot + 2 : ipart);
  const double xi = ri[0], yi = ri[1], zi = ri[2];
  const int8_t phi = phase.iphase(ipart);
  const bool isink = is_ptmass(phi);
  const int32_t ntreepart = parms.ntreepart;
  const int8_t* const mint = datums.imassintree.data() - 1;
  const int8_t* const iph = phase.iphase.data() - 1;
  double Rself = 0.0;
  // The particle's own surface radius doesn't depend on the partner, so the search for its
  // point-mass slot is made once, outside the loop.
  if (phi == 5) Rself = planet_radius(ipart, ri[4]);
  double sx = 0.0, sy = 0.0, sz = 0.0, sp = 0.0;
  constexpr int32_t ahead = 8;
  for (int32_t k = 0; k < n; ++k) {
    // The bound keeps the look-ahead inside the list: with n = 10 only k = 0 and k = 1 fetch
    // ahead.
    if (k + ahead < n) __builtin_prefetch(entry(positions, list[k + ahead]));
    const int32_t j = list[k];
    const double* rj = entry(positions, j);
    double m = rj[3];
    // Indices up to ntreepart are leaves, whose mass is multiplied by their factor in the tree; a
    // factor of 0 makes the leaf massless here. Nodes lie above ntreepart and keep the mass stored
    // in their entry.
    if (j <= ntreepart) m *= mint[j];
    const double dx = rj[0] - xi, dy = rj[1] - yi, dz = rj[2] - zi;
    const double r2 = dx * dx + dy * dy + dz * dz + 1e-20;
    const double r = std::sqrt(r2);
    const PairGrav g = treegrav::direct_pull(isink, phi, Rself, j, iph[j], m, rj[4], r2, r);
    sp += g.P;
    sx += g.F * dx;
    sy += g.F * dy;
    sz += g.F * dz;
  }
  pot += sp;
  ax += sx;
  ay += sy;
  az += sz;
}

// Same contract as gforsa, but each entry goes through the node law, which also takes the entry's
// node data from row 2 on and adds the acceleration to sx, sy, sz itself, returning only the
// potential term.
void gforsn(int32_t ipart, int32_t ntot, int32_t n, const int32_t* list, const FArray2<double>& positions,
            double& ax, double& ay, double& az, double& pot) {
  if (n < 1) return;
  const double* ri = entry(positions, ipart > ntot ? ipart + ntot + 2 : ipart);
  const double xi = ri[0], yi = ri[1], zi = ri[2];
  const bool isink = is_ptmass(phase.iphase(ipart));
  const double psoft2 = ptsoft.psoft * ptsoft.psoft;
  const int32_t ntreepart = parms.ntreepart;
  double sx = 0.0, sy = 0.0, sz = 0.0, sp = 0.0;
  constexpr int32_t ahead = 8;  // the list jumps through memory: fetch ahead
  for (int32_t k = 0; k < n; ++k) {
    if (k + ahead < n) {
      const int32_t jn = list[k + ahead];
      __builtin_prefetch(entry(positions, jn));
      __builtin_prefetch(datums.nodedata.ptr(1, jn));
    }
    const int32_t j = list[k];
    const double* rj = entry(positions, j);
    double m = rj[3];
    if (j <= ntreepart) m *= datums.imassintree(j);
    const double dx = rj[0] - xi, dy = rj[1] - yi, dz = rj[2] - zi;
    const double r2 = dx * dx + dy * dy + dz * dz + 1e-20;
    // The node law is given no softening length, so a point mass closer than psoft to a node's
    // centre stops the job rather than receiving an unsoftened pull.
    if (isink && r2 < psoft2) tree_stop(6, {"ptsoft gforsn ", ipart, r2, ptsoft.psoft});
    sp += grav_node(m, datums.nodedata.ptr(2, j), dx, dy, dz, r2, sx, sy, sz);
  }
  pot += sp;
  ax += sx;
  ay += sy;
  az += sz;
}

// Adds to g and to ener1.poten without clearing either, so both must hold valid starting values.
void gforspt(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g) {
  debug_entry("gforspt");
  const double* ri = entry(positions, ipart <= npart ? ipart : ipart + ntot + 2);
  for (int32_t s = 1; s <= ptmass.nptmass; ++s) {
    const int32_t j = ptmass.listpm(s);
    if (j == ipart) continue;
    const double* rj = entry(positions, j);
    const Sep d = separation(ri, rj);
    PairGrav pg;
    if (phase.iphase(j) == 5) {
      // The list position s is also the row of the planet table, so the radius needs no slot
      // search: rplanet 0.5 with h 0.02 gives 0.01.
      pg = grav_taper(d.m, d.r2, d.r, planet2.rplanet(s) * rj[4]);
    } else if (!grav_softened(ptsoft.iptsoft, ptsoft.psoft, d.m, d.r2, d.r, pg)) {
      tree_stop(6, {" ERROR: unknown softening option in gforspt_P"});
    }
    add_pull(g, ipart, pg, d);
    ener1.poten(ipart) = static_cast<float>(ener1.poten(ipart) - pg.P);
  }
}

// Unlike gforspt, this leaves ener1.poten alone and gives gas and solids the unsoftened law even
// when softening is switched on.
void gpti(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g) {
  debug_entry("gpti");
  ptgrav_timer_start();
  const double* ri = entry(positions, ipart <= npart ? ipart : ipart + ntot + 2);
  const int8_t phi = phase.iphase(ipart);
  // Tested ahead of the loop, so it stops the job even when the point-mass list is empty.
  if (phi == -1 && ptsoft.iptsoft != 0) tree_stop(6, {" ERROR: unknown softening option in gpti"});
  for (int32_t s = 1; s <= ptmass.nptmass; ++s) {
    const int32_t j = ptmass.listpm(s);
    if (j == ipart) continue;
    const double* rj = entry(positions, j);
    const Sep d = separation(ri, rj);
    PairGrav pg;
    if (is_gas_or_solid(phi) || ptsoft.iptsoft == 0) {
      pg = phase.iphase(j) == 5 ? grav_taper(d.m, d.r2, d.r, planet2.rplanet(s) * rj[4])
                                : grav_newton(d.m, d.r2, d.r);
    } else if (!grav_softened(ptsoft.iptsoft, ptsoft.psoft, d.m, d.r2, d.r, pg)) {
      tree_stop(6, {" ERROR: unknown softening option in gpti"});
    }
    add_pull(g, ipart, pg, d);
  }
  ptgrav_timer_stop();
}

// The reverse of gpti: a direct sum over slots 1..npart of the gas and solids pulling on one point
// mass. Other point masses are skipped, and so is ipart itself, by its phase, which is why no test
// for j == ipart is needed.
void gptfromgas(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g) {
  debug_entry("gptfromgas");
  ptgrav_timer_start();
  const int8_t phi = phase.iphase(ipart);
  if (!is_ptmass(phi)) tree_stop(6, {"ERROR - gptfromgas called by non-sink"});
  const double* ri = entry(positions, ipart <= npart ? ipart : ipart + ntot + 2);
  const double R = phi == 5 ? planet_radius(ipart, ri[4]) : 0.0;
  for (int32_t j = 1; j <= npart; ++j) {
    if (!is_gas_or_solid(phase.iphase(j))) continue;
    const Sep d = separation(ri, entry(positions, j));
    add_pull(g, ipart, phi == 5 ? grav_taper(d.m, d.r2, d.r, R) : grav_newton(d.m, d.r2, d.r), d);
  }
  ptgrav_timer_stop();
}

// Visits each pair once and applies the pull both ways, while also listing the gas neighbours of
// each point mass. Only the current point masses are cleared; the g and poten of other particles
// are added to as they stand.
void gptall(const FArray2<double>& positions, int32_t npart, FArray2<double>& g) {
  debug_entry("gptall");
  ptgrav_timer_start();
  // Clearing needs its own pass: the main loop also writes to point masses later in the list, and
  // clearing them there would wipe out pulls already added.
  for (int32_t s = 1; s <= ptmass.nptmass; ++s) {
    const int32_t k = ptmass.listpm(s);
    if (current.iscurrent(k)) {
      g(1, k) = 0.0;
      g(2, k) = 0.0;
      g(3, k) = 0.0;
      ener1.poten(k) = 0.0f;
    }
  }
  for (int32_t s = 1; s <= ptmass.nptmass; ++s) {
    const int32_t k = ptmass.listpm(s);
    const double* rk = entry(positions, k);
    const double mk = rk[3];
    const double hk2 = rk[4] * rk[4];
    const bool kcur = current.iscurrent(k) != 0;
    int32_t nnear = 0;
    for (int32_t j = 1; j <= npart; ++j) {
      const int8_t phj = phase.iphase(j);
      if (phj == -1 || j == k) continue;
      // A pair of point masses is handled from its lower index: for 4 and 9, k = 4 takes j = 9,
      // and k = 9 skips j = 4.
      if (is_ptmass(phj) && j <= k) continue;
      const Sep d = separation(rk, entry(positions, j));
      PairGrav pg;
      if (phj == 0 || ptsoft.iptsoft == 0) {
        pg = grav_newton(d.m, d.r2, d.r);
      } else if (phj >= 10 || !grav_softened(ptsoft.iptsoft, ptsoft.psoft, d.m, d.r2, d.r, pg)) {
        tree_stop(6, {" ERROR: unknown softening option in gptall"});
      }
      // Only partners with an even notacc pull on the point mass; the reverse pull below does not
      // depend on it.
      if (kcur && delay.notacc(j) % 2 == 0) {
        g(1, k) += pg.F * d.dx;
        g(2, k) += pg.F * d.dy;
        g(3, k) += pg.F * d.dz;
        ener1.poten(k) = static_cast<float>(ener1.poten(k) - pg.P);
      }
      if (current.iscurrent(j)) {
        // The pair was computed with the partner's mass, so the ratio turns it into the pull of k:
        // masses 2 for k and 0.5 for j give f = 4. The partner's mass must not be zero. The minus
        // signs reverse the direction, since d points from k to j.
        const double f = mk / d.m;
        g(1, j) -= pg.F * d.dx * f;
        g(2, j) -= pg.F * d.dy * f;
        g(3, j) -= pg.F * d.dz * f;
        ener1.poten(j) = static_cast<float>(ener1.poten(j) - pg.P * f);
      }
      if (phj == 0 && d.r2 < hk2) {
        // The count is raised and tested before the store, so the last slot used is nptneighmax.
        if (++nnear > nptneighmax) error("gptall ", 1);
        nearmpt.listnearpt(nnear, s) = j;
      }
    }
    // Written for every point mass, current or not, so a count of 0 replaces that of an earlier
    // call.
    nearmpt.iptneigh(s) = nnear;
  }
  ptgrav_timer_stop();
}

void ass() {}
