/*
 * Turns compact neighbour lists into velocity divergence, curl and a softening term, then brings
 * the particles in listupd to the event time. divv_gradhsoft drives the sequence: raw kernel sums
 * for own and imported entries, an exchange, the scaling of the listed particles, the
 * extrapolation and finally the ghost copies. The order matters, because later stages read what
 * earlier ones left in the shared divve, gradhterms, dumderivi and eosq blocks. The densities and
 * gradhs(1, i) of the listed particles must be ready on entry.
 */
#include "sph/divv.h"

#include <cmath>
#include <string_view>

#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dumderivi.h"
#include "commons/eosq.h"
#include "commons/farray.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpiall.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/rhominval.h"
#include "commons/table.h"
#include "commons/timei.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/updated.h"
#include "base/clock.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"
#include "prepare/getkappa.h"
#include "sph/eospg.h"
#include "sph/sphexchange.h"
#include "sph/sphphys.h"

void divvcurlvgrad(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                   const FArray2<double>& vxyzu, int32_t nneigh, const int32_t* neighbours) {
  // Position, mass and h of an imported particle sit in a shifted slot, while its results go to
  // ipart itself: with ntot = 1000, particle 1001 is read from slot 2003.
  const int32_t p = ipart <= npart ? ipart : ipart + ntot + 2;
  const double mi = xyzmh(4, p), hi = xyzmh(5, p);
  const double h2 = hi * hi;
  const sph::DivCurlSums s =
      sph::divcurl_sums<true>(ipart, p, phase.iphase, xyzmh, vxyzu, nneigh, neighbours);
  const double cx = s.curl[0], cy = s.curl[1], cz = s.curl[2];
  divve.divv(ipart) = static_cast<float>(kerne.wnorm * s.div);
  divve.curlv(ipart) = static_cast<float>(kerne.wnorm * std::sqrt(cx * cx + cy * cy + cz * cz));
  // The term at zero separation is included for own particles only; an imported particle's partial
  // sum omits it, so adding the sums together counts it once.
  if (ipart <= npart)
    gradhterms.gradhs(2, ipart) = static_cast<float>(s.grad - mi * table.dptab(0) / h2);
  else
    gradhterms.gradhs(2, ipart) = static_cast<float>(s.grad);
}

void extrapolate(int32_t ipart, double dt, int32_t itime, FArray1<float>& rhopred,
                 FArray2<double>& vxyzu, FArray1<float>& pr, FArray1<float>& vsound,
                 FArray2<double>* ekcle) {
  int32_t n = itime - timei.it0(ipart);
  // Here the interval starts half a step later: 48 ticks since it0 with a step of 64 leave n = 48
  // - 32 = 16. A negative n extrapolates backwards.
  if (timei.it1(ipart) == timei.imaxstep) n -= timei.isteps(ipart) / 2;
  const double dtp = dt * n / timei.imax;
  const double rho = densi.rho(ipart);
  // divv is used directly as minus the density rate, with no further factor of rho.
  double drho = -static_cast<double>(divve.divv(ipart)) * dtp;
  // The change is limited to half the density, so a positive rho stays positive: rho = 2 with drho
  // = -1.5 is cut to -1 and gives 1.
  if (std::fabs(drho) > 0.5 * rho) drho = std::copysign(0.5 * rho, drho);
  rhopred(ipart) = static_cast<float>(rho + drho);
  if (phase.iphase(ipart) != 0) return;
  // Component 3 is set before component 2 because getkappa takes it as an argument; both use the
  // density just predicted.
  if (cgas.encal.c[0] == 'r' && ekcle) {
    const double u = vxyzu(4, ipart);
    (*ekcle)(3, ipart) = getcv(rhopred(ipart), u);
    (*ekcle)(2, ipart) = getkappa(u, (*ekcle)(3, ipart), rhopred(ipart));
  }
  eospg(ipart, vxyzu, rhopred, pr, vsound, ekcle);
}

void divv_gradhsoft(double dt, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                    FArray2<double>& vxyzu, int32_t istart, int32_t iend,
                    const FArray1<int32_t>& listcur, int32_t itime, FArray2<double>* ekcle) {
  const bool dbg = std::string_view(debug.debugmode.c, 3) == "all";
  if (dbg) fio::write_free(logun.iuprint, {"entry subroutine divv_gradhsoft"});
  getused(perform.tperf(136));

  // Own particles (gas and solids; point masses keep their values), then the
  // imported ones.
#pragma omp parallel for schedule(runtime)
  for (int32_t e = istart; e <= iend; ++e) {
    const int32_t i = compact.compentry(3, e);
    const int ph = phase.iphase(i);
    if (ph == 0 || ph >= 10)
      divvcurlvgrad(i, npart, ntot, xyzmh, vxyzu, compact.compentry(1, e),
                    compact.compneigh.ptr(compact.compentry(2, e) + 1));
  }
  const int32_t e0 = compact.ncompactlocal + 1, e1 = compact.ncompactlocal + mpiint.inumbertotal;
#pragma omp parallel for schedule(runtime)
  for (int32_t e = e0; e <= e1; ++e)
    divvcurlvgrad(compact.compentry(3, e), npart, ntot, xyzmh, vxyzu, compact.compentry(1, e),
                  compact.compneigh.ptr(compact.compentry(2, e) + 1));

  // This has to precede the scaling below, which multiplies the sums as they stand after the
  // exchange.
  sphx::divv_return(npart, ntot, xyzmh, vxyzu);

  const double rmin = rhominval.rhominval;
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= iend; ++k) {
    const int32_t i = listcur(k);
    const int ph = phase.iphase(i);
    if (!(ph == 0 || ph >= 10)) continue;
    const float g1 = gradhterms.gradhs(1, i);
    divve.divv(i) = divve.divv(i) * g1;
    divve.curlv(i) = divve.curlv(i) * g1;
    // With h = 0.3, rho = 2 and negligible rmin the factor is -0.05; a positive rmin keeps the
    // division finite at zero density.
    gradhterms.gradhs(2, i) = static_cast<float>(
        gradhterms.gradhs(2, i) * (-xyzmh(5, i) / (3.0 * (densi.rho(i) + rmin))));
  }

#pragma omp parallel
  {
#pragma omp for schedule(runtime)
    for (int32_t k = 1; k <= parms.numberupdated; ++k) {
      const int32_t i = datums.listupd(k);
      updated.iupdated(i) = 0;
      extrapolate(i, dt, itime, dumderivi.dumrho, vxyzu, eosq.pr, eosq.vsound, ekcle);
    }
    // (the implicit barrier of the loop above orders the ghost copy after it)
#pragma omp for schedule(runtime)
    for (int32_t g = npart + 1; g <= ntot; ++g) {
      const int32_t j = ghost.ireal(g);
      dumderivi.dumrho(g) = dumderivi.dumrho(j);
      eosq.pr(g) = eosq.pr(j);
      eosq.vsound(g) = eosq.vsound(j);
      divve.divv(g) = divve.divv(j);
      divve.curlv(g) = divve.curlv(j);
      // Only the fourth component is copied; the ghost's three velocity components are left as
      // they were.
      vxyzu(4, g) = vxyzu(4, j);
      gradhterms.gradhs(2, g) = gradhterms.gradhs(2, j);
      // Integer division selects ibound values 100 to 109. The first call copies all five
      // radiation components, later calls only the first.
      if (cgas.encal.c[0] == 'r' && typef.ibound / 10 == 10 && ekcle) {
        if (call.icall == 1)
          for (int c = 1; c <= 5; ++c) (*ekcle)(c, g) = (*ekcle)(c, j);
        else
          (*ekcle)(1, g) = (*ekcle)(1, j);
      }
    }
  }
  getused(perform.tperf(137));
  perform.tperf(135) += perform.tperf(137) - perform.tperf(136);
  if (dbg) fio::write_free(logun.iuprint, {"exit subroutine divv_gradhsoft"});
}
