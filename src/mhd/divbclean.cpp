// Divergence cleaning by sub-cycling.  Per particle a, with B = rho (B/rho):
//   d(B/rho)_a/dt = -sum_b m_b (psi_a F_a/rho_a^2 + psi_b F_b/rho_b^2) e_ab
//   dpsi_a/dt     = -ch^2 (div B)_a - (0.8 ch/h_a) psi_a
//   (div B)_a     = -(1/rho_a) sum_b m_b (B_a - B_b).e_ab F_a
// The pair geometry and kernel factors are made once per call and reused by
// every rate evaluation; the sub-steps use the two-stage integrator of the
// time integration (1/256, then 255/256 of the step).
#include "mhd/divbclean.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "commons/call.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/divbcontrol.h"
#include "commons/eosq.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/timei.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "mhd/mhdwork.h"

namespace {

using mhdwork::work;

constexpr int tag_return = 153;
constexpr int32_t nel = 4;

// Component and particle both count from 1: component 2 of particle 3 is element 4*2 + 1 = 9.
inline double& V(std::vector<double>& v, int32_t c, int32_t a) { return v[nel * (a - 1) + c - 1]; }

// Set by divbsubcycle in its pair preparation; while false, the ghost copies are skipped.
bool ghost_refresh_on = false;

// Every ghost slot takes the variables of the real particle it copies.
void refresh_ghosts(FArray2<double>& Bevol, int32_t npart) {
  for (int32_t g = npart + 1; g <= npart + ghost.nghost; ++g) {
    const int32_t r = ghost.ireal(g);
    for (int c = 1; c <= 4; ++c) Bevol(c, g) = Bevol(c, r);
  }
}

}  // namespace

// Reads what the last divb_dbpsi left behind: components 1 to 3 are the rates of B/rho, component
// 4 is div B itself, not yet the rate of psi.
double divb_rate(int32_t c, int32_t a) { return V(work().varinw, c, a); }

// Needs the pair factors that divbsubcycle prepares. All sums are zeroed in a loop of their own,
// whose closing barrier matters: entries add to their neighbours' slots, so a late zeroing would
// wipe out contributions.
void divb_dbpsi(const FArray2<double>& Bevol, int32_t ntot) {
  auto& w = work();
  std::vector<double>& vi = w.varinw;
  const int32_t ne = compact.ncompact;
#pragma omp parallel
  {
#pragma omp for schedule(runtime)
    for (int32_t i = 1; i <= ne; ++i) {
      const int32_t a = compact.compentry(3, i);
      for (int c = 1; c <= 4; ++c) V(vi, c, a) = 0.0;
    }
#pragma omp for schedule(runtime)
    for (int32_t i = 1; i <= ne; ++i) {
      const int32_t a = compact.compentry(3, i);
      const double rhoa = w.entry[2 * (i - 1)];
      const double psia = Bevol(4, a);
      double g[3] = {0, 0, 0}, d = 0.0;
      const int32_t off = compact.compentry(2, i), nn = compact.compentry(1, i);
      for (int32_t k = off + 1; k <= off + nn; ++k) {
        const int32_t b = compact.compneigh(k);
        const float* e = &w.pairdir[3 * k];
        const float* f = &w.pairfac[4 * k];
        double s = 0.0;
        // Bevol holds B/rho, so each side is multiplied by its own density, with f[3] being that
        // of b, to get the difference of B.
        for (int c = 0; c < 3; ++c) s += (rhoa * Bevol(c + 1, a) - f[3] * Bevol(c + 1, b)) * e[c];
        // f[0] is m_b F_a/rho_a^2; times rho_a it gives the m_b F_a/rho_a of the div B sum.
        d -= rhoa * f[0] * s;
        for (int c = 0; c < 3; ++c) g[c] -= psia * f[0] * e[c];
        // A neighbour that is not current does not hand over its own half of the pair, so its
        // psi_b term is added here. A current one is handed a's half instead, with mass m_a and a
        // plus sign because the direction seen from b is reversed.
        if (!current.iscurrent(b)) {
          const double psib = Bevol(4, b);
          for (int c = 0; c < 3; ++c) g[c] -= psib * f[2] * e[c];
        } else {
          for (int c = 0; c < 3; ++c) {
            const double add = psia * f[1] * e[c];
#pragma omp atomic
            V(vi, c + 1, b) += add;
          }
        }
      }
      // The own sum is collected in g and added once, still atomically, because other threads may
      // be adding to the same particle as their neighbour.
      for (int c = 0; c < 3; ++c) {
#pragma omp atomic
        V(vi, c + 1, a) += g[c];
      }
      // A plain store is enough: neighbours add only to components 1 to 3.
      V(vi, 4, a) = d;
    }
  }
  mhdwork::return_sums(vi, nel, ntot, tag_return, "ERROR - ireturned.NE.nelements*nnsentback varinw");
}

// Makes the pair factors once, then takes nsubcycle steps of one common length. Each step
// evaluates the rates twice and one more evaluation follows the last, so 3 sub-steps cost 7. Bevol
// is updated in place.
void divbsubcycle(int32_t nsubcycle, double dt, int32_t npart, int32_t ntot,
                  const FArray2<double>& xyzmh, const FArray1<float>& rho, FArray2<double>& Bevol,
                  double& divbmax) {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine divBsubcycle");
  const double dt0 = dt / timei.imax;
  integ.tolrad = 0.001;
  mhdwork::size_work(ntot, nel, 2, 3);
  auto& w = work();
  const int32_t ne = compact.ncompact, nloc = compact.ncompactlocal;
  // Indexed directly by particle number from 1, so the first four elements stay unused.
  std::vector<double> Bevolrk(static_cast<std::size_t>(4) * (npart + 1), 0.0);
  auto RK = [&](int c, int32_t a) -> double& { return Bevolrk[4 * a + c - 1]; };

  // Speeds, steps and lengths of the own entries.
  double vmax = -DBL_MAX, dtmin = DBL_MAX, hmin = DBL_MAX;
#pragma omp parallel for schedule(static) reduction(max : vmax) reduction(min : dtmin, hmin)
  for (int32_t i = 1; i <= nloc; ++i) {
    const int32_t a = compact.compentry(3, i);
    const float cs2 = eosq.vsound(a) * eosq.vsound(a);
    const double b2 = Bevol(1, a) * Bevol(1, a) + Bevol(2, a) * Bevol(2, a) + Bevol(3, a) * Bevol(3, a);
    // Sound and Alfven speed combined: B^2/rho equals rho times (B/rho)^2, hence the factor rho.
    vmax = std::max(vmax, std::sqrt(cs2 + b2 * rho(a)));
    double cand;
    // On the first call a step count of 0 is replaced by a tiny step, so dtmin does not become
    // zero. Later, a particle not on its full step counts half: with isteps equal to imax/4 it
    // offers dt/8 instead of dt/4.
    if (call.icall == 1)
      cand = timei.isteps(a) == 0 ? dt * 1e-12 : timei.isteps(a) * dt0;
    else
      cand = fullstep.isfullstep(a) ? timei.isteps(a) * dt0 : 0.5 * timei.isteps(a) * dt0;
    dtmin = std::min(dtmin, cand);
    hmin = std::min(hmin, xyzmh(5, mhdwork::posindex(a, ntot)));
  }
  // A process without own entries brings in DBL_MAX, or -DBL_MAX for the speed, which loses
  // against any real value.
  dtmin = mpiu::min_all(dtmin);
  hmin = mpiu::min_all(hmin);
  vmax = mpiu::max_all(vmax);
  const double ch = vmax, ch2 = ch * ch;
  // No sub-step lets the fastest wave cross more than half the smallest h. With hmin 0.1, vmax 2
  // and dtmin 0.01 the limits are 0.025 and 0.01, so 0.01 is taken.
  const double dtsub = std::min(dtmin, 0.5 * hmin / vmax);

  // Pair preparation.
  int32_t nwithghost = 0;
#pragma omp parallel for schedule(static) reduction(+ : nwithghost)
  for (int32_t i = 1; i <= ne; ++i) {
    const int32_t a = compact.compentry(3, i);
    const int64_t pa = mhdwork::posindex(a, ntot);
    const double rhoa = rho(a), ha = xyzmh(5, pa);
    w.entry[2 * (i - 1)] = rhoa;
    w.coef[3 * (i - 1)] = ch2;
    w.coef[3 * (i - 1) + 1] = 0.8 * ch / ha;
    w.coef[3 * (i - 1) + 2] = dtsub;
    if (a <= npart && ghost.hasghost(a)) ++nwithghost;
    const int32_t off = compact.compentry(2, i), nn = compact.compentry(1, i);
    for (int32_t k = off + 1; k <= off + nn; ++k) {
      const int32_t b = compact.compneigh(k);
      const double dx = xyzmh(1, pa) - xyzmh(1, b), dy = xyzmh(2, pa) - xyzmh(2, b),
                   dz = xyzmh(3, pa) - xyzmh(3, b);
      // The small term keeps r above zero, so two particles at the same place give a zero
      // direction instead of a division by zero.
      const double r2 = dx * dx + dy * dy + dz * dz + 1e-20, r = std::sqrt(r2);
      const double hb = xyzmh(5, b), rhob = rho(b);
      const double Fa = gradhterms.gradhs(1, a) * mhdwork::kgrad(r2, ha);
      const double Fb = gradhterms.gradhs(1, b) * mhdwork::kgrad(r2, hb);
      w.pairdir[3 * k] = static_cast<float>(dx / r);
      w.pairdir[3 * k + 1] = static_cast<float>(dy / r);
      w.pairdir[3 * k + 2] = static_cast<float>(dz / r);
      // The second factor carries the mass of a, not b, because divb_dbpsi uses it for the part
      // that a adds to b.
      w.pairfac[4 * k] = static_cast<float>(xyzmh(4, b) * Fa / (rhoa * rhoa));
      w.pairfac[4 * k + 1] = static_cast<float>(xyzmh(4, pa) * Fa / (rhoa * rhoa));
      w.pairfac[4 * k + 2] = static_cast<float>(xyzmh(4, b) * Fb / (rhob * rhob));
      w.pairfac[4 * k + 3] = static_cast<float>(rhob);
    }
  }
  ghost_refresh_on = nwithghost > 0;

  std::vector<double>& vi = w.varinw;
  for (int32_t s = 1; s <= nsubcycle; ++s) {
    divb_dbpsi(Bevol, ntot);
#pragma omp parallel for schedule(runtime)
    for (int32_t i = 1; i <= nloc; ++i) {
      const int32_t a = compact.compentry(3, i);
      // The rate of psi is put together here, from div B and the damping with the current psi.
      const double R[4] = {V(vi, 1, a), V(vi, 2, a), V(vi, 3, a),
                           -w.coef[3 * (i - 1)] * V(vi, 4, a) - w.coef[3 * (i - 1) + 1] * Bevol(4, a)};
      for (int c = 1; c <= 4; ++c) {
        // RK keeps the start value plus 1/256 of the first rate, while Bevol moves on to the half
        // step, where the second rate is taken.
        RK(c, a) = Bevol(c, a) + dtsub / 256.0 * R[c - 1];
        Bevol(c, a) = Bevol(c, a) + dtsub / 2.0 * R[c - 1];
      }
    }
    // The second evaluation reads neighbours at the half step, so their ghost copies must be
    // brought there first.
    if (ghost_refresh_on) refresh_ghosts(Bevol, npart);
    divb_dbpsi(Bevol, ntot);
    divbmax = 0.0;
    // 255/256 of the sub-step; with the 1/256 already in RK the weights add up to 1.
    const double c2 = 0.99609375 * dtsub;
    double dmax = 0.0;
#pragma omp parallel for schedule(runtime) reduction(max : dmax)
    for (int32_t i = 1; i <= nloc; ++i) {
      const int32_t a = compact.compentry(3, i);
      for (int c = 1; c <= 3; ++c) Bevol(c, a) = RK(c, a) + c2 * V(vi, c, a);
      // Bevol(4, a) on the right is still the half-step psi, as the loop above stops at component
      // 3.
      Bevol(4, a) = RK(4, a) + c2 * (-w.coef[3 * (i - 1)] * V(vi, 4, a) - w.coef[3 * (i - 1) + 1] * Bevol(4, a));
      const double dv = std::abs(V(vi, 4, a));
      // a value that is not a number is carried into the maximum
      if (!(dv <= dmax)) dmax = std::isnan(dv) ? dv : std::max(dmax, dv);
    }
    // Overwritten in each sub-step, so the caller sees the maximum of the last one, taken over the
    // own entries at its half step.
    divbmax = dmax;
    if (s < nsubcycle && ghost_refresh_on) refresh_ghosts(Bevol, npart);
  }
  // Leaves the rates of the final field in the work array, where divb_rate reads them.
  divb_dbpsi(Bevol, ntot);
}

// Runs the cleaning on Bevol in place and undoes it if the largest div B comes out above 1e10 or
// not a number.
void divbclean_subcycle(double dt, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                        const FArray1<float>& rho, FArray2<double>& Bevol) {
  const int32_t ne = compact.ncompact;
  std::vector<double> save(static_cast<std::size_t>(4) * (ne + 1));
#pragma omp parallel for schedule(static)
  // The copy is packed by entry number, not particle number, so the restoring loop must walk the
  // same list.
  for (int32_t i = 1; i <= ne; ++i)
    for (int c = 1; c <= 4; ++c) save[4 * (i - 1) + c - 1] = Bevol(c, compact.compentry(3, i));
  double divbmax = 0.0;
  divbsubcycle(divbcontrol.nsubcycle, dt, npart, ntot, xyzmh, rho, Bevol, divbmax);
  // Restored unless the result is a usable number (a NaN is restored too).
  if (!(divbmax <= 1e10)) {
#pragma omp parallel for schedule(static)
    for (int32_t i = 1; i <= ne; ++i)
      for (int c = 1; c <= 4; ++c) Bevol(c, compact.compentry(3, i)) = save[4 * (i - 1) + c - 1];
    fio::write_free(6, {"divB clean FAILED "});
  }
}
