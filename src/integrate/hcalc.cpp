// Initial smoothing lengths, densities and first derivatives of a new
// particle set.
#include <cstdint>

#include "commons/btree.h"
#include "commons/call.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/dum.h"
#include "commons/f1.h"
#include "commons/logun.h"
#include "commons/mdbound.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/rbnd.h"
#include "commons/timei.h"
#include "commons/timeextra.h"
#include "integrate/ghost.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "sph/derivi.h"
#include "tree/tree.h"

void hcalc() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine hcalc"});

  nlim.nlmin = 30;
  nlim.nlmax = 70;
  btree.treeacc = 0.9;
  mdbound.boxlx = rbnd.xmax - rbnd.xmin;
  mdbound.boxly = rbnd.ymax - rbnd.ymin;
  mdbound.boxlz = rbnd.zmax - rbnd.zmin;
  fio::write_free(6, {70, 50, 30, 60, 40, 10});

  // every slot at the start of its step
  const int32_t npart = part.npart;
  curlist.nlst = npart;
  for (int32_t i = 1; i <= npart; ++i) {
    current.iscurrent(i) = 1;
    curlist.listcur(i) = i;
    timei.it0(i) = 0;
    timei.it1(i) = 0;
    timei.isteps(i) = 0;
    timeextra.it2(i) = 0;
  }

  int32_t ntot = npart;
  ghostp(ntot, npart, part.xyzmh, part.vxyzu, nullptr, nullptr);

  // the state handed to the tree and the evaluation
  for (int32_t i = 1; i <= ntot; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
    dum.dumalpha(i) = numpa.alphaMM(i);
  }

  fio::write_free(6, {" Making tree"});
  insulate(1, 0, ntot, npart, dum.dumxyzmh, f1.f1vxyzu);
  fio::write_free(6, {" Calculating neighbour changes"});

  // the evaluation covers the live slots
  call.icall = 1;
  int32_t n = 0;
  for (int32_t i = 1; i <= npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    curlist.listcur(++n) = i;
    current.iscurrent(i) = 1;
  }
  curlist.nlst = n;
  curlist.nlstfull = n;
  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;

  // A vanishing interval at clock 0: the evaluation's time is gt.
  derivi(1.0e-12, 0, dum.dumxyzmh, dum.dumvxyzu, f1.f1vxyzu, f1.f1ha, npart, ntot, dum.dumalpha,
         nullptr);

  // the smoothing lengths of the density iteration, ghosts included
  for (int32_t i = 1; i <= ntot; ++i) part.xyzmh(5, i) = dum.dumxyzmh(5, i);

  // over every slot, removed slots and point masses included; the mean of no
  // slot is 0
  double hmin = 1.0e12, hmax = -1.0e12, hsum = 0.0;
  for (int32_t i = 1; i <= npart; ++i) {
    const double h = part.xyzmh(5, i);
    if (h < hmin) hmin = h;
    if (h > hmax) hmax = h;
    hsum += h;
  }
  const double hmean = npart > 0 ? hsum / npart : 0.0;
  fio::write_free(6, {" min h = ", hmin, " max h = ", hmax, " av h =", hmean});

  for (int32_t i = 1; i <= npart; ++i) current.iscurrent(i) = 0;
}
