// The tree walk of one particle, and the other neighbour searches.
//
// A walk starts at the particle's own leaf and climbs to the root; at every
// ancestor it walks the subtree of the sibling, opening the nodes that
// overlap the particle's kernel or fail the opening angle.  So a particle
// never meets itself, and one pass yields its neighbours, its direct-gravity
// particles, its accepted nodes and a point mass's near list.
#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/current.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/nearmpt.h"
#include "commons/neighbor_P.h"
#include "commons/nlim.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/treecom_P.h"
#include "base/error.h"
#include "tree/directpull.h"
#include "tree/essential.h"
#include "tree/gravlaw.h"
#include "tree/tree.h"
#include "tree/treestop.h"
#include "tree/treewalk.h"
#include "tree/walklayout.h"

namespace {

inline bool is_ptmass(int8_t ph) { return ph >= 1 && ph <= 9; }
inline bool is_gas_or_solid(int8_t ph) { return ph == 0 || ph >= 10; }

inline const double* entry(const double* p, int32_t e) { return p + 5 * static_cast<int64_t>(e - 1); }

// A walk's two sums (the distant particles and the accepted nodes: x, y, z,
// potential) stored from its registers.
inline void put_sums(double* a, double* n, double ax, double ay, double az, double ap, double nx, double ny,
                     double nz, double np) {
  a[0] = ax;
  a[1] = ay;
  a[2] = az;
  a[3] = ap;
  n[0] = nx;
  n[1] = ny;
  n[2] = nz;
  n[3] = np;
}

}  // namespace

namespace {

// ---------------------------------------------------------------- grouped gravity walks
//
// The summing gravity walks of a few own gas or solid particles that lie in
// one small subtree (a group), made together.  Each particle's walk climbs
// from its leaf to the root and walks the sibling's subtree at every
// ancestor; below the group's common ancestor A those subtrees differ and
// each particle walks them alone (first, as its own walk does); from A up
// the particles walk the same subtrees in the same order, so the group walks
// each of them once.  Every entry is tested for every particle with the
// walk's own arithmetic; a node is opened while any particle opens it, and
// the particles that accept it take its sum at that moment and sit out its
// subtree.  So every particle meets exactly the entries of its own walk, in
// its order, and adds the same terms to the same sums in the same order.
// Lanes four at a time in AVX2 registers where the processor has them, two
// at a time in SSE2 registers otherwise; every operation is lane by lane, as
// the one-lane walk does it, so both give the same bits.

constexpr int kGroupLanes = kTreeWalkGroupMax;
static_assert(kGroupLanes % 4 == 0 && kGroupLanes <= 16, "the lanes' masks hold 16 lanes in registers of 4");
// Nested opened nodes that some lanes accepted: at most one per tree level.
constexpr int kGroupWaitMax = 256;

struct GroupWalk {
  const WalkEntry* w;
  const WalkNodeGrav* g;
  const int8_t* iph;     // 1-based
  const int32_t* iscur;  // 1-based
  const double* p;       // position array
  int32_t ntreepart;
  int n;           // the group's particles
  uint32_t lanes;  // the group's lanes
  double wsup, theta2;
  // Lane by lane; the lanes past n (up to a whole register) copy the last.
  alignas(32) double x[kGroupLanes], y[kGroupLanes], z[kGroupLanes], hi[kGroupLanes], r2cur[kGroupLanes];
  // Sums of the distant particles (a) and of the accepted nodes (n): x, y,
  // z, potential.
  alignas(32) double sa[4][kGroupLanes], sn[4][kGroupLanes];
  int8_t phi[kGroupLanes];
  // The candidate walks: every neighbour met, as its leaf-array index with
  // the lanes it is a neighbour of, in walk order.
  const int32_t* lbeg = nullptr;
  int32_t* outleaf = nullptr;
  uint16_t* outlanes = nullptr;
  int32_t nout = 0;

  // The walk, the particles' tables and the lanes of a group of n particles.
  void start(const WalkEntry* w_, const WalkNodeGrav* g_, const int8_t* iph_, const int32_t* iscur_,
             const double* p_, int32_t ntreepart_, int n_, double wsup_, double theta2_) {
    w = w_;
    g = g_;
    iph = iph_;
    iscur = iscur_;
    p = p_;
    ntreepart = ntreepart_;
    n = n_;
    lanes = (1u << n) - 1u;
    wsup = wsup_;
    theta2 = theta2_;
  }
  // The lanes to set: the group's, and copies of its last up to a whole
  // register of the widest lanes.
  int padded() const { return (n + 3) & ~3; }
  // One lane's particle: its position, smoothing length, kernel reach and
  // phase, with its sums so far.
  void set_lane(int ln, double x_, double y_, double z_, double h, double r2, int8_t ph, const double* sa_,
                const double* sn_) {
    x[ln] = x_;
    y[ln] = y_;
    z[ln] = z_;
    hi[ln] = h;
    r2cur[ln] = r2;
    phi[ln] = ph;
    for (int c = 0; c < 4; ++c) {
      sa[c][ln] = sa_ ? sa_[c] : 0.0;
      sn[c][ln] = sn_ ? sn_[c] : 0.0;
    }
  }
};

// Two lanes in SSE2 registers.
namespace lanes_sse2 {
struct Lanes {
  typedef double V __attribute__((vector_size(16), __may_alias__));
  typedef long long M __attribute__((vector_size(16)));
  static constexpr int kWidth = 2;
  static V set1(double a) { return V{a, a}; }
  static V load(const double* a) { return *reinterpret_cast<const V*>(a); }
  static V vmax(V a, V b) { return reinterpret_cast<V>(_mm_max_pd(a, b)); }
  static V vsqrt(V a) { return reinterpret_cast<V>(_mm_sqrt_pd(a)); }
  static uint32_t bits(M c) { return static_cast<uint32_t>(_mm_movemask_pd(reinterpret_cast<__m128d>(c))); }
  // The lanes of v whose bits are set in sel, the others zero.
  static V select(V v, uint32_t sel) {
    const M m = {(sel & 1) ? -1LL : 0LL, (sel & 2) ? -1LL : 0LL};
    return reinterpret_cast<V>(reinterpret_cast<M>(v) & m);
  }
};
#include "tree/grouprange.h"
}  // namespace lanes_sse2

// Four lanes in AVX2 registers, compiled for that instruction set alone and
// called only where the processor has it.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace lanes_avx2 {
struct Lanes {
  typedef double V __attribute__((vector_size(32), __may_alias__));
  typedef long long M __attribute__((vector_size(32)));
  static constexpr int kWidth = 4;
  static V set1(double a) { return V{a, a, a, a}; }
  static V load(const double* a) { return *reinterpret_cast<const V*>(a); }
  static V vmax(V a, V b) { return reinterpret_cast<V>(_mm256_max_pd(a, b)); }
  static V vsqrt(V a) { return reinterpret_cast<V>(_mm256_sqrt_pd(a)); }
  static uint32_t bits(M c) { return static_cast<uint32_t>(_mm256_movemask_pd(reinterpret_cast<__m256d>(c))); }
  static V select(V v, uint32_t sel) {
    const M m = {(sel & 1) ? -1LL : 0LL, (sel & 2) ? -1LL : 0LL, (sel & 4) ? -1LL : 0LL, (sel & 8) ? -1LL : 0LL};
    return reinterpret_cast<V>(reinterpret_cast<M>(v) & m);
  }
};
#include "tree/grouprange.h"
}  // namespace lanes_avx2
#pragma GCC pop_options

bool group_lanes_wide() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 && tree_walk_wide_lanes;
}

template <bool Gravity>
void group_range(GroupWalk& f, int32_t q, const int32_t end) {
  if (group_lanes_wide())
    lanes_avx2::group_range<Gravity>(f, q, end);
  else
    lanes_sse2::group_range<Gravity>(f, q, end);
}

// The common ancestor a of a group list[0..n) (slot - 1): for own
// particles, the lowest node whose entries hold them all; for imported ones
// (slots after npart, which walk the whole tree below it), the root.  False
// when the group mixes own and imported particles, or holds an own one
// outside the tree or one that is not gas or solid.
bool group_ancestor(const WalkLayout& L, const int32_t* list, int32_t n, int32_t npart, const int8_t* iph,
                    bool& imported, int32_t& a) {
  const int32_t root = parms.itreeroot, ntreepart = parms.ntreepart;
  imported = n > 0 && list[0] + 1 > npart;
  int32_t lo = 0, hi = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = list[i] + 1;
    if ((s > npart) != imported || (!imported && s > ntreepart) || !is_gas_or_solid(iph[s])) return false;
    if (imported) continue;
    const int32_t q = L.pos[s];
    lo = i == 0 ? q : std::min(lo, q);
    hi = i == 0 ? q : std::max(hi, q);
  }
  const int32_t* const link = datums.nodelink.data();
  a = imported ? root : list[0] + 1;
  while (a != root && !(L.pos[a] <= lo && hi < L.w[L.pos[a]].skip)) a = link[3 * (a - 1) + 2];
  return true;
}

// The group's walk from its common ancestor a up, together: the subtrees of
// the siblings on the way to the root, or the whole tree below the root for
// imported particles.
template <bool Gravity>
void group_walk_up(GroupWalk& gw, const WalkLayout& L, int32_t a, bool imported) {
  if (imported) {
    group_range<Gravity>(gw, 1, L.w[0].skip);
    return;
  }
  const int32_t* const link = datums.nodelink.data();
  for (int32_t c = a;;) {
    const int32_t sib = link[3 * (c - 1)];
    if (sib == 0) break;
    const int32_t q = L.pos[sib];
    group_range<Gravity>(gw, q, L.w[q].skip);
    c = link[3 * (c - 1) + 2];
  }
}

}  // namespace

namespace {

// The common walks through the layout while it holds the leaves, of a gas or
// solid particle (not a point mass, so no near list), in a tree too
// shallow to reach the stack limit: the gravity walk that sums as it goes
// (Summing), the candidate-neighbour walk without gravity (!Angle), and the
// listing walk with gravity.  The same tests and sums as the general walk,
// in the same order, with the options fixed at compile time.
struct FastWalk {
  const WalkEntry* w;
  const WalkNodeGrav* g;
  const int32_t* lbeg;    // leaf-array index of a leaf's walk position
  int32_t* leafout;       // 1-based: leaf-array index of each neighbour
  const int8_t* iph;      // 1-based
  const int32_t* iscur;   // 1-based
  const double* p;        // position array
  int32_t* neigh;         // 1-based
  int32_t* listgn;        // 1-based
  int32_t* listga;        // 1-based
  int32_t ntreepart;
  int8_t phi;
  double x, y, z, hi, wsup, r2cur, theta2;
  int32_t nneigh = 0, nlistgn = 0, nlistga = 0;
  double sa[4] = {0, 0, 0, 0};  // distant particles: x, y, z, potential
  double sn[4] = {0, 0, 0, 0};  // accepted nodes
};

// Accepted nodes of a summing walk, gathered so that their sums are computed
// two at a time and added in walk order.
constexpr int kNodeBatch = 16;
struct NodeBatch {
  alignas(16) double dx[kNodeBatch], dy[kNodeBatch], dz[kNodeBatch], r2[kNodeBatch];
  int32_t q[kNodeBatch];
  int n = 0;
};

// Adds the node sums of the batch in its order and empties it.
__attribute__((noinline)) void flush_nodes(NodeBatch& b, const WalkNodeGrav* g, double& snx, double& sny,
                                           double& snz, double& snp) {
  if (b.n & 1) {  // an odd batch: a copy of its last node fills the pair
    const int l = b.n;
    b.dx[l] = b.dx[l - 1];
    b.dy[l] = b.dy[l - 1];
    b.dz[l] = b.dz[l - 1];
    b.r2[l] = b.r2[l - 1];
    b.q[l] = b.q[l - 1];
  }
  using L2 = lanes_sse2::Lanes;
  for (int i = 0; i < b.n; i += 2) {
    const WalkNodeGrav& g0 = g[b.q[i]];
    const WalkNodeGrav& g1 = g[b.q[i + 1]];
    L2::V S[6];
    for (int c = 0; c < 6; ++c) S[c] = L2::V{g0.s[c], g1.s[c]};
    L2::V t[4];
    lanes_sse2::node_law(L2::V{g0.m, g1.m}, S, L2::load(b.dx + i), L2::load(b.dy + i), L2::load(b.dz + i),
                         L2::load(b.r2 + i), t);
    snx += t[0][0];
    sny += t[1][0];
    snz += t[2][0];
    snp += t[3][0];
    if (i + 1 < b.n) {
      snx += t[0][1];
      sny += t[1][1];
      snz += t[2][1];
      snp += t[3][1];
    }
  }
  b.n = 0;
}

template <bool Angle, bool Summing, bool Leafout>
void fast_range(FastWalk& f, int32_t q, const int32_t end) {
  const WalkEntry* const w = f.w;
  const int32_t ntreepart = f.ntreepart;
  const double x = f.x, y = f.y, z = f.z, hi = f.hi, wsup = f.wsup, r2cur = f.r2cur,
               theta2 = f.theta2;
  int32_t nneigh = f.nneigh, nlistgn = f.nlistgn, nlistga = f.nlistga;
  double sax = f.sa[0], say = f.sa[1], saz = f.sa[2], sap = f.sa[3];
  double snx = f.sn[0], sny = f.sn[1], snz = f.sn[2], snp = f.sn[3];
  NodeBatch nb;
  while (q < end) {
    const WalkEntry& e = w[q];
    const int32_t k = e.idx;
    const double dx = e.x - x, dy = e.y - y, dz = e.z - z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (k > ntreepart) {
      __builtin_prefetch(&w[e.skip]);  // where an accepted node continues
      const double rk = e.r, hk = e.h;
      const double rker = wsup * (hi > hk ? hi : hk) + rk;
      bool open = rker * rker > d2;
      if constexpr (Angle) open |= rk * rk > theta2 * d2;
      if (open) {
        ++q;
        continue;
      }
      if (++nlistgn > idim) tree_stop(logun.iuprint, {"ERROR - nlistgn.GT.idim"});
      if constexpr (Summing) {
        const int l = nb.n;
        nb.dx[l] = dx;
        nb.dy[l] = dy;
        nb.dz[l] = dz;
        nb.r2[l] = d2 + 1e-20;
        nb.q[l] = q;
        if (++nb.n == kNodeBatch) flush_nodes(nb, f.g, snx, sny, snz, snp);
      } else
        f.listgn[nlistgn] = k;
      q = e.skip;
      continue;
    }
    const int32_t ql = q++;
    const int8_t phj = f.iph[k];
    const bool jgas = is_gas_or_solid(phj);
    double rad2;
    if (f.iscur[k]) {
      rad2 = r2cur;
    } else {
      const double hj = entry(f.p, k)[4];
      const double rr = wsup * (hi > hj ? hi : hj);
      rad2 = rr * rr;
    }
    if (d2 < rad2 && jgas) {
      if (++nneigh > idim) tree_stop(logun.iuprint, {"nneigh exceeds ", idim});
      f.neigh[nneigh] = k;
      if constexpr (Leafout) f.leafout[nneigh] = f.lbeg[ql];
      continue;
    }
    if (++nlistga > idim) tree_stop(logun.iuprint, {"ERROR - nlistga.GT.idim"});
    if constexpr (Summing) {
      const double mk = e.h;
      const double r2 = d2 + 1e-20;
      const double r = std::sqrt(r2);
      const PairGrav gr = is_ptmass(phj) ? treegrav::direct_pull(false, f.phi, 0.0, k, phj, mk,
                                                                 phj == 5 ? entry(f.p, k)[4] : 0.0, r2, r)
                                         : grav_newton(mk, r2, r);
      sap += gr.P;
      sax += gr.F * dx;
      say += gr.F * dy;
      saz += gr.F * dz;
    } else {
      f.listga[nlistga] = k;
    }
  }
  if constexpr (Summing)
    if (nb.n > 0) flush_nodes(nb, f.g, snx, sny, snz, snp);
  f.nneigh = nneigh;
  f.nlistgn = nlistgn;
  f.nlistga = nlistga;
  put_sums(f.sa, f.sn, sax, say, saz, sap, snx, sny, snz, snp);
}

}  // namespace

namespace {

// The group's sums of its n lanes as treef adds a particle's two sums
// (the distant particles, then the accepted nodes): ax, ay, az and the
// negative potential at out[4 i].
void group_sums_out(const GroupWalk& gw, int n, double* out) {
  for (int ln = 0; ln < n; ++ln) {
    double ax = 0.0, ay = 0.0, az = 0.0, pot = 0.0;
    pot += gw.sa[3][ln];
    ax += gw.sa[0][ln];
    ay += gw.sa[1][ln];
    az += gw.sa[2][ln];
    pot += gw.sn[3][ln];
    ax += gw.sn[0][ln];
    ay += gw.sn[1][ln];
    az += gw.sn[2][ln];
    double* o = out + 4 * ln;
    o[0] = ax;
    o[1] = ay;
    o[2] = az;
    o[3] = -pot;
  }
}

}  // namespace


namespace {

// One particle's walk: the particle, the tree it walks, and what it gathers
// (neighbours, the two gravity lists or their sums, a point mass's near list).
struct TreeWalk {
  int32_t ipart = 0, npart = 0, root = 0;
  const int8_t* iph = nullptr;  // 1-based
  int8_t phi = 0;
  bool isink = false, igas = false;
  int32_t s = 0;  // point-mass slot of ipart

  const double* p = nullptr;       // position array
  const int32_t* link = nullptr;   // (c, n) at [3*(n-1)+c-1]
  const float* nd = nullptr;
  const int32_t* iscur = nullptr;  // 1-based
  int32_t ntreepart = 0;
  int32_t* listgn = nullptr;       // 1-based
  int32_t* listga = nullptr;       // 1-based
  int32_t* neigh = nullptr;        // 1-based
  int32_t* near = nullptr;         // 1-based

  double x = 0, y = 0, z = 0, hi = 0, hi2 = 0, wsup = 0, r2cur = 0, theta2 = 0, rsurf = 0;
  bool angle = false, planet = false;

  int32_t nneigh = 0, nlistgn = 0, nlistga = 0, nnear = 0;
  // The sums of a summing walk: distant particles (a) and nodes (n).
  double sax = 0.0, say = 0.0, saz = 0.0, sap = 0.0;
  double snx = 0.0, sny = 0.0, snz = 0.0, snp = 0.0;
  bool summing = false;

  // Empties the particle's neighbour count and lists before the walk.
  inline void clear_results(int32_t ip, int32_t np) {
    treelists_t& tl = treelists;
    tl.summed = false;
    treewalk_leafout_done = false;
    ipart = ip;
    npart = np;
    iph = phase.iphase.data() - 1;
    phi = iph[ipart];
    if (phi == -1) error("treef  ", 1);
    tl.nlistgn = 0;
    tl.nlistga = 0;
    nlim.nneigh(ipart) = 0;
    root = parms.itreeroot;
  }

  // A point mass's slot, whose near list is that of this walk, also when the
  // walk finds nothing.
  inline void find_ptmass_slot() {
    isink = is_ptmass(phi);
    igas = is_gas_or_solid(phi);
    if (isink) {
      const int32_t N = ipart <= npart ? ptmass.nptmass : ptmass.nptmasslocal;
      for (int32_t t = 1; t <= N && t <= iptdim; ++t)
        if (ptmass.listpm(t) == ipart) {
          s = t;
          break;
        }
      if (s > 0) nearmpt.iptneigh(s) = 0;
    }
  }

  // The tree's arrays, the output lists, and the particle's position, kernel
  // radius and opening criteria.
  inline void set_up(int32_t ntot, const FArray2<double>& positions, double treeacc, int32_t igrav) {
    treelists_t& tl = treelists;
    p = positions.data();
    link = datums.nodelink.data();
    nd = datums.nodedata.data();
    iscur = current.iscurrent.data() - 1;
    ntreepart = parms.ntreepart;
    listgn = tl.listgn.data() - 1;
    listga = tl.listga.data() - 1;
    neigh = neighi.neighlist.data() - 1;
    near = s > 0 ? nearmpt.listnearpt.ptr(1, s) - 1 : nullptr;

    const double* ri = entry(p, ipart <= npart ? ipart : ipart + ntot + 2);
    x = ri[0];
    y = ri[1];
    z = ri[2];
    hi = treewalk_h > 0.0 ? treewalk_h : ri[4];
    hi2 = hi * hi;
    wsup = kerne.wsupport;
    r2cur = (wsup * hi) * (wsup * hi);  // neighbour radius^2 for a current j
    theta2 = treeacc * treeacc;
    angle = igrav != 0 || isink;
    planet = phi == 5;
    rsurf = planet && s > 0 ? 2.0 * planet2.rplanet(s) * hi : 0.0;
  }

  // Whether a node at squared distance d2, with radius rk and largest h hk,
  // is opened: kernel overlap, opening angle, planet surface.
  inline bool opens(double d2, double rk, double hk) const {
    const double rker = wsup * (hi > hk ? hi : hk) + rk;
    if (rker * rker > d2) return true;
    if (angle && rk * rk > theta2 * d2) return true;
    return planet && (rsurf + rk) * (rsurf + rk) >= d2;
  }

  // An accepted node, listed.
  inline void accept(int32_t k) {
    if (++nlistgn > idim) tree_stop(logun.iuprint, {"ERROR - nlistgn.GT.idim"});
    listgn[nlistgn] = k;
  }

  // A particle reached by the walk: neighbour, or direct gravity; and the
  // near list of a point mass.
  [[gnu::always_inline]] inline void leaf(int32_t k, double xk, double yk, double zk, double mk) {
    const double dx = xk - x, dy = yk - y, dz = zk - z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    const int8_t phj = iph[k];
    const bool jgas = is_gas_or_solid(phj);
    double rad2;
    if (iscur[k]) {
      rad2 = r2cur;
    } else {
      const double hj = entry(p, k)[4];
      const double rr = wsup * (hi > hj ? hi : hj);
      rad2 = rr * rr;
    }
    if (d2 < rad2 && jgas && igas) {
      if (++nneigh > idim) tree_stop(logun.iuprint, {"nneigh exceeds ", idim});
      neigh[nneigh] = k;
    } else {
      if (++nlistga > idim) tree_stop(logun.iuprint, {"ERROR - nlistga.GT.idim"});
      if (summing) {
        const double r2 = d2 + 1e-20;
        const double r = std::sqrt(r2);
        const PairGrav g = treegrav::direct_pull(false, phi, 0.0, k, phj, mk,
                                                 phj == 5 ? entry(p, k)[4] : 0.0, r2, r);
        sap += g.P;
        sax += g.F * dx;
        say += g.F * dy;
        saz += g.F * dz;
      } else {
        listga[nlistga] = k;
      }
    }
    if (near && jgas && d2 < hi2) {
      if (++nnear > nptneighmax) tree_stop(logun.iuprint, {"ERROR - iptneigh "});
      near[nnear] = k;
    }
  }

  // Climbs from the particle's leaf to the root, giving the sibling at every
  // ancestor.
  template <class F>
  [[gnu::always_inline]] inline void for_each_sibling(int32_t c, F&& f) const {
    for (;;) {
      const int32_t sib = link[3 * (c - 1)];
      if (sib == 0) break;
      f(sib);
      c = link[3 * (c - 1) + 2];
    }
  }

  // Whether one of the common walks (FastWalk) can take this particle.
  inline bool fast_walk_fits(const WalkLayout& L, bool checkstack) const {
    return L.leaves && igas && !isink && !checkstack && (ipart <= npart || root > ntreepart);
  }

  // The walk with the options fixed at compile time.
  inline void walk_fast(const WalkLayout& L) {
    const WalkEntry* const w = L.w;
    const bool leafout = !angle && treewalk_h > 0.0 && treewalk_leafout != nullptr;
    FastWalk f{w, L.g, L.lbeg, treewalk_leafout, iph, iscur, p, neigh, listgn, listga, ntreepart, phi,
               x, y, z, hi, wsup, r2cur, theta2};
    const bool sums = summing;
    auto run = [&](int32_t q, int32_t end) {
      if (leafout)
        fast_range<false, false, true>(f, q, end);
      else if (!angle)
        fast_range<false, false, false>(f, q, end);
      else if (sums)
        fast_range<true, true, false>(f, q, end);
      else
        fast_range<true, false, false>(f, q, end);
    };
    treewalk_leafout_done = leafout;
    if (ipart <= npart) {
      for_each_sibling(ipart, [&](int32_t sib) {
        const int32_t q = L.pos[sib];
        run(q, w[q].skip);
      });
    } else {
      run(1, w[0].skip);  // an imported particle walks below the root
    }
    nneigh = f.nneigh;
    nlistgn = f.nlistgn;
    nlistga = f.nlistga;
    sax = f.sa[0];
    say = f.sa[1];
    saz = f.sa[2];
    sap = f.sa[3];
    snx = f.sn[0];
    sny = f.sn[1];
    snz = f.sn[2];
    snp = f.sn[3];
  }

  // Walks the laid-out entries q..end-1 (one subtree, whose first entry has
  // pending depth base): an accepted node skips its stretch.
  inline void walk_entries(const WalkLayout& L, bool checkstack, int32_t q, const int32_t end, const int32_t base) {
    const WalkEntry* const w = L.w;
    const WalkNodeGrav* const wg = L.g;
    const bool leaves = L.leaves;
    while (q < end) {
      const WalkEntry& e = w[q];
      const int32_t k = e.idx;
      // Unless the layout holds the particles' coordinates, particles a
      // few entries ahead are read from the position array: fetch them
      // early (the layout has spare entries at its end).
      if (!leaves) {
        const int32_t ka = w[q + 3].idx;
        if (ka > 0 && ka <= ntreepart) __builtin_prefetch(entry(p, ka));
      }
      if (k > ntreepart) {
        __builtin_prefetch(&w[e.skip]);  // where an accepted node continues
        if (checkstack && e.pend - base > nstackwalk - 2)
          tree_stop(logun.iuprint, {"ERROR: stack too small in treef!", e.pend - base + 2, nstackwalk});
        const double dx = e.x - x, dy = e.y - y, dz = e.z - z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (opens(d2, e.r, e.h)) {
          ++q;
        } else {
          if (summing) {
            if (++nlistgn > idim) tree_stop(logun.iuprint, {"ERROR - nlistgn.GT.idim"});
            snp += grav_node(wg[q].m, wg[q].s, dx, dy, dz, d2 + 1e-20, snx, sny, snz);
          } else {
            accept(k);
          }
          q = e.skip;
        }
      } else {
        if (leaves) {
          leaf(k, e.x, e.y, e.z, e.h);
        } else {
          const double* rk = entry(p, k);
          leaf(k, rk[0], rk[1], rk[2], 0.0);
        }
        ++q;
      }
    }
  }

  // The general walk through the layout: the siblings' stretches, or what an
  // imported particle meets.
  inline void walk_laid_out_general(const WalkLayout& L, bool checkstack) {
    const WalkEntry* const w = L.w;
    if (ipart <= npart) {
      for_each_sibling(ipart, [&](int32_t sib) {
        const int32_t q = L.pos[sib];
        walk_entries(L, checkstack, q, w[q].skip, w[q].pend);
      });
    } else if (root <= ntreepart) {
      const double* rk = entry(p, root);
      summing = false;  // (a one-particle tree has no layout entry to sum from)
      leaf(root, rk[0], rk[1], rk[2], 0.0);  // a one-particle tree: the imported particle meets it
    } else {
      walk_entries(L, checkstack, 1, w[0].skip, 0);  // an imported particle walks below the root
    }
  }

  // Walk order through the laid-out tree: a subtree is one stretch of
  // entries, an accepted node skips its stretch.
  inline void walk_laid_out(const WalkLayout& L, bool sum, int32_t igrav) {
    summing = sum && L.leaves && igrav != 0 && igas && !isink;
    // The stack limit can only be reached in a tree that deep.
    const bool checkstack = L.maxpend > nstackwalk - 2;
    if (fast_walk_fits(L, checkstack))
      walk_fast(L);
    else
      walk_laid_out_general(L, checkstack);
  }

  // Walks what is on the stack, opening nodes onto it.
  inline void walk_stacked(int32_t* const stack, int32_t& nstack) {
    while (nstack > 0) {
      const int32_t k = stack[nstack--];
      if (k > ntreepart) {
        if (nstack > nstackwalk - 2)
          tree_stop(logun.iuprint, {"ERROR: stack too small in treef!", nstack + 2, nstackwalk});
        const double* rk = entry(p, k);
        const double dx = rk[0] - x, dy = rk[1] - y, dz = rk[2] - z;
        if (opens(dx * dx + dy * dy + dz * dz, nd[7 * static_cast<int64_t>(k - 1)], rk[4])) {
          const int32_t d = link[3 * (k - 1) + 1];
          stack[++nstack] = d;
          stack[++nstack] = link[3 * (d - 1)];
        } else {
          accept(k);
        }
      } else {
        const double* rk = entry(p, k);
        leaf(k, rk[0], rk[1], rk[2], 0.0);
      }
    }
  }

  // The walk through the linked tree with a stack, without the layout.
  inline void walk_linked() {
    int32_t* const stack = treelists.nstack.data() - 1;
    int32_t nstack = 0;
    int32_t c;
    if (ipart <= npart) {
      c = ipart;
    } else if (root <= ntreepart) {
      c = root;  // a one-particle tree: the imported particle meets that particle
      stack[++nstack] = root;
    } else {
      c = link[3 * (root - 1) + 1];
      stack[++nstack] = c;
    }
    if (c == root) walk_stacked(stack, nstack);
    for_each_sibling(c, [&](int32_t sib) {
      stack[++nstack] = sib;
      walk_stacked(stack, nstack);
    });
  }

  // Stores the counts, the sums of a summing walk, and the near list's length.
  inline void store_results() const {
    treelists_t& tl = treelists;
    nlim.nneigh(ipart) = nneigh;
    tl.nlistgn = nlistgn;
    tl.nlistga = nlistga;
    if (summing) {
      tl.summed = true;
      put_sums(tl.ga, tl.gn, sax, say, saz, sap, snx, sny, snz, snp);
    }
    if (s > 0) nearmpt.iptneigh(s) = nnear;
  }
};

// The walk of treewalk.  With sum (treef's walks of a gas or solid particle
// with gravity, through the layout while it holds the leaves), the gravity of
// the distant particles and of the accepted nodes is summed during the walk,
// in walk order, with the same pair laws and in the same order as the sums
// over the two lists, instead of listing them.
void walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
          int32_t igrav, bool sum) {
  TreeWalk t;
  t.clear_results(ipart, npart);
  t.find_ptmass_slot();
  if (t.root == 0) return;  // empty tree
  t.set_up(ntot, positions, treeacc, igrav);
  WalkLayout& L = walk_layout();
  if (L.valid && L.src == t.p && tree_walk_use_layout)
    t.walk_laid_out(L, sum, igrav);
  else
    t.walk_linked();
  t.store_results();
}

}  // namespace

void treewalk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
              int32_t igrav) {
  walk(ipart, npart, ntot, positions, treeacc, igrav, false);
}

void treef(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
           int32_t igrav, double& ax, double& ay, double& az, double& pot) {
  ax = ay = az = pot = 0.0;
  walk(ipart, npart, ntot, positions, treeacc, igrav, tree_walk_sum_gravity);
  if (igrav != 0 || is_ptmass(phase.iphase(ipart))) {
    treelists_t& tl = treelists;
    if (tl.summed) {
      // As the two list sums add theirs: particles, then nodes.
      pot += tl.ga[3];
      ax += tl.ga[0];
      ay += tl.ga[1];
      az += tl.ga[2];
      pot += tl.gn[3];
      ax += tl.gn[0];
      ay += tl.gn[1];
      az += tl.gn[2];
    } else {
      gforsa(ipart, ntot, tl.nlistga, tl.listga.data(), positions, ax, ay, az, pot);
      gforsn(ipart, ntot, tl.nlistgn, tl.listgn.data(), positions, ax, ay, az, pot);
    }
  }
  pot = -pot;
}

namespace {
// The runs counted in each thread's piece of a list (kept from call to call,
// so that it is reserved once, at the first call of a team).
std::vector<int32_t>& group_counts() {
  static std::vector<int32_t> c;
  return c;
}
}  // namespace

int32_t tree_walk_groups(const int32_t* list, int32_t n, int32_t* starts) {
  const WalkLayout& L = walk_layout();
  if (!L.valid || parms.itreeroot == 0) {
    for (int32_t i = 0; i < n; ++i) starts[i] = i;
    starts[n] = n;
    return n;
  }
  const int32_t* const link = datums.nodelink.data();
  const int32_t ntreepart = parms.ntreepart, root = parms.itreeroot;
  const WalkEntry* const w = L.w;
  // A subtree of m entries holds (m + 1) / 2 leaves.
  auto leaves = [&](int32_t k) { return k > ntreepart ? (L.size[k] + 1) / 2 : 1; };
  // The end of the run that starts at i, within [i, end): the entries that
  // follow i in the largest subtree of i with at most kGroupLanes leaves.
  auto run_end = [&](int32_t i, int32_t end) {
    const int32_t s = list[i] + 1;
    if (s > ntreepart) return i + 1;
    int32_t a = s;
    while (a != root) {
      const int32_t up = link[3 * (a - 1) + 2];
      if (leaves(up) > kGroupLanes) break;
      a = up;
    }
    const int32_t lo = L.pos[a], hi = w[lo].skip;
    int32_t j = i + 1;
    while (j < end && j - i < kGroupLanes) {
      const int32_t t = list[j] + 1;
      if (t > ntreepart || L.pos[t] < lo || L.pos[t] >= hi) break;
      ++j;
    }
    return j;
  };
  // The list is cut into one piece per thread, each cut into runs on its
  // own (a run never crosses the end of a piece): the threads count their
  // runs, then write them after the runs of the pieces before.  Every
  // particle's walk is its own whatever its run, so the cut changes no sum.
  const int nt = n >= 8192 ? omp_get_max_threads() : 1;
  if (nt <= 1) {
    int32_t ng = 0;
    for (int32_t i = 0; i < n; i = run_end(i, n)) starts[ng++] = i;
    starts[ng] = n;
    return ng;
  }
  int32_t ng = 0;
  std::vector<int32_t>& count = group_counts();
  count.assign(static_cast<std::size_t>(nt) + 1, 0);
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num(), team = omp_get_num_threads();
    const int32_t i0 = static_cast<int32_t>(static_cast<int64_t>(n) * t / team);
    const int32_t i1 = static_cast<int32_t>(static_cast<int64_t>(n) * (t + 1) / team);
    int32_t c = 0;
    for (int32_t i = i0; i < i1; i = run_end(i, i1)) ++c;
    count[t + 1] = c;
#pragma omp barrier
#pragma omp single
    {
      for (int k = 1; k <= team; ++k) count[k] += count[k - 1];
      ng = count[team];
    }
    int32_t g = count[t];
    for (int32_t i = i0; i < i1; i = run_end(i, i1)) starts[g++] = i;
  }
  starts[ng] = n;
  return ng;
}

void treef_group(const int32_t* list, int32_t n, int32_t npart, int32_t ntot, const FArray2<double>& positions,
                 double treeacc, int32_t igrav, double* out) {
  const WalkLayout& L = walk_layout();
  const double* const p = positions.data();
  const int32_t root = parms.itreeroot, ntreepart = parms.ntreepart;
  const int8_t* const iph = phase.iphase.data() - 1;
  // The grouped walk serves the walks that would sum through the layout's
  // leaves on their fast path; any other group walks particle by particle.
  bool grouped = n > 1 && n <= kGroupLanes && L.valid && L.src == p && tree_walk_use_layout && L.leaves &&
                 tree_walk_sum_gravity && igrav != 0 && root > ntreepart && L.maxpend <= nstackwalk - 2 &&
                 parms.ntreelevel < kGroupWaitMax;
  bool imported = false;
  int32_t a = root;
  grouped = grouped && group_ancestor(L, list, n, npart, iph, imported, a);
  if (!grouped) {
    for (int32_t i = 0; i < n; ++i) {
      double* o = out + 4 * i;
      treef(list[i] + 1, npart, ntot, positions, treeacc, igrav, o[0], o[1], o[2], o[3]);
    }
    return;
  }
  const WalkEntry* const w = L.w;
  const int32_t* const link = datums.nodelink.data();
  const int32_t* const iscur = current.iscurrent.data() - 1;

  treelists_t& tl = treelists;
  int32_t* const listgn = tl.listgn.data() - 1;
  int32_t* const listga = tl.listga.data() - 1;
  int32_t* const neigh = neighi.neighlist.data() - 1;
  const double wsup = kerne.wsupport;
  const double theta2 = treeacc * treeacc;

  GroupWalk gw;
  gw.start(w, L.g, iph, iscur, p, ntreepart, n, wsup, theta2);
  for (int ln = 0; ln < gw.padded(); ++ln) {
    const int32_t s = list[ln < n ? ln : n - 1] + 1;
    const double* ri = entry(p, imported ? s + ntot + 2 : s);
    const double x = ri[0], y = ri[1], z = ri[2], h = ri[4];
    const double r2cur = (wsup * h) * (wsup * h);
    // Its own walk below the common ancestor, alone.
    FastWalk f{w, L.g, L.lbeg, nullptr, iph, iscur, p, neigh, listgn, listga, ntreepart, iph[s],
               x, y, z, h, wsup, r2cur, theta2};
    if (ln < n && !imported)
      for (int32_t cc = s; cc != a; cc = link[3 * (cc - 1) + 2]) {
        const int32_t q = L.pos[link[3 * (cc - 1)]];
        f.nneigh = f.nlistgn = f.nlistga = 0;  // (the lists are not kept)
        fast_range<true, true, false>(f, q, w[q].skip);
      }
    gw.set_lane(ln, x, y, z, h, r2cur, iph[s], f.sa, f.sn);
  }
  group_walk_up<true>(gw, L, a, imported);
  group_sums_out(gw, n, out);
}

bool treewalk_group_candidates(const int32_t* list, int32_t n, int32_t npart, int32_t ntot,
                               const FArray2<double>& positions, const double* hw, int32_t* leafidx,
                               uint16_t* lanes, int32_t& m) {
  m = 0;
  const WalkLayout& L = walk_layout();
  const double* const p = positions.data();
  const int32_t root = parms.itreeroot, ntreepart = parms.ntreepart;
  const int8_t* const iph = phase.iphase.data() - 1;
  if (n < 1 || n > kGroupLanes || !L.valid || L.src != p || !tree_walk_use_layout || !L.leaves ||
      root <= ntreepart || L.maxpend > nstackwalk - 2 || parms.ntreelevel >= kGroupWaitMax)
    return false;
  bool imported = false;
  int32_t a = root;
  if (!group_ancestor(L, list, n, npart, iph, imported, a)) return false;
  const WalkEntry* const w = L.w;
  const int32_t* const link = datums.nodelink.data();
  const int32_t* const iscur = current.iscurrent.data() - 1;

  treelists_t& tl = treelists;
  int32_t* const listgn = tl.listgn.data() - 1;
  int32_t* const listga = tl.listga.data() - 1;
  int32_t* const neigh = neighi.neighlist.data() - 1;
  const double wsup = kerne.wsupport;

  GroupWalk gw;
  gw.start(w, L.g, iph, iscur, p, ntreepart, n, wsup, 0.0);
  gw.lbeg = L.lbeg;
  for (int ln = 0; ln < gw.padded(); ++ln) {
    const int32_t i = ln < n ? ln : n - 1;
    const int32_t s = list[i] + 1;
    const double* ri = entry(p, imported ? s + ntot + 2 : s);
    const double x = ri[0], y = ri[1], z = ri[2], h = hw[i];
    const double r2cur = (wsup * h) * (wsup * h);
    gw.set_lane(ln, x, y, z, h, r2cur, iph[s], nullptr, nullptr);
    if (ln >= n || imported) continue;
    // Its own walk below the common ancestor, alone: its neighbours first.
    FastWalk f{w, L.g, L.lbeg, nullptr, iph, iscur, p, neigh, listgn, listga, ntreepart, iph[s],
               x, y, z, h, wsup, r2cur, 0.0};
    for (int32_t cc = s; cc != a; cc = link[3 * (cc - 1) + 2]) {
      const int32_t q = L.pos[link[3 * (cc - 1)]];
      f.nneigh = f.nlistgn = f.nlistga = 0;
      f.leafout = leafidx + m - 1;
      fast_range<false, false, true>(f, q, w[q].skip);
      for (int32_t k = 0; k < f.nneigh; ++k) lanes[m + k] = static_cast<uint16_t>(1u << ln);
      m += f.nneigh;
    }
  }
  gw.outleaf = leafidx + m;
  gw.outlanes = lanes + m;
  group_walk_up<false>(gw, L, a, imported);
  m += gw.nout;
  return true;
}

void getneigh(int32_t ipart, int32_t n, double h, const FArray2<double>& positions, int32_t& nlist,
              int32_t nmax, int32_t* list) {
  const double* const p = positions.data();
  const double* ri = entry(p, ipart);
  const double r2max = kerne.wsupport * kerne.wsupport * h * h;
  const int8_t* const iph = phase.iphase.data() - 1;
  for (int32_t j = 1; j <= n; ++j) {
    if (!is_gas_or_solid(iph[j])) continue;
    const double* rj = entry(p, j);
    const double dx = rj[0] - ri[0], dy = rj[1] - ri[1], dz = rj[2] - ri[2];
    if (r2max > dx * dx + dy * dy + dz * dz && j != ipart) {
      if (nlist + 1 > nmax) tree_stop(logun.iuprint, {"ERROR - getneigh list overflow"});
      list[nlist++] = j;
    }
  }
}

void getneighi(int32_t ipart, double x, double y, double z, double h, int32_t& nlist, int32_t* list,
               const FArray2<double>& positions) {
  nlist = 0;
  const int8_t phi = phase.iphase(ipart);
  if (phi == -1) tree_stop(logun.iuprint, {"ERROR: getneighi with iphase ", phi});
  if (parms.itreeroot == 0) return;
  int32_t stack[nstackwalk + 1];
  int32_t nstack = 0;
  const double* const p = positions.data();
  const int32_t ntreepart = parms.ntreepart;
  const double h2 = h * h;
  int32_t c = ipart;
  for (;;) {
    const int32_t sib = datums.nodelink(1, c);
    if (sib == 0) break;
    stack[++nstack] = sib;
    while (nstack > 0) {
      const int32_t k = stack[nstack--];
      const double* rk = entry(p, k);
      const double dx = rk[0] - x, dy = rk[1] - y, dz = rk[2] - z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (k > ntreepart) {
        const double rk1 = datums.nodedata(1, k);
        if ((rk1 + h) * (rk1 + h) > d2) {
          if (nstack > nstackwalk - 2)
            tree_stop(logun.iuprint, {"ERROR: stack overflow in getneighi", nstack + 2, nstackwalk});
          const int32_t d = datums.nodelink(2, k);
          stack[++nstack] = d;
          stack[++nstack] = datums.nodelink(1, d);
        }
      } else if (is_gas_or_solid(phase.iphase(k)) && h2 > d2) {
        if (nlist + 1 > idim) {
          fio::write_free(logun.iuprint, {"ERROR: nneighmax exceeded"});
          fio::flush_all();
          abort_job(1);
        }
        list[nlist++] = k;
      }
    }
    c = datums.nodelink(3, c);
  }
}

void treelist(int32_t npart, int32_t* list) {
  int32_t numlist = 0;
  const int32_t root = parms.itreeroot;
  if (root != 0) {
    int32_t stack[nstackwalk + 1];
    int32_t nstack = 0;
    if (root <= parms.ntreepart) {
      stack[++nstack] = root;
    } else {
      const int32_t d = datums.nodelink(2, root);
      stack[++nstack] = d;
      stack[++nstack] = datums.nodelink(1, d);
    }
    while (nstack > 0) {
      const int32_t k = stack[nstack--];
      if (k > parms.ntreepart) {
        if (nstack > nstackwalk - 2)
          tree_stop(logun.iuprint, {"ERROR: stack overflow in treelist", nstack + 2, nstackwalk});
        const int32_t d = datums.nodelink(2, k);
        stack[++nstack] = d;
        stack[++nstack] = datums.nodelink(1, d);
      } else if (is_gas_or_solid(phase.iphase(k)) && k <= npart) {
        if (numlist + 1 > idim) break;
        list[numlist++] = k;
      }
    }
  }
  fio::write_free(6, {"TreeList ", numlist, parms.ntreepart, npart, ptmass.nptmass});
  for (int32_t i = 1; i <= npart; ++i)
    if (phase.iphase(i) == -1 && numlist < idim) list[numlist++] = i;
  if (numlist != npart) {
    fio::write_free(6, {"ERROR: numlist.NE.npart in treelist ", numlist, npart, ptmass.nptmass, parms.ntreepart});
    tree_stop(logun.iuprint,
              {"ERROR: numlist.NE.npart in treelist ", numlist, npart, ptmass.nptmass, parms.ntreepart});
  }
}

void treef_remote(const RemoteTree& t, double x, double y, double z, double h, int8_t phi, double treeacc,
                  int32_t* neigh, double& ax, double& ay, double& az, double& pot) {
  ax = ay = az = pot = 0.0;
  if (t.nentries == 0) {  // an empty tree adds nothing
    pot = -pot;
    return;
  }
  // The summing walk of an imported particle below the root, over the arrays
  // of the remote tree instead of this process's layout.
  const double wsup = kerne.wsupport;
  FastWalk f{t.w, t.g, nullptr, nullptr, t.iph, t.iscur, t.p, neigh - 1, nullptr, nullptr, t.ntreepart, phi,
             x, y, z, h, wsup, (wsup * h) * (wsup * h), treeacc * treeacc};
  fast_range<true, true, false>(f, 1, t.w[0].skip);
  // As the two list sums add theirs: particles, then nodes.
  pot += f.sa[3];
  ax += f.sa[0];
  ay += f.sa[1];
  az += f.sa[2];
  pot += f.sn[3];
  ax += f.sn[0];
  ay += f.sn[1];
  az += f.sn[2];
  pot = -pot;
}

bool treef_remote_group(const RemoteTree& t, int n, const double* xyzh, const int8_t* phi, double treeacc,
                        double* out) {
  if (t.nentries == 0 || n < 1 || n > kGroupLanes || t.depth >= kGroupWaitMax) return false;
  const double wsup = kerne.wsupport;
  GroupWalk gw;
  gw.start(t.w, t.g, t.iph, t.iscur, t.p, t.ntreepart, n, wsup, treeacc * treeacc);
  for (int ln = 0; ln < gw.padded(); ++ln) {
    const int i = ln < n ? ln : n - 1;
    const double* r = xyzh + 4 * i;
    gw.set_lane(ln, r[0], r[1], r[2], r[3], (wsup * r[3]) * (wsup * r[3]), phi[i], nullptr, nullptr);
  }
  // The walk of an imported particle below the root, for the whole group.
  group_range<true>(gw, 1, t.w[0].skip);
  group_sums_out(gw, n, out);
  return true;
}
