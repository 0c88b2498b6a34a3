// The restart preparation: reads one dump image and turns it into a state
// from which a run or a post-processing command can go on: point-mass
// smoothing lengths, every particle on the smallest step of the dump, the
// particles sorted by step bin and position with the dump order kept in the
// maps of block sort, the units and the synchronisation interval compared
// with the run's, and the state converted into the working frame.
#include <cmath>

#include "base/error.h"
#include "base/mpiutil.h"
#include "dump/blocks.h"
#include "dump/dump.h"
#include "dump/format.h"
#include "io/fio.h"
#include "base/chanref.h"
#include "tree/indexx.h"

namespace {

constexpr int32_t imaxstep_default = 1 << 30;  // later than any event
constexpr int32_t imax_default = 1 << 29;      // clock units of one interval

void line(std::initializer_list<fio::FItem> items) { fio::write_free(6, items); }

// new(j) := old(idumpslot(j)) for a real-valued per-slot quantity, through
// the copy buffer sortkey.
template <class Get, class Set>
void reorder_real(int32_t n, Get get, Set set) {
  double* buf = sort.sortkey.ptr(1);
  const int32_t* from = sort.idumpslot.ptr(1);
  for (int32_t j = 0; j < n; ++j) buf[j] = static_cast<double>(get(from[j]));
  for (int32_t j = 0; j < n; ++j) set(j + 1, buf[j]);
}

// The same for integer quantities, through the integer work array.
template <class Get, class Set>
void reorder_int(int32_t n, Get get, Set set) {
  int32_t* buf = reinterpret_cast<int32_t*>(dumpfmt::workbuf().data());
  const int32_t* from = sort.idumpslot.ptr(1);
  for (int32_t j = 0; j < n; ++j) buf[j] = static_cast<int32_t>(get(from[j]));
  for (int32_t j = 0; j < n; ++j) set(j + 1, buf[j]);
}

}  // namespace

void rdump_wrapper(int32_t idisk, int32_t& iendfile, int32_t itool) {
  const bool dbg = debug.debugmode == "all";
  if (dbg) fio::write(6, "(A)", {" entry subroutine rdump_wrapper"});
  rdump(idisk, iendfile, itool);
  // An image cut short is not prepared: the caller reports the status.
  if (iendfile != 0) return;

  const int32_t imaxstep = timei.imaxstep > 0 ? timei.imaxstep : imaxstep_default;
  const int32_t imax = timei.imax > 0 ? timei.imax : imax_default;
  const int32_t n = part.npart;

  // Point masses take the outer accretion radius as smoothing length.
  for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
    int32_t s = ptmass.listpm(i);
    line({"Setting ", i, s, part.xyzmh(5, s), ptmass.raccout, phase.iphase(s)});
    part.xyzmh(5, s) = ptmass.raccout;
  }
  // Start of a planet-in-disc section: masses by the gap factor.
  // A dump without a usable gap factor (absent from the header reads as 0)
  // would leave every mass infinite.
  if (gtime.gt == 0 && typef.ibound == 100) {
    if (!(planet2.gapfac > 0) || !std::isfinite(planet2.gapfac))
      fail("ERROR - gapfac.LE.0 in rdump_wrapper ", {planet2.gapfac});
    for (int32_t i = 1; i <= n; ++i) part.xyzmh(4, i) /= planet2.gapfac;
  }
  gtdble.gtd = gtime.gt;

  perform.tperf(66) = dump_clock();
  double xlow = 1e30, xhigh = -1e30;
  for (int32_t i = 1; i <= n; ++i) {
    xlow = std::min(xlow, part.xyzmh(1, i));
    xhigh = std::max(xhigh, part.xyzmh(1, i));
  }
  const double dx = xhigh - xlow;
  for (int32_t i = 1; i <= n; ++i) curlist.listcur(i) = i;

  // Keys: the step bin, then x scaled to [0, 1] within the bin; removed
  // slots go behind the live ones.  With all x equal the step alone.
  const double ln2 = 0.6931471805599453;
  int32_t minstep = imaxstep;
  for (int32_t i = 1; i <= n; ++i) {
    if (phase.iphase(i) == -1) {
      sort.sortkey(i) = std::log(static_cast<double>(imaxstep)) / ln2;
      continue;
    }
    double xs = dx > 0 ? (part.xyzmh(1, i) - xlow) / dx : 0.0;
    int32_t st = timei.isteps(i);
    if (gtime.gt != 0 && st != 0)
      sort.sortkey(i) = std::log(static_cast<double>(st)) / ln2 + xs;
    else
      sort.sortkey(i) = xs;
    minstep = std::min(minstep, st);
  }
  const int32_t globalmin = mpiu::min_all(minstep);
  for (int32_t i = 1; i <= n; ++i) timei.isteps(i) = globalmin;

  indexx(n, curlist.listcur.ptr(1), sort.sortkey.ptr(1), sort.idumpslot.ptr(1));
  for (int32_t j = 1; j <= n; ++j) sort.idumporder(sort.idumpslot(j)) = j;

  for (int k = 1; k <= 5; ++k)
    reorder_real(n, [k](int32_t s) { return part.xyzmh(k, s); }, [k](int32_t j, double v) { part.xyzmh(k, j) = v; });
  for (int k = 1; k <= 4; ++k)
    reorder_real(n, [k](int32_t s) { return part.vxyzu(k, s); }, [k](int32_t j, double v) { part.vxyzu(k, j) = v; });
  reorder_real(n, [](int32_t s) { return densi.rho(s); },
               [](int32_t j, double v) { densi.rho(j) = static_cast<float>(v); });
  reorder_real(n, [](int32_t s) { return ener3.potenadd(s); },
               [](int32_t j, double v) { ener3.potenadd(j) = static_cast<float>(v); });
  if (typef.ipdvwork == 4) {
    FArray1<double>* ab[5] = {&abundances.h2ratio, &abundances.abHIq, &abundances.abhpq, &abundances.abco,
                              &abundances.abeq};
    for (FArray1<double>* a : ab)
      reorder_real(n, [a](int32_t s) { return (*a)(s); }, [a](int32_t j, double v) { (*a)(j) = v; });
  }
  // The grad-h terms stay with their particles: a point mass has no density
  // pass that would recompute them, so its dumped values are the ones read.
  for (int k = 1; k <= 2; ++k)
    reorder_real(n, [k](int32_t s) { return gradhterms.gradhs(k, s); },
                 [k](int32_t j, double v) { gradhterms.gradhs(k, j) = static_cast<float>(v); });
  reorder_real(n, [](int32_t s) { return numpa.alphaMM(s); },
               [](int32_t j, double v) { numpa.alphaMM(j) = static_cast<float>(v); });
  reorder_int(n, [](int32_t s) { return timei.isteps(s); }, [](int32_t j, int32_t v) { timei.isteps(j) = v; });
  reorder_int(n, [](int32_t s) { return phase.iphase(s); },
              [](int32_t j, int32_t v) { phase.iphase(j) = static_cast<int8_t>(v); });

  for (int32_t i = 1; i <= ptmass.nptmass; ++i) ptmass.listpm(i) = sort.idumporder(ptmass.listpm(i));
  {
    int32_t* copy = reinterpret_cast<int32_t*>(dumpfmt::workbuf().data());
    const int32_t nl = inactive.nlistinactive;
    for (int32_t v = 1; v <= nl; ++v) copy[v - 1] = inactive.listinactive(v);
    for (int32_t v = 1; v <= nl; ++v) {
      int32_t s = sort.idumporder(copy[v - 1]);
      inactive.listinactive(v) = s;
      if (phase.iphase(s) != -1) fail("ERROR - sorting listinactive ", {v, phase.iphase(s), s});
    }
  }
  perform.tperf(67) = dump_clock();
  perform.tperf(68) += perform.tperf(67) - perform.tperf(66);
  perform.tperf(71) = 0;

  // The dump must be in the run's units; a unit that is not a number is
  // never within the tolerance.
  auto differs = [](double in, double u) { return !(in >= 0.99999 * u && in <= 1.00001 * u); };
  if (differs(unitsin.udistin, units.udist)) {
    line({unitsin.udistin, units.udist});
    error("rdump_w", 1);
  } else if (differs(unitsin.umassin, units.umass)) {
    error("rdump_w", 2);
  }
  if (part.npart > idim) error("rdump_w", 3);

  // A synchronisation interval changed by a power of two rescales the steps.
  if (gtime.gt != 0) {
    const double dtmax = stepopt.dtmax, dtin = dtmaxin.dtmaxin;
    if (dtin < 0.9999 * dtmax || dtin > 1.0001 * dtmax) {
      const double ratio = dtmax / dtin;
      if (!(ratio > 0) || !std::isfinite(ratio))
        fail("ERROR - dtmax/dtmaxin not positive in rdump_wrapper ", {dtmax, dtin});
      const double kr = std::trunc(std::log10(ratio) / 0.3010299956639812);
      if (std::fabs(kr) >= 30) fail("ERROR - dtmax change beyond 2**29 in rdump_wrapper ", {dtmax, dtin});
      const int32_t k = static_cast<int32_t>(kr);
      const int32_t f = 1 << (k < 0 ? -k : k);
      if (k < 0) {
        for (int32_t i = 1; i <= n; ++i)
          if (phase.iphase(i) != -1) timei.isteps(i) = std::min(timei.isteps(i), imax / f) * f;
      } else if (k > 0) {
        for (int32_t i = 1; i <= n; ++i) {
          if (phase.iphase(i) == -1) continue;
          int32_t q = timei.isteps(i) / f;
          if (q < 2) error("rdump_w", 4);
          timei.isteps(i) = q;
        }
      }
    }
  }

  // Into the working frame of a rotating or expanding run.
  if (typef.iexpansion != 0) {
    chanref(2);
  } else if (typef.icoriolis > 2) {
    typef.icoriolis -= 2;
  } else if (typef.icoriolis >= 1) {
    if (!(typef.ibound == 100 && gtime.gt == 0)) chanref(2);
  }

  line({mpi.iproc, " EXITED RDUMP_WRAPPER"});
  if (dbg) fio::write(6, "(A)", {" exit subroutine rdump_wrapper"});
}
