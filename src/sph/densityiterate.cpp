#include "sph/densityiterate.h"
#include "sph/densitypairs.h"

#include <omp.h>
#include <parallel/algorithm>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "commons/btree.h"
#include "commons/compact.h"
#include "commons/current.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dumderivi.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/farray.h"
#include "commons/ghost.h"
#include "commons/gradhterms.h"
#include "commons/gravi.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpidebug.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/outneigh.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/planetesimalr4.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/rhominval.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/updated.h"
#include "base/clock.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/eospg.h"
#include "sph/forcei.h"
#include "sph/sphexchange.h"
#include "sph/sphphys.h"
#include "sph/updatelist.h"
#include "sph/walk.h"
#include "tree/tree.h"
#include "tree/treewalk.h"
#include "tree/walklayout.h"

namespace {

constexpr int32_t nneighmax = idim;
constexpr int32_t maxpasses = 500;

// Work arrays of the iteration: sized by build-time dimensions, reserved once
// (pages committed as they are touched) and reused by every call.
struct DensWork {
  FArray1<int32_t> listlocal{idim};
  FArray1<int8_t> imode{idim2};
  FArray1<int8_t> isend{idim2};
  FArray1<double> hstart{idim2};
  FArray1<double> hprev{idim2};
  FArray1<float> hlow{idim2};
  FArray1<float> hhigh{idim2};
  FArray1<int32_t> gravsend{idim};  // own gas and solid slots - 1, for the gravity stage
  FArray1<int32_t> gravgroup{idim + 1};  // the gravity stage's groups of walks
};
DensWork& work() {
  static DensWork* w = new DensWork;
  return *w;
}

// Candidate neighbours of the own particles, collected by one walk at a
// margin above h and filtered to the neighbour criterion in later passes, so
// that a particle walks again only when its h leaves the cached radius.  The
// store is sized like the compact neighbour list, reserved once; a particle
// whose candidates do not fit walks every pass.
constexpr double cache_margin = 1.2;  // the Newton-Raphson step is capped at 1.2 h
// While the walk layout holds the leaves, the candidates are kept as indices
// in its leaf array (in walk order, so the candidates of one particle lie
// near one another) and the pass reads their coordinates and masses there.
// The candidates live only through one iteration: their store is the start
// of the block the force loop keeps its pair halves in afterwards.
struct CandidateCache {
  int32_t* const cand = static_cast<int32_t*>(pair_scratch());  // ncompactmax entries
  FArray1<int32_t> offset{idim};
  FArray1<int32_t> count{idim};  // -1: nothing cached
  FArray1<double> hcache{idim};  // the h of the walk that collected them
  FArray1<int8_t> inleaf{idim};  // 1: cand holds leaf-array indices
  // Taken by every thread as it caches candidates: on a cache line of its
  // own, away from the arrays' addresses that every pass reads.
  alignas(64) int64_t used = 0;
  int64_t high = 0;  // the most entries any iteration has written
};
CandidateCache& cache() {
  static CandidateCache* c = new CandidateCache;
  return *c;
}

// The calling thread's list of leaf-array indices of its neighbours,
// reserved once per thread.
int32_t* thread_leaflist() {
  static thread_local int32_t* p = nullptr;
  if (!p) p = farray_detail::zalloc<int32_t>(static_cast<std::size_t>(idim) + 2);
  return p;
}

// The own neighbours of gas or solid particle ipart at its present h, in the
// walk's order, from its cached candidates: the walk's own test, pair by pair.
// With leaf-array candidates their leaf-array indices go to leaflist.
int32_t filter_candidates(int32_t ipart, const FArray2<double>& xyzmh, int32_t* neighlist,
                          int32_t* leaflist) {
  CandidateCache& c = cache();
  const double* const p = xyzmh.data();
  const double* ri = p + 5 * static_cast<int64_t>(ipart - 1);
  const double x = ri[0], y = ri[1], z = ri[2], hi = ri[4];
  const double wsup = kerne.wsupport;
  const double r2cur = (wsup * hi) * (wsup * hi);
  const int32_t* const iscur = current.iscurrent.data() - 1;
  const int32_t* cand = c.cand + c.offset(ipart);
  const int32_t n = c.count(ipart);
  int32_t m = 0;
  auto radius2 = [&](int32_t j, const double* rk) {
    if (iscur[j]) return r2cur;
    const double hj = rk[4];
    const double rr = wsup * (hi > hj ? hi : hj);
    return rr * rr;
  };
  if (c.inleaf(ipart)) {
    const WalkLeaf* const lf = walk_layout().lf;
    for (int32_t k = 0; k < n; ++k) {
      const WalkLeaf& l = lf[cand[k]];
      const int32_t j = l.idx;
      const double dx = l.x - x, dy = l.y - y, dz = l.z - z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      neighlist[m] = j;
      leaflist[m] = cand[k];
      m += d2 < radius2(j, p + 5 * static_cast<int64_t>(j - 1));
    }
    return m;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = cand[k];
    const double* rk = p + 5 * static_cast<int64_t>(j - 1);
    const double dx = rk[0] - x, dy = rk[1] - y, dz = rk[2] - z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < radius2(j, rk)) neighlist[m++] = j;
  }
  return m;
}

// The neighbour walk of an own gas or solid particle in a pass: from its
// cached candidates while h lies within their radius, else by a walk at the
// margin whose result is cached and filtered.  Sets leaves when leaflist
// holds the neighbours' leaf-array indices.
int32_t neighbour_walk(int32_t ipart, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                       int32_t* neighlist, int32_t* leaflist, bool& leaves, double g[4]) {
  CandidateCache& c = cache();
  const double h = xyzmh(5, ipart);
  if (c.count(ipart) >= 0 && h <= c.hcache(ipart)) {
    leaves = c.inleaf(ipart) != 0;
    return filter_candidates(ipart, xyzmh, neighlist, leaflist);
  }
  const double hc = cache_margin * h;
  treewalk_h = hc;
  treewalk_leafout = leaflist - 1;
  const int32_t n = sph_walk(ipart, npart, ntot, xyzmh, 0, neighlist, g);
  const bool inleaf = treewalk_leafout_done;
  treewalk_leafout = nullptr;
  treewalk_h = 0.0;
  int64_t off;
#pragma omp atomic capture
  {
    off = c.used;
    c.used += n;
  }
  if (off + n <= ncompactmax) {
    std::copy(inleaf ? leaflist : neighlist, (inleaf ? leaflist : neighlist) + n, c.cand + off);
    c.offset(ipart) = static_cast<int32_t>(off);
    c.count(ipart) = n;
    c.hcache(ipart) = hc;
    c.inleaf(ipart) = inleaf ? 1 : 0;
    leaves = inleaf;
    return filter_candidates(ipart, xyzmh, neighlist, leaflist);
  }
  c.count(ipart) = -1;
  leaves = false;
  return sph_walk(ipart, npart, ntot, xyzmh, 0, neighlist, g);
}

// The candidate walks of the own gas and solid particles list[0..n) (slot - 1,
// in the walk order) whose cached candidates do not cover their h, made in
// groups of neighbouring particles: each particle's candidates are cached as
// its own walk in neighbour_walk would cache them (the same leaf-array
// indices in the same order, at the same radius), so the pass then filters
// them.  A particle left out (a group that cannot be walked so, a full store)
// walks alone in the pass.
struct CandidateGroups {
  FArray1<int32_t> list{idim};
  FArray1<int32_t> starts{idim + 1};
};
CandidateGroups& candidate_groups() {
  static CandidateGroups* g = new CandidateGroups;
  return *g;
}

void cache_candidates_grouped(const int32_t* slots, int32_t nslots, int32_t npart, const FArray2<double>& xyzmh) {
  CandidateCache& c = cache();
  CandidateGroups& cg = candidate_groups();
  int32_t* const list = cg.list.ptr(1);
  int32_t n = 0;
  for (int32_t i = 0; i < nslots; ++i) {
    const int32_t s = slots[i];
    const int ph = phase.iphase(s);
    if (s <= npart && (ph == 0 || ph >= 10) && !(c.count(s) >= 0 && xyzmh(5, s) <= c.hcache(s)))
      list[n++] = s - 1;
  }
  int32_t* const starts = cg.starts.ptr(1);
  const int32_t ng = tree_walk_groups(list, n, starts);
#pragma omp parallel for schedule(runtime)
  for (int32_t g = 0; g < ng; ++g) {
    int32_t* leafidx;
    uint16_t* lanes;
    group_walk_arrays(leafidx, lanes);
    const int32_t* grp = list + starts[g];
    const int32_t m = starts[g + 1] - starts[g];
    if (m < 2) continue;
    double hw[16];
    for (int32_t l = 0; l < m; ++l) hw[l] = cache_margin * xyzmh(5, grp[l] + 1);
    int32_t ne = 0;
    // (own particles only: the slot count past which imported ones lie is not read)
    if (!treewalk_group_candidates(grp, m, npart, npart, xyzmh, hw, leafidx, lanes, ne)) continue;
    for (int32_t l = 0; l < m; ++l) {
      const int32_t ipart = grp[l] + 1;
      const uint16_t bit = static_cast<uint16_t>(1u << l);
      int32_t cnt = 0;
      for (int32_t k = 0; k < ne; ++k) cnt += (lanes[k] & bit) != 0;
      int64_t off;
#pragma omp atomic capture
      {
        off = c.used;
        c.used += cnt;
      }
      if (off + cnt > ncompactmax) continue;  // walks alone in the pass
      int32_t* dst = c.cand + off;
      for (int32_t k = 0; k < ne; ++k)
        if (lanes[k] & bit) *dst++ = leafidx[k];
      c.offset(ipart) = static_cast<int32_t>(off);
      c.count(ipart) = cnt;
      c.hcache(ipart) = hw[l];
      c.inleaf(ipart) = 1;
    }
  }
}

// The calling thread's neighbour list, reserved once per thread.
int32_t* thread_neighlist() {
  static thread_local int32_t* p = nullptr;
  if (!p) p = farray_detail::zalloc<int32_t>(static_cast<std::size_t>(nneighmax) + 1);
  return p;
}

int32_t lastpasses = 0;

bool debug_all() { return std::string_view(debug.debugmode.c, 3) == "all"; }

double clock_now() {
  double t = 0;
  getused(t);
  return t;
}

// Reserves a compact entry and copies the neighbour list into it.
void store_compact(int32_t ipart, int32_t n, const int32_t* neighlist, int32_t npart) {
  // The entry number and the place of its list are taken apart: entries
  // are read by their own offsets, so they need not be in the lists' order.
  int32_t e;
  int64_t offset;
#pragma omp atomic capture
  e = ++compact.ncompact;
#pragma omp atomic capture
  {
    offset = sphx::icompacttot;
    sphx::icompacttot += n;
  }
  if (offset + n > ncompactmax) fail("ERROR - compact not large enough DI ", {offset, n, ncompactmax});
  compact.compentry(1, e) = n;
  compact.compentry(2, e) = static_cast<int32_t>(offset);
  compact.compentry(3, e) = ipart;
  int32_t* dst = compact.compneigh.ptr(offset + 1);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = neighlist[k];
    dst[k] = j;
    if (j <= npart && !current.iscurrent(j) && !updated.iupdated(j)) sph::add_to_update_list(j);
  }
}

struct PassCounts {
  int64_t nconverged = 0, nswitch = 0, ncutup = 0, ncutdown = 0;
  double passsum = 0;
  int32_t passmax = 0;
};

}  // namespace

int32_t density_passes() { return lastpasses; }

int64_t candidate_bytes_touched() {
  CandidateCache& c = cache();
  c.high = std::max(c.high, std::min(c.used, ncompactmax));
  return c.high * static_cast<int64_t>(sizeof(int32_t));
}

namespace {
// nlisted >= 0: an imported gas or solid particle without gravity whose
// neighbours are already listed.
int32_t density_sums(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                     FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist,
                     bool gravity, int32_t nlisted = -1) {
  const int ph = phase.iphase(ipart);
  const bool ptm = ph >= 1 && ph <= 9;
  if (ptm) gravity = true;
  if (ph == -1) error("treef  ", 1);
  const int32_t p = ipart <= npart ? ipart : ipart + ntot + 2;
  // Only unchanged point masses are listed: their stored tree gravity stands.
  if (ptmass.nptmasstot >= ntotlist && ptmass.nptmasstot == ptmass.nptmasslast &&
      initpt.initialptm != 5) {
    const int32_t slot = ptm ? ptmass.iptpart(ipart) : 0;
    if (slot < 1 || slot > iptdim || ptmass.listpm(slot) != ipart)
      fail("ERROR - listpm(iptcur).NE.ipart");
    for (int c = 0; c < 4; ++c) {
      if (ipart > npart)
        dvxyzu(c + 1, ipart) = gravi.gsink(c + 1, slot);
      else
        dvxyzu(c + 1, ipart) += gravi.gsink(c + 1, slot);
    }
    nlim.nneigh(ipart) = 0;
    if (ptmass.nptmass > 0) gforspt(ipart, npart, ntot, xyzmh, dvxyzu);
    return 0;
  }
  const int32_t oldn = ipart <= npart ? nlim.nneigh(ipart) : 0;
  double g[4] = {0, 0, 0, 0};
  int32_t* const leaflist = thread_leaflist();
  bool leaves = false;  // leaflist holds the neighbours' leaf-array indices
  int32_t n = nlisted >= 0 ? nlisted
              : !gravity && ipart <= npart && density_neighbour_cache
                  ? neighbour_walk(ipart, npart, ntot, xyzmh, neighlist, leaflist, leaves, g)
                  : sph_walk(ipart, npart, ntot, xyzmh, gravity ? typef.iselfgrav : 0, neighlist, g);
  if (ptm) {
    const int32_t slot = ptmass.iptpart(ipart);
    if (slot < 1 || slot > iptdim || ptmass.listpm(slot) != ipart)
      fail("ERROR - listpm(iptcur).NE.ipart");
    for (int c = 0; c < 4; ++c) gravi.gsink(c + 1, slot) = static_cast<float>(g[c]);
    n = 0;
  }
  double s = 0, d = 0;
  if (!ptm) {
    const double xi = xyzmh(1, p), yi = xyzmh(2, p), zi = xyzmh(3, p), h = xyzmh(5, p);
    // The neighbours of the particle's own kind, a run at a time: their
    // masses and squared separations, then their sums in their order.
    double rm[sph::kDensityPairsRun], rr2[sph::kDensityPairsRun];
    int32_t nr = 0;
    auto take = [&](double mj, double r2) {
      rm[nr] = mj;
      rr2[nr] = r2;
      if (++nr == sph::kDensityPairsRun) {
        sph::density_pairs(rm, rr2, nr, h, s, d);
        nr = 0;
      }
    };
    if (leaves) {
      // The same sums, with the neighbours' coordinates and masses read
      // from the layout's copies.
      const WalkLeaf* const lf = walk_layout().lf;
      for (int32_t k = 0; k < n; ++k) {
        const WalkLeaf& l = lf[leaflist[k]];
        if (phase.iphase(l.idx) != ph) continue;
        const double dx = xi - l.x, dy = yi - l.y, dz = zi - l.z;
        take(l.m, (dx * dx + 1.0e-20) + dy * dy + dz * dz);
      }
    } else {
      for (int32_t k = 0; k < n; ++k) {
        const int32_t j = neighlist[k];
        if (phase.iphase(j) != ph) continue;
        const double dx = xi - xyzmh(1, j), dy = yi - xyzmh(2, j), dz = zi - xyzmh(3, j);
        take(xyzmh(4, j), (dx * dx + 1.0e-20) + dy * dy + dz * dz);
      }
    }
    if (nr > 0) sph::density_pairs(rm, rr2, nr, h, s, d);
    const double wn = kerne.wnorm;
    if (ipart > npart) {
      densi.rho(ipart) = static_cast<float>(wn * s);
      dumderivi.dumrho(ipart) = static_cast<float>(wn * d);
      nlim.nneigh(ipart) = n;
    } else {
      const double m = xyzmh(4, p), h3 = h * h * h;
      nlim.nneigh(ipart) = oldn + n;
      densi.rho(ipart) = static_cast<float>(densi.rho(ipart) + wn * (s + m * kerne.wself / h3));
      dumderivi.dumrho(ipart) =
          static_cast<float>(dumderivi.dumrho(ipart) + wn * (d - 3.0 * m * kerne.wself / (h3 * h)));
    }
  } else {
    nlim.nneigh(ipart) = 0;
  }
  if (ipart > npart) {
    for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) = g[c];
  } else if (gravity) {
    for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) += g[c];
  }
  if (gravity && ptmass.nptmass > 0) gforspt(ipart, npart, ntot, xyzmh, dvxyzu);
  (void)ntotlist;
  return n;
}

}  // namespace

int32_t densitygradh(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                     FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist) {
  return density_sums(ipart, npart, ntot, ntotlist, xyzmh, dvxyzu, neighlist, true);
}

int32_t densitygradh_density(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                             FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                             int32_t* neighlist) {
  return density_sums(ipart, npart, ntot, ntotlist, xyzmh, dvxyzu, neighlist, false);
}

int32_t densitygradh_density_listed(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                                    FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist,
                                    int32_t nlisted) {
  if (ipart <= npart || phase.iphase(ipart) < 0 || (phase.iphase(ipart) >= 1 && phase.iphase(ipart) <= 9))
    fail("ERROR - listed density sums of a particle that is not an imported gas or solid one ", {ipart});
  return density_sums(ipart, npart, ntot, ntotlist, xyzmh, dvxyzu, neighlist, false, nlisted);
}

void density_gravity(int32_t ipart, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                     FArray2<double>& dvxyzu) {
  double g[4] = {0, 0, 0, 0};
  if (typef.iselfgrav != 0) {
    // The walk at the final h meets the particles and nodes of the walk of the
    // converging pass; it leaves the neighbour count of the iteration alone.
    const int32_t keep = nlim.nneigh(ipart);
    double ax, ay, az, pot;
    treef(ipart, npart, ntot, xyzmh, btree.treeacc, typef.iselfgrav, ax, ay, az, pot);
    nlim.nneigh(ipart) = keep;
    g[0] += ax;
    g[1] += ay;
    g[2] += az;
    g[3] += pot;
  }
  if (ipart > npart) {
    for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) = g[c];
  } else {
    for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) += g[c];
  }
  if (ptmass.nptmass > 0) gforspt(ipart, npart, ntot, xyzmh, dvxyzu);
}

void density_gravity_group(const int32_t* list, int32_t n, int32_t npart, int32_t ntot,
                           FArray2<double>& xyzmh, FArray2<double>& dvxyzu) {
  double out[4 * 16];
  int32_t keep[16];
  if (!tree_walk_grouped) {
    for (int32_t k = 0; k < n; ++k) density_gravity(list[k] + 1, npart, ntot, xyzmh, dvxyzu);
    return;
  }
  if (n > 16) fail("ERROR - density_gravity_group: group too large ", {n});
  if (typef.iselfgrav != 0) {
    for (int32_t k = 0; k < n; ++k) keep[k] = nlim.nneigh(list[k] + 1);
    treef_group(list, n, npart, ntot, xyzmh, btree.treeacc, typef.iselfgrav, out);
    for (int32_t k = 0; k < n; ++k) nlim.nneigh(list[k] + 1) = keep[k];
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t ipart = list[k] + 1;
    double g[4] = {0, 0, 0, 0};
    if (typef.iselfgrav != 0)
      for (int c = 0; c < 4; ++c) g[c] += out[4 * k + c];
    if (ipart > npart) {
      for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) = g[c];
    } else {
      for (int c = 0; c < 4; ++c) dvxyzu(c + 1, ipart) += g[c];
    }
    if (ptmass.nptmass > 0) gforspt(ipart, npart, ntot, xyzmh, dvxyzu);
  }
}

namespace {

// The pass list: every live listed particle; the own point masses must all
// be on it.  Returns its length.
int32_t pass_list(DensWork& w, int32_t istart, int32_t iend, const FArray1<int32_t>& listcur) {
  int32_t nlocal = 0, nptfound = 0;
  for (int32_t i = istart; i <= iend; ++i) {
    const int32_t s = listcur(i);
    const int ph = phase.iphase(s);
    if (ph >= 0) w.listlocal(++nlocal) = s;
    if (ph >= 1 && ph <= 9) {
      ++nptfound;
      if (nptfound <= iptdim) gravi.iuniqpt(nptfound) = unique.iunique(sort.idumpslot(s));
    }
  }
  if (nptfound != ptmass.nptmass) fail("ERROR - nptmasssend.NE.nptmass ", {nptfound, ptmass.nptmass});
  return nlocal;
}

// The passes visit the particles in the tree's walk order, so that walks
// one after another meet the same part of the tree.  (The per-particle
// results do not depend on the order.)
void walk_order(DensWork& w, int32_t nlocal, const FArray2<double>& xyzmh) {
  const WalkLayout& L = walk_layout();
  if (density_tree_order && L.valid && L.src == xyzmh.data()) {
    const int32_t* pos = L.pos;
    const int32_t ntreepart = parms.ntreepart;
    int32_t* b = w.listlocal.ptr(1);
    bool all_in_tree = true;
    for (int32_t i = 0; i < nlocal; ++i)
      if (b[i] > ntreepart) all_in_tree = false;
    // (Walk positions are unique: any sort gives the same order.)
    auto before = [pos](int32_t a, int32_t c) { return pos[a] < pos[c]; };
    if (all_in_tree && nlocal >= 50000 && omp_get_max_threads() >= 4)
      __gnu_parallel::sort(b, b + nlocal, before);
    else if (all_in_tree)
      std::sort(b, b + nlocal, before);
  }
}

// The start of the iteration on the pass list: h advanced by the velocity
// divergence over the step, the sums cleared.
void first_guess(DensWork& w, int32_t nlocal, double dt, int32_t itime, double rmin, FArray2<double>& xyzmh,
                 FArray2<double>& dvxyzu) {
  bool badtime = false;
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= nlocal; ++i) {
    const int32_t s = w.listlocal(i);
    const int ph = phase.iphase(s);
    w.imode(s) = 0;
    mpiarri.listsend(i) = s - 1;
    if (ph == 0 || ph >= 10) {
      const double h = xyzmh(5, s);
      w.hstart(s) = w.hprev(s) = h;
      const double rhoh = xyzmh(4, s) * std::pow(1.2 / h, 3) + rmin;
      double dtp;
      if (itime == timei.it1(s))
        dtp = 0.5 * dt * timei.isteps(s) / timei.imax;
      else if (itime == timei.it0(s))
        dtp = dt * timei.isteps(s) / timei.imax;
      else {
#pragma omp atomic write
        badtime = true;
        dtp = 0;
      }
      const double dh = h * divve.divv(s) * dtp / (3.0 * rhoh);
      if (std::fabs(dh / h) < 0.5) xyzmh(5, s) = h + dh;
      divve.divv(s) = 0;
      divve.curlv(s) = 0;
      densi.rho(s) = 0;
      dumderivi.dumrho(s) = 0;
      gradhterms.gradhs(2, s) = 0;
    }
    nlim.nneigh(s) = 0;
    if (s <= idim) cache().count(s) = -1;
    for (int c = 1; c <= 4; ++c) dvxyzu(c, s) = 0;
    ener1.poten(s) = 0;
    ener1.dq(s) = 0;
    if (typef.iplanetesimals > 0) {
      planetesimalr4.dragtsnum(s) = 0;
      planetesimalr4.dragtsden(s) = 0;
    }
  }
  if (badtime) fail("ERROR - it1 AND it2 .NE. itime");
}

// One particle of a pass: its sums at the present h, then a Newton-Raphson
// step on h (or bisection), and on convergence its density, grad-h term,
// equation of state and compact neighbour list.
// (Inlined into the pass loop, as the loop's body it is.)
[[gnu::always_inline]] inline void solve_particle(DensWork& w, int32_t ipart, int32_t iteration,
                                                  int32_t npart, int32_t ntot, int32_t ntotlist,
                                                  FArray2<double>& xyzmh, FArray2<double>& vxyzu,
                                                  FArray2<double>& dvxyzu, FArray2<double>* ekcle,
                                                  bool once, double rmin, double hbig, int64_t& nconv,
                                                  int64_t& nsw, int64_t& nup, int64_t& ndown,
                                                  int64_t& psum, int32_t& pmax) {
  int32_t* nl = thread_neighlist();
  const int32_t nn = density_sums(ipart, npart, ntot, ntotlist, xyzmh, dvxyzu, nl, !once);
  const int ph = phase.iphase(ipart);
  if (ph >= 1 && ph <= 9) {
    w.imode(ipart) = 1;
    ++nconv;
    ener1.poten(ipart) = static_cast<float>(dvxyzu(4, ipart));
    int32_t e;
#pragma omp atomic capture
    e = ++compact.ncompact;
    compact.compentry(1, e) = 0;
    compact.compentry(2, e) = 1;
    compact.compentry(3, e) = ipart;
    w.isend(ipart) = 0;
    return;
  }
  if (nn > nneighmax) {
    fio::write_free(logun.iuprint, {"ERROR: nneighlocal exceeds nneighmax",
                                    sort.idumpslot(ipart), nn, nneighmax});
    abort_job(1);
  }
  const double m = xyzmh(4, ipart), h = xyzmh(5, ipart);
  const double rho = densi.rho(ipart), rhop = dumderivi.dumrho(ipart);
  const double f = (1.2 / h) * (1.2 / h) * (1.2 / h) * m - rmin - rho;
  const double dhdrho = 0.0 - h / (3.0 * (rho + rmin));
  const double omega = 1.0 - rhop * dhdrho;
  double hnew;
  bool converged = false, test = true;
  if (w.imode(ipart) == 0) {
    hnew = h - (dhdrho / omega) * f;
    if (hnew > 1.2 * h) {
      hnew = 1.2 * h;
      ++nup;
    } else if (hnew < 0.8 * h) {
      hnew = 0.8 * h;
      ++ndown;
    }
    const int32_t nb = nlim.nneigh(ipart);
    if (hnew <= 0.0 || omega <= 1.0e-20 || iteration == 30 || nb <= 0) {
      fio::write_free(logun.iuprint, {"WARNING: switching to bisection on particle ",
                                      sort.idumpslot(ipart), ipart, "(", ipart, ") hi = ", h,
                                      " hnew = ", hnew});
      if (nb <= 0) fio::write_free(logun.iuprint, {"(particle has no neighbours) ", nb});
      if (omega <= 1.0e-20) fio::write_free(logun.iuprint, {"(omega < tiny) ", omega});
      if (iteration == 30) fio::write_free(logun.iuprint, {"(more than ", 30, " iterations)"});
      w.imode(ipart) = -1;
      w.hlow(ipart) = 0.0f;
      w.hhigh(ipart) = static_cast<float>(2.0 * hbig);
      hnew = 2.0 * w.hstart(ipart);
      ++nsw;
      test = false;
    }
  } else {
    if (f >= 0.0)
      w.hlow(ipart) = static_cast<float>(h);
    else
      w.hhigh(ipart) = static_cast<float>(h);
    hnew = static_cast<float>(w.hlow(ipart) + w.hhigh(ipart)) * 0.5;
    fio::write_free(logun.iuprint, {"bisection (", iteration, "): hnew =", hnew, ipart, h, f,
                                    w.hhigh(ipart), w.hlow(ipart)});
  }
  if (test) {
    const double dl = std::fabs(hnew - h), hs = w.hstart(ipart);
    const bool nr = w.imode(ipart) == 0;
    const bool ta = nr && dl / hs < 1.0e-3 && dl / h < 1.0e-3;
    const bool tb = dl / hs < 1.0e-6 && dl / h < 1.0e-3;
    const bool tc = nr && iteration > 30 && std::fabs(w.hprev(ipart) - hnew) / hs < 1.0e-8;
    if (ta || tb || tc) {
      psum += iteration;
      pmax = std::max(pmax, iteration);
      if (!nr) {
        fio::write_free(logun.iuprint, {"SWITCH BACK TO N-R ", ipart, hnew, h});
        w.imode(ipart) = 0;
      } else {
        if (!ta && tc) {
          const std::vector<fio::FItem> items{"N-R got stuck oscillating ", ipart, hnew, h,
                                              w.hprev(ipart), w.hstart(ipart),
                                              xyzmh(1, ipart), xyzmh(2, ipart), xyzmh(3, ipart)};
          fio::write_free(logun.iuprint, items);
          fio::write_free(6, items);
        }
        converged = true;
      }
    }
  }
  if (converged) {
    w.imode(ipart) = 1;
    ++nconv;
    densi.rho(ipart) = static_cast<float>(rho);
    dumderivi.dumrho(ipart) = static_cast<float>(rho);
    gradhterms.gradhs(1, ipart) = static_cast<float>(1.0 / omega);
    if (!once) ener1.poten(ipart) = static_cast<float>(dvxyzu(4, ipart));
    if (ph == 0) eospg(ipart, vxyzu, densi.rho, eosq.pr, eosq.vsound, ekcle);
    store_compact(ipart, nn, nl, npart);
    w.isend(ipart) = 0;
  } else {
    w.isend(ipart) = (hnew < h && nlim.nneigh(ipart) == 0) ? 0 : -1;
    w.hprev(ipart) = h;
    xyzmh(5, ipart) = hnew;
  }
}

// The next pass list: the particles still iterating, and those of them
// that must be sent again.  Returns the number to send; the
// sums of the rest are cleared for the next pass.
int32_t next_pass(DensWork& w, int32_t& nlocal, int32_t iteration, FArray2<double>& dvxyzu) {
  int32_t nkeep = 0;
  int32_t nlstsend = 0;
  for (int32_t ii = 1; ii <= nlocal; ++ii) {
    const int32_t s = w.listlocal(ii);
    if (w.imode(s) == 1) continue;
    w.listlocal(++nkeep) = s;
    if (w.isend(s) & 1) mpiarri.listsend(++nlstsend) = s - 1;
  }
  nlocal = nkeep;
  if (iteration != maxpasses) {
#pragma omp parallel for schedule(runtime)
    for (int32_t ii = 1; ii <= nlocal; ++ii) {
      const int32_t s = w.listlocal(ii);
      densi.rho(s) = 0;
      dumderivi.dumrho(s) = 0;
      divve.divv(s) = 0;
      for (int c = 1; c <= 4; ++c) dvxyzu(c, s) = 0;
      divve.curlv(s) = 0;
      gradhterms.gradhs(2, s) = 0;
      nlim.nneigh(s) = 0;
      ener1.poten(s) = 0;
    }
  }
  return nlstsend;
}

// Pass limit: every process with unconverged particles reports, then all
// processes meet and end the run together.
[[noreturn]] void iteration_failed(DensWork& w, int32_t nlocal, int32_t votesum, int32_t npart, int32_t ntot,
                                   FArray2<double>& xyzmh) {
  if (nlocal > 0) {
    fio::write_free(logun.iuprint, {"ERROR: density iteration failed for ", nlocal,
                                    " particles ", votesum, mpi.iproc});
    sphx::density_fail_report(w.listlocal(nlocal), npart, ntot, xyzmh);
    fio::write_free(6, {"ERROR: density iteration failed for ", nlocal, " particles ", votesum,
                        mpi.iproc});
  }
  sphx::barrier();
  abort_job(1);
}

// The opening test of the gravity walks compares with the largest h of
// each node.  The tree was built or revised before the iteration moved
// the smoothing lengths; the nodes take the converged ones (the ghosts'
// copied from their particles first), so that the gravity depends on the
// particles' state alone, as after a fresh build from a dump.
void gravity_at_final_h(DensWork& w, int32_t nlocal0, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                        FArray2<double>& dvxyzu) {
  if (typef.iselfgrav != 0) {
    for (int32_t g = npart + 1; g <= ntot; ++g) xyzmh(5, g) = xyzmh(5, ghost.ireal(g));
    tree_refresh_h(xyzmh);
  }
  // The gravity of every own gas and solid particle at its final h: the
  // partial sums of the other processes first, then this process's walk.
  int32_t ng = 0;
  for (int32_t i = 1; i <= nlocal0; ++i) {
    const int32_t s = w.gravsend(i) + 1;
    const int ph = phase.iphase(s);
    if (ph == 0 || ph >= 10) w.gravsend(++ng) = s - 1;
  }
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= ng; ++k)
    for (int c = 1; c <= 4; ++c) dvxyzu(c, w.gravsend(k) + 1) = 0;
  bool owndone = false;
  if (typef.iselfgrav != 0 || ptmass.nptmasstot > 0)
    owndone = sphx::density_gravity_exchange(npart, ntot, xyzmh, dvxyzu, w.gravsend.ptr(1), ng);
  if (!owndone) {
    // The walks of neighbouring particles in the walk order, made together.
    int32_t* const gs = w.gravgroup.ptr(1);
    const int32_t ngroups = tree_walk_groups(w.gravsend.ptr(1), ng, gs);
#pragma omp parallel for schedule(runtime)
    for (int32_t k = 0; k < ngroups; ++k)
      density_gravity_group(w.gravsend.ptr(1) + gs[k], gs[k + 1] - gs[k], npart, ntot, xyzmh, dvxyzu);
  }
#pragma omp parallel for schedule(runtime)
  for (int32_t k = 1; k <= ng; ++k) {
    const int32_t s = w.gravsend(k) + 1;
    ener1.poten(s) = static_cast<float>(dvxyzu(4, s));
  }
}

// Ghost copies of the density, grad-h term and h.
void ghost_copies(int32_t npart, int32_t ntot, FArray2<double>& xyzmh) {
#pragma omp parallel for schedule(runtime)
  for (int32_t g = npart + 1; g <= ntot; ++g) {
    const int32_t r = ghost.ireal(g);
    densi.rho(g) = densi.rho(r);
    dumderivi.dumrho(g) = dumderivi.dumrho(r);
    gradhterms.gradhs(1, g) = gradhterms.gradhs(1, r);
    xyzmh(5, g) = xyzmh(5, r);
  }
}

// The densest gas particle away from the point masses (sink creation).
float densest_gas(int32_t istart, int32_t iend, const FArray1<int32_t>& listcur, const FArray2<double>& xyzmh,
                  double critrad2) {
  float rhonex = 0.0f;
  if (ptmass.iptcreate != 0) {
#pragma omp parallel for schedule(runtime) reduction(max : rhonex)
    for (int32_t i = istart; i <= iend; ++i) {
      const int32_t s = listcur(i);
      if (phase.iphase(s) != 0) continue;
      bool near = false;
      for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
        const int32_t q = ptmass.listpm(k);
        const double dx = xyzmh(1, s) - xyzmh(1, q), dy = xyzmh(2, s) - xyzmh(2, q),
                     dz = xyzmh(3, s) - xyzmh(3, q);
        if (dx * dx + dy * dy + dz * dz < critrad2) near = true;
      }
      if (!near) rhonex = std::max(rhonex, densi.rho(s));
    }
  }
  return rhonex;
}

}  // namespace

void densityiterate_gradh(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                          FArray2<double>& vxyzu, FArray2<double>& dvxyzu, int32_t istart,
                          int32_t iend, FArray1<int32_t>& listcur, int32_t itime,
                          FArray2<double>* ekcle) {
  DensWork& w = work();
  if (debug_all()) fio::write_free(logun.iuprint, {"entry subroutine densityiterate"});
  mpidebug.idebugarg = itime;
  perform.tperf(130) = clock_now();

  const double hbig = std::max({rbnd.rmax, rbnd.xmax, rbnd.ymax, rbnd.zmax, rbnd.rcyl});
  const double critrad2 = ptmass.critrad * ptmass.critrad;
  nextmpt.icandlocal = 0;
  nextmpt.icandtot = 0;
  nextmpt.rhonex = 0.0f;
  compact.ncompact = 0;
  parms.numberupdated = 0;
  rhominval.rhominval = 0.0;
  sphx::icompacttot = 0;
  outneigh.nitercount += iend;

  int32_t nlocal = pass_list(w, istart, iend, listcur);
  int32_t nlstsend = nlocal;
  walk_order(w, nlocal, xyzmh);
  const double rmin = rhominval.rhominval;
  first_guess(w, nlocal, dt, itime, rmin, xyzmh, dvxyzu);

  // Positions stand still during the iteration: the walks read the
  // particles' coordinates from the tree's walk layout.
  walk_layout_leaves(xyzmh.data());

  // The whole pass list, kept for the gravity stage.
  const int32_t nlocal0 = nlocal;
  for (int32_t i = 1; i <= nlocal; ++i) w.gravsend(i) = w.listlocal(i) - 1;

  candidate_bytes_touched();  // the last iteration's share kept
  cache().used = 0;
  sphx::density_begin();
  const int32_t ntotlist = sphx::sum_all(nlocal);

  // Gravity once per particle at its converged h (after agreement), or in
  // every pass for the comparison tests.
  const bool once = density_gravity_once;

  PassCounts tot;
  int32_t iteration = 0;
  bool agreed = false;
  int32_t votesum = 0;
  for (iteration = 1; iteration <= maxpasses; ++iteration) {
    mpidebug.idebugproc = mpi.iproc;
    ptmass.nptmasslocal = ptmass.nptmass;
    // Partial sums of the particles of other processes (none on one process).
    sphx::density_ring(iteration, npart, ntot, xyzmh, vxyzu, dvxyzu, nlstsend, ntotlist, !once,
                       once && iteration == 1 && ptmass.nptmasstot > 0);

    // The candidate walks of the pass, in groups.
    if (once && density_neighbour_cache && tree_walk_grouped)
      cache_candidates_grouped(w.listlocal.ptr(1), nlocal, npart, xyzmh);

    // The per-particle solve.
    PassCounts pc;
    int64_t nconv = 0, nsw = 0, nup = 0, ndown = 0, psum = 0;
    int32_t pmax = 0;
#pragma omp parallel for schedule(runtime) reduction(+ : nconv, nsw, nup, ndown, psum) \
    reduction(max : pmax)
    for (int32_t ii = 1; ii <= nlocal; ++ii)
      solve_particle(w, w.listlocal(ii), iteration, npart, ntot, ntotlist, xyzmh, vxyzu, dvxyzu, ekcle, once,
                     rmin, hbig, nconv, nsw, nup, ndown, psum, pmax);
    tot.nconverged += nconv;
    tot.nswitch += nsw;
    tot.ncutup += nup;
    tot.ncutdown += ndown;
    outneigh.nitertot += psum;
    outneigh.nitermax = std::max(outneigh.nitermax, pmax);
    (void)pc;

    // The vote: every process must have converged all of its particles.
    votesum = sphx::sum_all(nconv == nlocal ? 1 : 0);
    if (votesum == sphx::nprocs()) {
      agreed = true;
      break;
    }
    nlstsend = next_pass(w, nlocal, iteration, dvxyzu);
    sphx::density_prune(nlstsend);
  }
  lastpasses = std::min(iteration, maxpasses);

  if (!agreed) {
    iteration_failed(w, nlocal, votesum, npart, ntot, xyzmh);
  }

  if (once) gravity_at_final_h(w, nlocal0, npart, ntot, xyzmh, dvxyzu);

  perform.tperf(131) = clock_now();
  perform.tperf(129) += perform.tperf(131) - perform.tperf(130);
  compact.ncompactlocal = compact.ncompact;
  ptmass.nptmasslast = ptmass.nptmasstot;
  perform.tperf(133) = clock_now();
  mpilog.lexchangeany = 0;
  for (int32_t p = 0; p < sphx::nprocs(); ++p)
    if (mpilog.lexchange(p)) mpilog.lexchangeany = 1;

  // Import of the neighbour particles of other processes (none on one).
  sphx::density_import(npart, ntot, xyzmh, vxyzu, listcur, iend, itime);

  ghost_copies(npart, ntot, xyzmh);

  const float rhonex =
      ptmass.iptcreate != 0 ? densest_gas(istart, iend, listcur, xyzmh, critrad2) : 0.0f;
  nextmpt.rhonex = rhonex;
  sphx::sink_candidate(istart, iend, listcur, npart, ntot, xyzmh, itime);

  if (tot.ncutup > 0)
    fio::write_free(logun.iuprint, {"WARNING: restricted h jump (up) ", tot.ncutup, " times"});
  if (tot.ncutdown > 0)
    fio::write_free(logun.iuprint, {"WARNING: restricted h jump (down) ", tot.ncutdown, " times"});
  if (tot.nswitch > 0)
    fio::write_free(logun.iuprint, {"WARNING: used bisection on ", tot.nswitch, " particles"});
  perform.tperf(134) = clock_now();
  perform.tperf(132) += perform.tperf(134) - perform.tperf(133);
  walk_layout_leaves_done();
  if (debug_all()) fio::write_free(logun.iuprint, {"exit subroutine densityiterate"});
}
