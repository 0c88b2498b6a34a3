// SPH smoothing of the density, the specific internal energy and the three
// velocity components, one quantity after another: each particle's value
// becomes the kernel-weighted sum over its neighbours and itself,
//   q_i := wnorm (sum_j q_j m_j W(q_ij)/hmean^3 + q_i m_i / h_i^3),
// with the density smoothed first and the others smoothed as q/rho.  Each
// neighbour pair is gathered once by each of its particles; a ghost
// neighbour brings the quantity of the real particle it copies.  Working
// values live in the pressure and sound-speed arrays, whose contents are
// lost.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commons/btree.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/dum.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/table.h"
#include "base/error.h"
#include "integrate/ghost.h"
#include "io/fio.h"
#include "prepare/kernel.h"
#include "setup/answers.h"
#include "tools/tools.h"
#include "tree/tree.h"

namespace {

constexpr const char* q_limit = " do you want a minimum h for smoothing? (y/n)";
constexpr const char* q_value = "enter minimum smoothing length";

struct Pass {
  const char* line;
  int what;  // 0 density, 4 energy, 1..3 velocity component
};

double quantity_of(int what, int32_t i) {
  if (what == 0) return 1.0;
  return part.vxyzu(what, i) / densi.rho(i);
}

void store(int what, int32_t i, float v) {
  if (what == 0)
    densi.rho(i) = v;
  else
    part.vxyzu(what, i) = v;
}

}  // namespace

void smoothd() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine smooth"});
  ktable();
  const int32_t npart = part.npart;
  for (int32_t i = 1; i <= npart; ++i) current.iscurrent(i) = 1;
  int32_t ntot = npart;
  ghostp(ntot, npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
  for (int32_t i = 1; i <= ntot; ++i)
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
  tools::say(" Making tree");
  insulate(1, 0, ntot, npart, dum.dumxyzmh, f1.f1vxyzu);
  btree.treeacc = 50.0;

  // The real particle behind each slot up to ntot.
  auto real_of = [&](int32_t j) { return j <= npart ? j : ghost.ireal(j); };
  double hbig = 0;
  for (int32_t j = 1; j <= ntot; ++j) hbig = std::max(hbig, part.xyzmh(5, j));

  std::vector<int32_t> list(static_cast<std::size_t>(idim));
  bool limited = false;
  double threshold = 0;
  const Pass passes[5] = {{" smoothing density", 0},
                          {" smoothing energy", 4},
                          {" smoothing velocity vx", 1},
                          {" smoothing velocity vy", 2},
                          {" smoothing velocity vz", 3}};
  for (const Pass& ps : passes) {
    tools::say(ps.line);
    // A zero density or smoothing length would make every sum that uses it
    // infinite.
    for (int32_t i = 1; i <= npart; ++i) {
      if (phase.iphase(i) == -1) continue;
      if (!(part.xyzmh(5, i) > 0))
        fail("ERROR - smoothd: smoothing length not positive for particle ", {i, part.xyzmh(5, i)});
      if (ps.what != 0 && densi.rho(i) == 0) fail("ERROR - smoothd: zero density for particle ", {i});
    }
    for (int32_t i = 1; i <= npart; ++i) {
      eosq.vsound(i) = static_cast<float>(quantity_of(ps.what, i));
      eosq.pr(i) = 0;
    }
    tools::say(q_limit);
    if (answers::letter(q_limit) == 'y') {
      double hmin = 1000.0, hmax = 0.0;
      for (int32_t i = 1; i <= npart; ++i) {
        hmin = std::min(hmin, part.xyzmh(5, i));
        hmax = std::max(hmax, part.xyzmh(5, i));
      }
      tools::say(std::string(q_value) + "min h = " + fio::fmtPE(hmin, 11, 4) + "  max h = " + fio::fmtPE(hmax, 11, 4));
      answers::numbers(q_value, {threshold});
      limited = true;
    }
    for (int32_t i = 1; i <= npart; ++i) {
      const double hi = part.xyzmh(5, i);
      if (phase.iphase(i) == -1 || (limited && !(hi <= threshold))) continue;
      const double xi = part.xyzmh(1, i), yi = part.xyzmh(2, i), zi = part.xyzmh(3, i);
      int32_t nlist = 0;
      // Every j with |r_ij| < 2 hmean lies within h_i + the largest h.
      getneighi(i, xi, yi, zi, hi + hbig, nlist, list.data(), dum.dumxyzmh);
      double sum = 0;
      for (int32_t k = 0; k < nlist; ++k) {
        const int32_t j = list[static_cast<std::size_t>(k)];
        if (j == i) continue;
        const double hmean = 0.5 * (hi + part.xyzmh(5, j));
        const double dx = xi - part.xyzmh(1, j), dy = yi - part.xyzmh(2, j), dz = zi - part.xyzmh(3, j);
        const double q2 = (dx * dx + dy * dy + dz * dz) / (hmean * hmean);
        if (!(q2 < 4.0)) continue;
        const int32_t i0 = static_cast<int32_t>(q2 * 10000.0);
        const int32_t i1 = std::min(i0 + 1, 40000);
        const double w = (table.wtab(i0) + 10000.0 * (table.wtab(i1) - table.wtab(i0)) * (q2 - 1e-4 * i0)) /
                         (hmean * hmean * hmean);
        sum += eosq.vsound(real_of(j)) * part.xyzmh(4, j) * w;
      }
      eosq.pr(i) = static_cast<float>(sum);
    }
    for (int32_t i = 1; i <= npart; ++i) {
      if (phase.iphase(i) == -1) continue;  // a free slot holds no particle
      const double hi = part.xyzmh(5, i);
      eosq.pr(i) = static_cast<float>(kerne.wnorm * (eosq.pr(i) + eosq.vsound(i) * part.xyzmh(4, i) / (hi * hi * hi)));
    }
    for (int32_t i = 1; i <= npart; ++i)
      if (phase.iphase(i) != -1) store(ps.what, i, eosq.pr(i));
  }

  for (int32_t i = 1; i <= npart; ++i) current.iscurrent(i) = 0;
  if (debug.debugname == "density") {
    for (int32_t i = 1; i <= npart; i += 6) {
      std::string line = " ";
      for (int32_t k = i; k < std::min(i + 6, npart + 1); ++k) line += fio::fmtPE(densi.rho(k), 12, 6) + " ";
      fio::write_line(logun.iuprint, line);
    }
  }
}
