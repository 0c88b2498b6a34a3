// The sink tables between passes: their invariants, the closing of gaps left
// by removed sinks, and the pass's per-slot scratch.
#include <cmath>
#include <string>

#include "commons/acclist.h"
#include "commons/accnum.h"
#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/current.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nearmpt.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sinks/pass.h"
#include "sinks/sinks.h"

namespace {
#ifdef NDEBUG
bool checks = false;
#else
bool checks = true;
#endif

// Kind -1 (removed), 0 and 10 upwards (gas and solids) all fail this test.
bool is_sink(int kind) { return kind >= 1 && kind <= 9; }

// Moves every per-slot field of sink entry k to entry n.
void move_entry(int32_t k, int32_t n) {
  // Called with n < k only, so a copy lands on an entry whose contents were already moved down or
  // dropped. The generic parameter lets one lambda serve arrays of different element types.
  auto mv = [k, n](auto& a) { a(n) = a(k); };
  mv(ptmass.listpm);
  mv(accnum.accsum);
  mv(accnum.naccpt);
  mv(ptmass.spinx), mv(ptmass.spiny), mv(ptmass.spinz);
  mv(ptmass.angaddx), mv(ptmass.angaddy), mv(ptmass.angaddz);
  mv(ptmass.spinadx), mv(ptmass.spinady), mv(ptmass.spinadz);
  mv(accurpt.xmassacc), mv(accurpt.dmassacc);
  mv(accurpt.xmomaccx), mv(accurpt.xmomaccy), mv(accurpt.xmomaccz);
  mv(accurpt.dmomaccx), mv(accurpt.dmomaccy), mv(accurpt.dmomaccz);
  mv(sinkpass::pass.nacc_local);
  mv(sinkpass::pass.macc_local);
  // The neighbour list is two-dimensional, so only its nn used entries are copied, and the count
  // goes with them.
  const int32_t nn = nearmpt.iptneigh(k);
  for (int32_t j = 1; j <= nn; ++j) nearmpt.listnearpt(j, n) = nearmpt.listnearpt(j, k);
  nearmpt.iptneigh(n) = nn;
}
}  // namespace

namespace sinkpass {

// Allocated at the first call; every caller shares the same array, indexed by particle slot up to
// idim2.
FArray1<int32_t>& iaccsink() {
  static FArray1<int32_t> a{idim2};
  return a;
}

// Survivors slide down in their old order. With three sinks and the second removed, k = 3 moves to
// n = 2, its particle's iptpart becomes 2, and 1 is returned. Local to the process: nptmasstot is
// left to the caller.
int32_t compact_sink_table() {
  int32_t n = 0;
  const int32_t old = ptmass.nptmass;
  for (int32_t k = 1; k <= old; ++k) {
    const int32_t p = ptmass.listpm(k);
    if (!is_sink(phase.iphase(p))) {
      if (p >= 1 && p <= idim) ptmass.iptpart(p) = 0;
      continue;
    }
    ++n;
    if (n != k) move_entry(k, n);
    ptmass.iptpart(p) = static_cast<int16_t>(n);
  }
  ptmass.nptmass = n;
  // Raised only when the table shrank, and not cleared here.
  if (n != old) nextmpt.iptnew = 1;
  return old - n;
}

}  // namespace sinkpass

bool sink_invariants(std::string* why) {
  auto bad = [why](std::string s) {
    if (why) *why = std::move(s);
    return false;
  };
  const int32_t n = ptmass.nptmass;
  if (n < 0 || n > ptmass.nptmasstot || ptmass.nptmasstot > iptdim)
    return bad("sink counts nptmass " + std::to_string(n) + " nptmasstot " +
               std::to_string(ptmass.nptmasstot));
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t p = ptmass.listpm(i);
    // The range test comes first because the slot indexes the particle arrays below.
    if (p < 1 || p > part.npart) return bad("sink " + std::to_string(i) + " slot " + std::to_string(p));
    if (!is_sink(phase.iphase(p)))
      return bad("sink " + std::to_string(i) + " kind " + std::to_string(phase.iphase(p)));
    if (ptmass.iptpart(p) != i) return bad("sink " + std::to_string(i) + " iptpart " + std::to_string(ptmass.iptpart(p)));
    const double m = accurpt.xmassacc(i) + accurpt.dmassacc(i);
    // Compared without a tolerance, so code that changes a sink's mass must store exactly this
    // sum.
    if (part.xyzmh(4, p) != m)
      return bad("sink " + std::to_string(i) + " mass " + fio::free_real(part.xyzmh(4, p)) +
                 " stored plus accreted " + fio::free_real(m));
    if (current.iscurrent(p) != 0) return bad("sink " + std::to_string(i) + " current");
  }
  const int32_t ns = part.npart + 0;
  for (int32_t j = 1; j <= ns; ++j)
    if (accrem.iremove(j) != -1) return bad("open accretion mark at slot " + std::to_string(j));
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) {
    const int32_t j = acclist.listacc(k);
    // The limit is idim2, not npart, so entries may lie beyond the own particles.
    if (j < 1 || j > idim2 || phase.iphase(j) != -1)
      return bad("removal list entry " + std::to_string(k) + " slot " + std::to_string(j));
  }
  return true;
}

void sink_checks_on(bool on) { checks = on; }

void check_sink_invariants(const char* where) {
  if (!checks) return;
  std::string why;
  if (!sink_invariants(&why)) fail(std::string("ERROR - sink state after ") + where + ": " + why);
}

void drop_removed_sinks() {
  const int32_t gone = sinkpass::compact_sink_table();
  if (gone > 0)
    fio::write_free(logun.iuprint, {"Sinks removed by the boundary of the run: ", gone});
  // The summed count makes all processes take the same branch, so the second collective sum cannot
  // hang. A process that lost no sink must still call this.
  if (mpiu::sum_all(gone) > 0) ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
}
