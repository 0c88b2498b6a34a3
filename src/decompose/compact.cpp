// The closing steps of a migration: the received particles fill the holes
// left by the particles sent away, every live particle starts the next
// interval at clock 0 in the bin of its step, and the ghosts and the tree are
// built for the new particle set.
#include <cmath>
#include <cstdint>
#include <string>

#include "commons/abundances.h"
#include "commons/active.h"
#include "commons/cgas.h"
#include "commons/current.h"
#include "commons/delay.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/dustimplicit.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/inactive.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "base/error.h"
#include "base/bins.h"
#include "integrate/ghost.h"
#include "io/fio.h"
#include "tree/tree.h"

// Closes a migration by turning the slots into a gap-free working set. balance_close drives it:
// move_particle copies particles from the top slots into listed holes and npart shrinks by the
// number moved, then memory_order permutes the slots. Only after that does rebuild_bins list the
// particles by step, because memory_order does not renumber listbins. Ghosts are then appended
// above npart and the tree is built over both. balance_check_local verifies the links, lists and
// counts that these steps share.
void move_particle(int32_t i, int32_t j) {
  for (int k = 1; k <= 5; ++k) {
    part.xyzmh(k, j) = part.xyzmh(k, i);
    dum.dumxyzmh(k, j) = dum.dumxyzmh(k, i);
  }
  for (int k = 1; k <= 4; ++k) {
    part.vxyzu(k, j) = part.vxyzu(k, i);
    f1.f1vxyzu(k, j) = f1.f1vxyzu(k, i);
    dum.dumvxyzu(k, j) = dum.dumvxyzu(k, i);
    f2.f2vxyzu(k, j) = f2.f2vxyzu(k, i);
  }
  timei.isteps(j) = timei.isteps(i);
  phase.iphase(j) = phase.iphase(i);
  timei.it0(j) = timei.it0(i);
  timei.it1(j) = timei.it1(i);
  timeextra.it2(j) = timeextra.it2(i);
  // The phase of slot i is still intact here, because it is marked removed only further down. For
  // any other phase iptpart(j) is left alone, so the hole must already hold 0 there.
  if (phase.iphase(i) >= 1 && phase.iphase(i) <= 9) {
    const int32_t ipt = ptmass.iptpart(i);
    if (ipt <= 0 || ipt > ptmass.nptmass) fail("ERROR - ipt.LE.0 .OR. ipt.GT.nptmass");
    ptmass.iptpart(j) = static_cast<int16_t>(ipt);
    ptmass.listpm(ipt) = j;
    ptmass.iptpart(i) = 0;
  }
  phase.iphase(i) = -1;
  // The identity goes to the dump position of the new slot; the position of
  // the old slot is left without one.
  unique.iunique(sort.idumpslot(j)) = unique.iunique(sort.idumpslot(i));
  // Slots i and j must differ: with i == j this would wipe the identity just written, and the slot
  // would already be marked removed.
  unique.iunique(sort.idumpslot(i)) = 0;
  dumderivi.dumrho(j) = dumderivi.dumrho(i);
  densi.rho(j) = densi.rho(i);
  divve.divv(j) = divve.divv(i);
  divve.ddv(j) = divve.ddv(i);
  ener1.poten(j) = ener1.poten(i);
  eosq.pr(j) = eosq.pr(i);
  dustimplicit.dustnorm(j) = dustimplicit.dustnorm(i);
  divve.curlv(j) = divve.curlv(i);
  eosq.vsound(j) = eosq.vsound(i);
  dum.dumalpha(j) = dum.dumalpha(i);
  current.iscurrent(j) = current.iscurrent(i);
  for (int k = 1; k <= 2; ++k) {
    gradhterms.gradhs(k, j) = gradhterms.gradhs(k, i);
    f1.f1ha(k, j) = f1.f1ha(k, i);
    f2.f2ha(k, j) = f2.f2ha(k, i);
  }
  delay.notacc(j) = delay.notacc(i);
  numpa.alphaMM(j) = numpa.alphaMM(i);
  ener3.potenadd(j) = ener3.potenadd(i);
  planetesimal.dminplan(j) = planetesimal.dminplan(i);
  planetesimal_i.inearplan(j) = planetesimal_i.inearplan(i);
  // The same condition guards these arrays in memory_order, so both steps carry them or neither
  // does.
  if (typef.ipdvwork == 4) {
    abundances.h2ratio(j) = abundances.h2ratio(i);
    abundances.abHIq(j) = abundances.abHIq(i);
    abundances.abhpq(j) = abundances.abhpq(i);
    abundances.abeq(j) = abundances.abeq(i);
    abundances.abco(j) = abundances.abco(i);
  }
}

void rebuild_bins() {
  // Bin b stands for a step of 2^b with its midpoint at 2^(b-1): bin 3 gets 4 and 8. Setting the
  // counts to zero is enough to empty the lists, since entries beyond the count are not read.
  for (int32_t b = 1; b <= nbinmax; ++b) {
    timeextra.nlstbins(b) = 0;
    timeextra.it1bin(b) = 1 << (b - 1);
    timeextra.it2bin(b) = 1 << b;
  }
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    const int32_t s = timei.isteps(i);
    timei.it0(i) = 0;
    // The halving is an integer division, so it is exact only for an even step; s = 8 gives 4.
    timei.it1(i) = s / 2;
    timeextra.it2(i) = s;
    // Nearest bin of the step.  A step below two clock units has no bin
    // (bin 0 has no list), nor has one above 2^30.
    const int32_t ibin = bin_of_step(s);
    if (ibin < 1 || ibin > nbinmax) {
      const std::string text = fio::free_text({"ERROR - ibin.GT.nbinmax B ", ibin});
      if (logun.iuprint != 6) fio::write_line(logun.iuprint, text);
      fail("ERROR - ibin.GT.nbinmax B ", {ibin});
    }
    const int32_t n = ++timeextra.nlstbins(ibin);
    timeextra.listbins(n, ibin) = i;
    if (timei.it1(i) != timeextra.it1bin(ibin)) fail("ERROR - it1bin B");
    // The midpoint test alone would let an odd step through: s = 9 placed in bin 3 has midpoint 9
    // / 2 = 4, which matches, but 9 differs from 8 here.
    if (timeextra.it2bin(ibin) != timeextra.it2(i)) fail("ERROR - it2bin B");
  }
}

void balance_close(int32_t npartold) {
  decomp::BalanceStats& st = decomp::balance_stats();
  double t0 = decomp::wall_seconds();
  // Fill holes from the top: the highest received slot goes into the most
  // recently listed hole.
  const int32_t nbefore = inactive.nlistinactive;
  // With npartold = 100, npart = 105 and 3 holes, slots 105, 104 and 103 move and npart becomes
  // 102. With 8 holes all five arrivals move, npart returns to 100 and 5 fewer holes, that is 3,
  // stay listed. Going downwards keeps the vacated slots at the very top, so cutting npart drops
  // exactly those.
  for (int32_t i = part.npart; i >= npartold + 1; --i) {
    if (inactive.nlistinactive <= 0) break;
    move_particle(i, inactive.listinactive(inactive.nlistinactive));
    --inactive.nlistinactive;
  }
  part.npart -= nbefore - inactive.nlistinactive;
  if (mpi.iproc == 0)
    fio::write_free(logun.iuprint, {"MOVE-POST ", part.npart, inactive.nlistinactive, nbefore});

  // It has to follow the cut of npart, which bounds the slots it sorts, and it renumbers the holes
  // still listed.
  memory_order();

  double t1 = decomp::wall_seconds();
  st.compact = t1 - t0;
  rebuild_bins();
  t0 = decomp::wall_seconds();
  st.bins = t0 - t1;

  // Without boundaries no ghosts are made and the tree covers the npart slots alone.
  int32_t ntot = part.npart;
  if (typef.ibound > 0) {
    ghostp(ntot, part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
    // ghostp is handed only the part arrays, while the tree is built from dumxyzmh, so the ghosts'
    // values must be copied across before insulate runs.
    for (int32_t i = part.npart + 1; i <= ntot; ++i) {
      for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
      for (int k = 1; k <= 4; ++k) dum.dumvxyzu(k, i) = part.vxyzu(k, i);
      dum.dumalpha(i) = numpa.alphaMM(i);
    }
  }
  insulate(1, 0, ntot, part.npart, dum.dumxyzmh, f1.f1vxyzu);
  st.tree = decomp::wall_seconds() - t0;
}

void balance_check_local(bool full) {
  const int32_t n = part.npart;
  // Requiring idumporder(p) == i also rules out duplicates: two slots sharing one p cannot both be
  // named by its single entry. The range test comes first so that p is a valid subscript.
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t p = sort.idumpslot(i);
    if (p < 1 || p > n || sort.idumporder(p) != i)
      fail("ERROR - balance check: idumpslot is no permutation at slot ", {i, p});
  }
  if (!full) return;
  int32_t nlive = 0, nholes = 0;
  const char type = mpichar.mpitype[0];
  for (int32_t i = 1; i <= n; ++i) {
    const int8_t ph = phase.iphase(i);
    if (ph == -1) {
      ++nholes;
      continue;
    }
    ++nlive;
    const bool pm = ph >= 1 && ph <= 9;
    const int32_t k = ptmass.iptpart(i);
    // The range of k is tested before listpm(k) is read, so the order of these conditions matters.
    if (pm && (k < 1 || k > ptmass.nptmass || ptmass.listpm(k) != i))
      fail("ERROR - balance check: point mass not linked, slot and iptpart ", {i, k});
    if (!pm && k != 0) fail("ERROR - balance check: iptpart of a slot without point mass ", {i, k});
    const int32_t owner = classify(type, part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i));
    if (owner != mpi.iproc) fail("ERROR - balance check: particle on the wrong process ", {i, owner});
    if (unique.iunique(sort.idumpslot(i)) == 0) fail("ERROR - balance check: live slot without identity ", {i});
  }
  // The opposite direction is needed too: a stale listpm entry whose slot does not point back
  // would go unnoticed in the loop over slots.
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    const int32_t s = ptmass.listpm(k);
    if (s < 1 || s > n || ptmass.iptpart(s) != k)
      fail("ERROR - balance check: listpm does not name its particle ", {k, s});
  }
  if (nlive != active.nactive) fail("ERROR - balance check: nactive ", {active.nactive, nlive});
  if (inactive.nlistinactive != nholes)
    fail("ERROR - balance check: listed holes ", {inactive.nlistinactive, nholes});
  // Equal counts do not show that the right slots are listed, so each entry must also name a
  // removed slot.
  for (int32_t j = 1; j <= inactive.nlistinactive; ++j) {
    const int32_t s = inactive.listinactive(j);
    if (s < 1 || s > n || phase.iphase(s) != -1) fail("ERROR - balance check: listinactive entry ", {j, s});
  }
  int64_t nbinned = 0;
  for (int32_t b = 1; b <= nbinmax; ++b) {
    nbinned += timeextra.nlstbins(b);
    for (int32_t m = 1; m <= timeextra.nlstbins(b); ++m) {
      const int32_t s = timeextra.listbins(m, b);
      // An entry of bin 3 must have step 8, start 0, midpoint 4 and end 8. The slot range is
      // tested first because the later conditions use s as a subscript.
      if (s < 1 || s > n || phase.iphase(s) == -1 || timei.isteps(s) != (1 << b) || timei.it0(s) != 0 ||
          timei.it1(s) != (1 << (b - 1)) || timeextra.it2(s) != (1 << b))
        fail("ERROR - balance check: bin entry ", {b, m, s});
    }
  }
  // The loop above sees only listed particles; one left out of the lists shows up as a total short
  // of nlive.
  if (nbinned != nlive) fail("ERROR - balance check: particles in bins ", {static_cast<long long>(nbinned), nlive});
}
