// Spatial memory order of the particles.  The pair loops and the tree walks
// read their neighbours' data by slot; with neighbours close in memory those
// reads come from cache lines already loaded.  The particles of slots
// 1..npart are sorted along a Morton curve of their positions, each carrying
// its whole state and its dump position (so the dumps are unchanged), and the
// lists that name slots are renumbered.  The order is a function of the
// particle state alone (positions, then identity), so that a run restarted
// from a dump holds its particles in the order of the run that wrote it.
#include <omp.h>
#include <parallel/algorithm>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "commons/abundances.h"
#include "commons/acclist.h"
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
#include "commons/gradhterms.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/mhd.h"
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

namespace {

// Fewer slots than this are ordered on one thread.
constexpr int32_t kParallelMin = 20000;

struct Entry {
  uint64_t key;  // Morton key; removed slots last
  int64_t id;    // identity, then dump position, break ties
  int32_t pos;
  int32_t slot;
  bool operator<(const Entry& o) const {
    if (key != o.key) return key < o.key;
    if (id != o.id) return id < o.id;
    return pos < o.pos;
  }
};

// Work storage, sized once for every slot on the first call (the start of a
// run), so that the ordering after each interval allocates nothing.  The
// values are moved through the copy buffer of the sort block.
struct OrderWork {
  std::vector<Entry> entries;
  std::vector<int32_t> newslot;  // new slot of each old slot
  void reserve() {
    if (!newslot.empty()) return;
    const std::size_t n = static_cast<std::size_t>(idim) + 1;
    entries.reserve(n);
    newslot.assign(n, 0);
  }
};

OrderWork& work() {
  static OrderWork w;
  return w;
}

// Spreads the low 21 bits of v to every third bit.
uint64_t spread3(uint64_t v) {
  v &= 0x1fffffull;
  v = (v | v << 32) & 0x1f00000000ffffull;
  v = (v | v << 16) & 0x1f0000ff0000ffull;
  v = (v | v << 8) & 0x100f00f00f00f00full;
  v = (v | v << 4) & 0x10c30c30c30c30c3ull;
  v = (v | v << 2) & 0x1249249249249249ull;
  return v;
}

// Slot s takes the value of slot entries[s-1].slot; first points at slot 1's
// value, stride is the distance between slots.
template <class T>
void gather(T* first, int64_t stride, int32_t n, OrderWork& w) {
  static_assert(sizeof(T) <= sizeof(double), "a value fits one place of the copy buffer");
  T* const b = reinterpret_cast<T*>(sort.sortkey.data());  // room for idim values
  const Entry* const e = w.entries.data();
#pragma omp parallel for schedule(static) if (n > kParallelMin)
  for (int32_t s = 0; s < n; ++s) b[s] = first[stride * (e[s].slot - 1)];
#pragma omp parallel for schedule(static) if (n > kParallelMin)
  for (int32_t s = 0; s < n; ++s) first[stride * s] = b[s];
}
template <class T>
void gather(FArray1<T>& a, int32_t n, OrderWork& w) {
  gather(a.ptr(1), 1, n, w);
}
template <class T>
void gather(FArray2<T>& a, int32_t n, OrderWork& w) {
  for (int64_t k = 1; k <= a.size1(); ++k) gather(a.ptr(k, 1), a.size1(), n, w);
}

}  // namespace

void memory_order() {
  const int32_t n = part.npart;
  if (n < 2 || decomp::keep_slot_order) return;
  OrderWork& w = work();
  w.reserve();

  // The cube around the live particles, cut into 2^21 cells per axis.
  double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  for (int32_t i = 1; i <= n; ++i) {
    if (phase.iphase(i) == -1) continue;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], part.xyzmh(a + 1, i));
      hi[a] = std::max(hi[a], part.xyzmh(a + 1, i));
    }
  }
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const double scale = extent > 0 && std::isfinite(extent) ? 2097151.0 / extent : 0.0;

  w.entries.resize(static_cast<std::size_t>(n));  // within the reserved room
  Entry* const ent = w.entries.data();
#pragma omp parallel for schedule(static) if (n > kParallelMin)
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t pos = sort.idumpslot(i);
    Entry e{std::numeric_limits<uint64_t>::max(), unique.iunique(pos), pos, i};
    if (phase.iphase(i) != -1) {
      e.key = 0;
      for (int a = 0; a < 3; ++a) {
        // A coordinate that is not a number goes to the first cell.
        const double c = (part.xyzmh(a + 1, i) - lo[a]) * scale;
        e.key |= spread3(static_cast<uint64_t>(c > 0 ? std::min(c, 2097151.0) : 0.0)) << a;
      }
    }
    ent[i - 1] = e;
  }
  if (n > kParallelMin && omp_get_max_threads() >= 4)
    __gnu_parallel::sort(w.entries.begin(), w.entries.end());
  else
    std::sort(w.entries.begin(), w.entries.end());
  bool same = true;
  for (int32_t s = 1; s <= n; ++s) {
    w.newslot[static_cast<std::size_t>(w.entries[s - 1].slot)] = s;
    same = same && w.entries[s - 1].slot == s;
  }
  if (same) return;

  // Every quantity a slot carries from one interval to the next, and those
  // of the current step, which a permutation leaves valid.
  gather(part.xyzmh, n, w);
  gather(part.vxyzu, n, w);
  gather(dum.dumxyzmh, n, w);
  gather(dum.dumvxyzu, n, w);
  gather(dum.dumalpha, n, w);
  gather(dumderivi.dumrho, n, w);
  gather(f1.f1vxyzu, n, w);
  gather(f2.f2vxyzu, n, w);
  gather(f1.f1ha, n, w);
  gather(f2.f2ha, n, w);
  gather(f2.vxyzhalf, n, w);
  gather(timei.isteps, n, w);
  gather(timei.it0, n, w);
  gather(timei.it1, n, w);
  gather(timeextra.it2, n, w);
  gather(phase.iphase, n, w);
  gather(densi.rho, n, w);
  gather(divve.divv, n, w);
  gather(divve.curlv, n, w);
  gather(divve.ddv, n, w);
  gather(eosq.pr, n, w);
  gather(eosq.vsound, n, w);
  gather(gradhterms.gradhs, n, w);
  gather(numpa.alphaMM, n, w);
  gather(ener1.poten, n, w);
  gather(ener3.potenadd, n, w);
  gather(dustimplicit.dustnorm, n, w);
  gather(current.iscurrent, n, w);
  gather(delay.notacc, n, w);
  gather(ptmass.iptpart, n, w);
  gather(planetesimal.dminplan, n, w);
  gather(planetesimal_i.inearplan, n, w);
  gather(sort.idumpslot, n, w);
  if (typef.ipdvwork == 4) {
    gather(abundances.h2ratio, n, w);
    gather(abundances.abHIq, n, w);
    gather(abundances.abhpq, n, w);
    gather(abundances.abeq, n, w);
    gather(abundances.abco, n, w);
  }
  if (mhd.Bevol().size2() >= n) gather(mhd.Bevol(), n, w);

  // The slots named by lists.
  for (int32_t s = 1; s <= n; ++s) sort.idumporder(sort.idumpslot(s)) = s;
  const auto renumber = [&](int32_t& slot) {
    if (slot >= 1 && slot <= n) slot = w.newslot[static_cast<std::size_t>(slot)];
  };
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) renumber(ptmass.listpm(k));
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) renumber(inactive.listinactive(k));
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) renumber(acclist.listacc(k));
  // the nearest gas of each solid
  for (int32_t s = 1; s <= n; ++s) renumber(planetesimal_i.inearplan(s));
}
