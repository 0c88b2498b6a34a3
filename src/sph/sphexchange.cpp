/*
 * Carries a derivative evaluation through its exchanges between processes, choosing at each step
 * between the message-passing routines and the local bookkeeping that replaces them on one
 * process. Results travel mostly through shared blocks: counts of imported particles and peers in
 * mpiint, point-mass counts in ptmass, the sink candidate in nextmpt. density_begin must precede
 * the passes of density_ring; gravity and import follow agreement, and the derivi steps run as
 * import, second import, return. The parallel branches end in collective work, so all processes
 * have to reach the same steps in the same order.
 */
#include "sph/sphexchange.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "commons/call.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/farray.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/timei.h"
#include "commons/tlist.h"
#include "commons/typef.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sph/densityiterate.h"
#include "sph/exchange.h"
#include "sph/exchange_gravity.h"
#include "sph/walk.h"
#include "tree/tree.h"

namespace sphx {

// On more than one process each step hands over to its exchange (sph/exchange.h).
static bool parallel() { return nprocs() > 1; }

// A numproc of 0 or less counts as one process, so loops over processes run at least once and
// parallel() stays false.
int32_t nprocs() { return std::max<int32_t>(1, mpi.numproc); }

// Collective on several processes: if one of them skips the call, the others wait. The time added
// to phase_mpi includes that waiting. On one process the value comes back unchanged.
int32_t sum_all(int32_t v) {
  if (!parallel()) return v;
  exch::PhaseTimer pt(exch::phase_vote);
  const double t0 = omp_get_wtime();
  const int32_t s = mpiu::sum_all(v);
  exch::traffic().phase_mpi[exch::phase_vote] += omp_get_wtime() - t0;
  return s;
}

void barrier() {
  if (parallel()) mpiu::barrier();
}

void density_begin() {
  mpiint.inumofreturns = 0;
  mpiint.nsendpeers = 0;
  mpiint.maxnneighsentback = 0;
  mpilog.lexchangeany = 0;
  // Processes are numbered from 0, so four processes clear entries 0 to 3. Without this, counts of
  // the previous iteration would carry over into the new one.
  for (int32_t p = 0; p < nprocs(); ++p) {
    mpilog.lexchange(p) = 0;
    mpiarri.nneighsentback(p) = 0;
    mpiarri.irecvfrom(p) = 0;
  }
}

void density_ring(int32_t iteration, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                  FArray2<double>& vxyzu, FArray2<double>& dvxyzu, int32_t nlstsend,
                  int32_t ntotlist, bool gravity, bool gravity_answer) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_ring);
    ++exch::traffic().passes;
    // With gravity on, both density-only routines are passed as null, which leaves densitygradh as
    // the only routine for the partial sums.
    exch::exchange_density_pass(iteration, npart, ntot, xyzmh, dvxyzu, nlstsend, ntotlist,
                                densitygradh, gravity ? nullptr : densitygradh_density,
                                gravity_answer, gravity ? nullptr : densitygradh_density_listed);
    return;
  }
  const int32_t npt = ptmass.nptmass;
  if (iteration == 1 && npt != ptmass.nptmasstot)
    fail("ERROR - nptmasslocal2.NE.nptmasstot ", {npt, ptmass.nptmasstot});
}

bool density_gravity_exchange(int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                              FArray2<double>& dvxyzu, const int32_t* displs, int32_t n) {
  // False tells the caller to add the own gravity itself; on one process that is all the gravity
  // there is.
  if (!parallel()) return false;
  exch::PhaseTimer pt(exch::phase_gravity);
  // Without own point masses the own gravity of a particle only adds the
  // walk's sum to its cleared dvxyzu, and can be done while the messages
  // travel (the point masses' terms come after all other sums).
  exch::GroupGravity own = ptmass.nptmass == 0 ? density_gravity_group : nullptr;
  if (exch::gravity_essential) {
    const int r = exch::exchange_essential_gravity(npart, ntot, xyzmh, dvxyzu, displs, n, own);
    // A negative result falls through to the general exchange below. Otherwise the work is done: 1
    // means own gravity is included and gives true, 0 leaves it to the caller and gives false.
    if (r >= 0) return r == 1;
  }
  return exch::exchange_density_gravity(npart, ntot, xyzmh, dvxyzu, displs, n, density_gravity_group, own);
}

void density_prune(int32_t nlstsend) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_ring);
    exch::exchange_density_prune(nlstsend);
  }
}

void density_fail_report(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh) {
  const char* lay = "(I8,1X,I4,1X,I8,6(1X,1PE15.8),1X,L1)";
  const double xi = xyzmh(1, ipart), yi = xyzmh(2, ipart), zi = xyzmh(3, ipart);
  if (typef.irotpot == 1) {
    const double dx = xi - pxpy.px, dy = yi - pxpy.py;
    fio::write(65, "('#Planet :',4(1X,1PE15.8))",
               {pxpy.px, pxpy.py, planet2.planetradius * planet2.rplanet(1),
                std::sqrt(dx * dx + dy * dy + zi * zi)});
  }
  // The 0.0 fills the distance column, so this line has the same six reals as the neighbour lines
  // and can share their layout.
  fio::write(65, lay,
             {ipart, static_cast<int32_t>(phase.iphase(ipart)), nlim.nneigh(ipart),
              static_cast<double>(densi.rho(ipart)), xi, yi, zi, xyzmh(5, ipart), 0.0,
              current.iscurrent(ipart) != 0});
  fio::write_line(65, "");
  // The neighbours of its last density sum at its present h.
  const double h = xyzmh(5, ipart);
  for (int32_t j = 1; j <= ntot; ++j) {
    if (j == ipart || phase.iphase(j) < 0) continue;
    const double dx = xyzmh(1, j) - xi, dy = xyzmh(2, j) - yi, dz = xyzmh(3, j) - zi;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With h = 1, a partner of h = 3 at distance 4 is listed if it is not current (4 < 6) but left
    // out if it is (4 >= 2). A distance that is not a number fails the comparison below and is
    // therefore printed.
    const double hr = current.iscurrent(j) ? h : std::max(h, xyzmh(5, j));
    if (d >= 2.0 * hr) continue;
    fio::write(65, lay,
               {j, static_cast<int32_t>(phase.iphase(j)), nlim.nneigh(j),
                static_cast<double>(densi.rho(j)), xyzmh(1, j), xyzmh(2, j), xyzmh(3, j),
                xyzmh(5, j), d, current.iscurrent(j) != 0});
  }
}

void density_import(int32_t npart, int32_t ntot, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                    FArray1<int32_t>& listcur, int32_t iend, int32_t itime) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_import);
    exch::import_after_agreement(npart, ntot, xyzmh, vxyzu, listcur, iend, icompacttot, sph_walk);
    return;
  }
  // Nothing is imported on one process; the zero keeps later code from using a count left from
  // before.
  mpiint.inumbertotal = 0;
}

void sink_candidate(int32_t istart, int32_t iend, const FArray1<int32_t>& listcur, int32_t npart,
                    int32_t ntot, FArray2<double>& xyzmh, int32_t itime) {
  if (static_cast<double>(nextmpt.rhonex) > nextmpt.critdenscode && ptmass.iptcreate != 0 &&
      call.icall == 3) {
    int32_t irhonex = 0;
    // If several particles share the highest density, the last one in the list is taken. Slots
    // count from 1, so 0 is free to mean that none matched.
    for (int32_t i = istart; i <= iend; ++i)
      if (densi.rho(listcur(i)) == nextmpt.rhonex) irhonex = listcur(i);
    if (irhonex == 0) {
      fio::write_free(logun.iuprint, {"Failed to find densest particle ", nextmpt.rhonex});
      abort_job(1);
    }
    nextmpt.irhonex = irhonex;
    const double h = xyzmh(5, irhonex);
    if (ptmass.raccout <= 2.0 * h) {
      fio::write_free(logun.iuprint, {"Ptmass creation failed on h ", h});
    } else {
      fio::write_free(logun.iuprint, {"Ptmass creation passed h ", h});
      // Own gas and solid particles within 2h of the candidate.
      tlist.nlisttemp = 0;
      getneigh(irhonex, npart, h, xyzmh, tlist.nlisttemp, nbruteneigh, tlist.listtemp.data());
      bool allonstep = true;
      // One neighbour whose it0 differs from itime is enough to reject the candidate.
      for (int32_t k = 1; k <= tlist.nlisttemp; ++k)
        if (timei.it0(tlist.listtemp(k)) != itime) allonstep = false;
      if (!allonstep) {
        fio::write_free(logun.iuprint, {" but not all local particles on step"});
      } else {
        nextmpt.icandlocal = 1;
        fio::write_free(logun.iuprint, {" and all local particles on step"});
      }
    }
  }
  // Stands outside the density test because a process without a candidate must still take part in
  // the agreement.
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_sink);
    exch::sink_agreement(npart, ntot, xyzmh, itime);
    return;
  }
  // Agreement: on one process its own candidate is the only one.
  nextmpt.icandtot = sum_all(nextmpt.icandlocal);
  if (nextmpt.icandtot > 0) {
    mpiint.iproccand = mpi.iproc;
    nextmpt.icandtot = 1;
  }
}

void divv_return(int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 const FArray2<double>& vxyzu) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_derivi);
    exch::return_divv_sums(ntot, npart, xyzmh, vxyzu);
  }
}

void derivi_import(int32_t npart, int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_derivi);
    exch::import_remaining(npart, ntot, vxyzu, dum.dumalpha, ekcle);
    return;
  }
  // Both counts are cleared so that no imported particles or peers remain from an earlier
  // evaluation.
  mpiint.inumbertotal = 0;
  mpiint.nsendpeers = 0;
}

void derivi_second_import(int32_t ntot, FArray2<double>& vxyzu, FArray2<double>* ekcle) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_derivi);
    exch::import_second(ntot, vxyzu, ekcle);
  }
}

// Does nothing on one process, where no imported copies hold partial forces.
void derivi_return(int32_t ntot, FArray2<double>& dvxyzu) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_derivi);
    exch::return_forces(ntot, dvxyzu);
  }
}

void forcei_ptmass_ring(int32_t ntot, FArray2<double>& xyzmh) {
  if (parallel()) {
    exch::PhaseTimer pt(exch::phase_derivi);
    exch::ptmass_ring(ntot, xyzmh);
    return;
  }
  // The local count is refreshed before the check, so the comparison uses the present number of
  // point masses.
  ptmass.nptmasslocal = ptmass.nptmass;
  if (ptmass.nptmasslocal != ptmass.nptmasstot)
    fail("ERROR - nptmasslocal.NE.nptmasstot ", {ptmass.nptmasslocal, ptmass.nptmasstot});
}

}  // namespace sphx
