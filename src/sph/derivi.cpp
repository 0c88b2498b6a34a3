/*
 * Runs one derivative evaluation for the particles in listcur(1..nlst), as a fixed chain of stages
 * that hand data on through the commons blocks. The density iteration comes first, because the
 * later stages use its h, rho and neighbour lists; dust drag and the velocity divergence follow.
 * Imported particles are then appended to the list, the equation of state is redone where the
 * energy option asks for it, and the forces are summed over own and imported entries together.
 * Options are checked once, before the first evaluation, and each evaluation leaves its stage
 * durations for derivi_times.
 */
#include "sph/derivi.h"

#include <cmath>
#include <string_view>

#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/compact.h"
#include "commons/curlist.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/farray.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/mpiall.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/planetl.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/trunits.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/xforce.h"
#include "base/clock.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/densityiterate.h"
#include "sph/dissipative_source.h"
#include "sph/divv.h"
#include "sph/dust.h"
#include "sph/eospg.h"
#include "sph/forcei.h"
#include "sph/sphexchange.h"

namespace {

// Durations of the latest evaluation only: each call overwrites them, while perform.tperf(16),
// (19) and (65) add up over the run.
DeriviTimes times;
// Set on entry to derivi_check_options, so derivi does not repeat the check; options changed later
// are examined only if that function is called again.
bool checked = false;

double now() {
  double t = 0;
  getused(t);
  return t;
}

// Planet radius factor: a planet's surface starts 0.01 exp(-4t/pi) larger
// than its radius and shrinks to it on the time pi/4.
void planet_radius_factor(double dt, int32_t itime, const FArray2<double>& xyzmh) {
  // The current time is gt plus the fraction itime/imax of the step dt.
  const double t = gtime.gt + itime * dt / timei.imax;
  const double e = 0.01 * std::exp(-4.0 * t / physcon.pi);
  if (planet2.planetradius > 1.0e-10) {
    // At t = 0 a radius of 0.5 gives (0.5 + 0.01)/0.5 = 1.02. Once the excess is below a
    // thousandth the factor becomes exactly 1, which ends the exponential tail.
    const double f = (planet2.planetradius + e) / planet2.planetradius;
    planet2.rplanet(1) = f < 1.001 ? 1.0 : f;
  } else if (initpt.initialptm == 5) {
    // Here each point mass has its own radius, read from its h in xyzmh(5), so a small one starts
    // with a larger factor than a big one.
    for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
      const double hk = xyzmh(5, ptmass.listpm(k));
      const double f = (hk + e) / hk;
      planet2.rplanet(k) = f < 1.001 ? 1.0 : f;
    }
  } else {
    for (int32_t k = 1; k <= 10; ++k) planet2.rplanet(k) = 0.0;
  }
}

}  // namespace

const DeriviTimes& derivi_times() { return times; }

void derivi_check_options() {
  checked = true;
  const char e = cgas.encal.c[0];
  const int32_t ib = typef.ibound;
  // The disc energy law divides by gamma - 1, so gamma = 1 has to be refused before the first
  // evaluation.
  if (e == 'i' && (ib == 100 || ib == 102 || ib == 103) && cgas.gamma == 1.0)
    fail("ERROR - gamma.EQ.1 with the locally isothermal disc energy ", {cgas.gamma});
  if (e == 'c' && (typef.ipdvwork == 1 || typef.ipdvwork == 3) && ptmass.nptmasstot < 1)
    fail("ERROR - beta cooling needs a point mass: nptmasstot.LT.1 ", {ptmass.nptmasstot});
  if (e == 'c' && (typef.ipdvwork == 1 || typef.ipdvwork == 3) && cgas.coolrate == 0.0)
    fail("ERROR - coolrate.EQ.0 with beta cooling ", {cgas.coolrate});
  if (typef.iexf == 8) {
    bool any = false;
    // One non-zero entry among 2 to 16 is enough to pass.
    for (int k = 2; k <= 16; ++k) any = any || trunits.trpar(k) != 0.0;
    if (!any) fail("ERROR - galactic potential without parameters: trpar all 0 ", {typef.iexf});
  }
  if (planetesimal_l.lgasdrag != 0 && (typef.idragscheme == 1 || typef.idragscheme == 2) &&
      e != 'i' && e != 'r')
    fail("ERROR - drag scheme needs encal i or r ", {typef.idragscheme, cgas.encal});
  if (planetesimal_l.lgasdrag != 0 &&
      (planetesimal.prad(1) <= 0.0 || planetesimal.prho(1) <= 0.0))
    fail("ERROR - gas drag with prad(1) or prho(1).LE.0 ", {planetesimal.prad(1), planetesimal.prho(1)});
  if (typef.iexf == 10 && xforce.hzero <= 0.0) {
    fio::write_free(6, {"Stop, hzero.LE.0 in fbound"});
    abort_job(1);
  }
}

void derivi(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
            FArray2<double>& dvxyzu, FArray2<float>& dha, int32_t npart, int32_t ntot,
            FArray1<float>& dumalpha, FArray2<double>* ekcle) {
  if (!checked) derivi_check_options();
  FArray1<int32_t>& listcur = curlist.listcur;
  if (std::string_view(debug.debugmode.c, 3) == "all") {
    fio::write_free(logun.iuprint, {" entry subroutine derivi_gradh"});
    fio::write_free(logun.iuprint, {" derivi_gradh ", 1, curlist.nlst});
  }
  const int32_t nlst_end = curlist.nlst;
  if (typef.iexf == 7 || typef.ibound == 102 || typef.ibound == 103)
    planet_radius_factor(dt, itime, xyzmh);

  const double t0 = now();
  perform.tperf(17) = t0;
  densityiterate_gradh(dt, npart, ntot, xyzmh, vxyzu, dvxyzu, 1, nlst_end, listcur, itime, ekcle);
  perform.tperf(18) = now();
  perform.tperf(16) += perform.tperf(18) - perform.tperf(17);
  times.density = perform.tperf(18) - t0;

  // Two-fluid dust drag on the half and full steps.
  if (call.icall == 2 || call.icall == 3)
    dust_implicit(dt, npart, ntot, xyzmh, vxyzu, 1, nlst_end, itime);
  // Taken after the dust step, so the time spent on drag is counted in neither the density nor the
  // divv duration.
  const double t1 = now();
  divv_gradhsoft(dt, npart, ntot, xyzmh, vxyzu, 1, nlst_end, listcur, itime, ekcle);
  sphx::derivi_import(npart, ntot, vxyzu, ekcle);
  times.divv = now() - t1;

  // Own particles fill the list up to nlst_end and imported ones follow. With nlst_end = 100, ntot
  // = 1000 and 5 imports, listcur(101..105) becomes 1001..1005. Their accelerations, potential and
  // dq are zeroed so that this evaluation's sums do not start from an earlier import's values.
  const int32_t nlst_tot = nlst_end + mpiint.inumbertotal;
  for (int32_t k = 1; k <= mpiint.inumbertotal; ++k) {
    const int32_t j = ntot + k;
    listcur(nlst_end + k) = j;
    sort.idumpslot(j) = j;
    dvxyzu(1, j) = dvxyzu(2, j) = dvxyzu(3, j) = 0.0;
    ener1.poten(j) = 0.0f;
    ener1.dq(j) = 0.0f;
  }
  // The neighbour lists must match the extended list in length, with the own part ending at
  // nlst_end; a mismatch stops the run before the forces use them.
  if (compact.ncompact != nlst_tot)
    fail("ERROR - ncompact.NE.nlst_tot ", {compact.ncompact, nlst_tot, nlst_end});
  if (compact.ncompactlocal != nlst_end)
    fail("ERROR - ncompactlocal.NE.nlst_end ",
         {compact.ncompactlocal, nlst_end, nlst_tot, compact.ncompact});

  // The equation-of-state stage.
  const double t2 = now();
  perform.tperf(63) = t2;
  const char e = cgas.encal.c[0];
  const int32_t ib = typef.ibound;
  const bool iso_disc = e == 'i' && (ib == 100 || ib == 102 || ib == 103);
  if (e == 'r' || iso_disc) {
    if (iso_disc) {
      const bool law2 = (ib == 102 || ib == 103) && planetl.ltprof != 0;
      const double g = cgas.gamma, hr = planet2.HoverR;
#pragma omp parallel for schedule(runtime)
      // Resets u of gas from its cylindrical radius, discarding the evolved value. With HoverR =
      // 0.05, gamma = 1.4 and radius 1, u = 0.0025/0.56, about 0.0045.
      for (int32_t k = 1; k <= nlst_end; ++k) {
        const int32_t i = listcur(k);
        if (phase.iphase(i) != 0) continue;
        const double rr = std::sqrt(xyzmh(1, i) * xyzmh(1, i) + xyzmh(2, i) * xyzmh(2, i));
        double u;
        if (law2) {
          u = hr * hr * std::pow(rr, planet2.tprof) / (g * (g - 1.0));
        } else {
          u = hr * hr / (g * (g - 1.0) * rr);
          // Gas denser than 0.2 is made hotter: rho = 0.4 multiplies u by 2^0.8, about 1.74. The
          // factor is 1 at the threshold, so u does not jump there.
          if (densi.rho(i) > 0.2f) u *= std::pow(densi.rho(i) / 0.2, 0.8);
        }
        vxyzu(4, i) = u;
      }
    }
#pragma omp parallel for schedule(runtime)
    // A separate loop after the energy reset, since pressure and sound speed must come from the
    // new u. Other energy options skip this and keep what the density iteration left.
    for (int32_t k = 1; k <= nlst_end; ++k) {
      const int32_t i = listcur(k);
      const int ph = phase.iphase(i);
      if (ph == 0)
        eospg(i, vxyzu, dumderivi.dumrho, eosq.pr, eosq.vsound, ekcle);
      else if (ph == 11 && planetesimal_l.lgasdrag != 0 && i <= idim) {
        // no gas neighbour found yet in this evaluation
        planetesimal.dminplan(i) = 1.0e6;
        planetesimal_i.inearplan(i) = 0;
      }
    }
    // The first import was made before this stage, so imported particles need a second one to
    // match the updated state.
    sphx::derivi_second_import(ntot, vxyzu, ekcle);
  }
  perform.tperf(64) = now();
  perform.tperf(65) += perform.tperf(64) - perform.tperf(63);
  times.eos = perform.tperf(64) - t2;

  perform.tperf(20) = now();
  forcei(1, nlst_end, nlst_tot, listcur, dt, itime, npart, ntot, xyzmh, vxyzu, dvxyzu,
         dumderivi.dumrho, eosq.pr, eosq.vsound, dumalpha, ekcle, nullptr);
  perform.tperf(21) = now();
  perform.tperf(19) += perform.tperf(21) - perform.tperf(20);
  times.forces = perform.tperf(21) - perform.tperf(20);

  const double t4 = now();
  // Must follow forcei, which is what fills the imported slots zeroed above.
  sphx::derivi_return(ntot, dvxyzu);
  dissipative_source(1, nlst_end, npart, xyzmh, dha, dumderivi.dumrho, eosq.vsound, dumalpha);
  times.other = now() - t4;
}
