// The tree walk of one particle, and the other neighbour searches.
//
// A walk starts at the particle's own leaf and climbs to the root; at every
// ancestor it walks the subtree of the sibling, opening the nodes that
// overlap the particle's kernel or fail the opening angle.  So a particle
// never meets itself, and one pass yields its neighbours, its direct-gravity
// particles, its accepted nodes and a point mass's near list.
#include <cmath>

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
#include "driver/error.h"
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
  for (int i = 0; i < b.n; i += 2) {
    const WalkNodeGrav& g0 = g[b.q[i]];
    const WalkNodeGrav& g1 = g[b.q[i + 1]];
    const double m[2] = {g0.m, g1.m};
    grav_v2d t[4];
    grav_node2(m, g0.s, g1.s, *reinterpret_cast<const grav_v2d*>(b.dx + i),
               *reinterpret_cast<const grav_v2d*>(b.dy + i), *reinterpret_cast<const grav_v2d*>(b.dz + i),
               *reinterpret_cast<const grav_v2d*>(b.r2 + i), t);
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
  f.sa[0] = sax;
  f.sa[1] = say;
  f.sa[2] = saz;
  f.sa[3] = sap;
  f.sn[0] = snx;
  f.sn[1] = sny;
  f.sn[2] = snz;
  f.sn[3] = snp;
}

}  // namespace

namespace {

// The walk of treewalk.  With sum (treef's walks of a gas or solid particle
// with gravity, through the layout while it holds the leaves), the gravity of
// the distant particles and of the accepted nodes is summed during the walk,
// in walk order, with the same pair laws and in the same order as the sums
// over the two lists, instead of listing them.
void walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
          int32_t igrav, bool sum) {
  treelists_t& tl = treelists;
  tl.summed = false;
  treewalk_leafout_done = false;
  const int8_t* const iph = phase.iphase.data() - 1;
  const int8_t phi = iph[ipart];
  if (phi == -1) error("treef  ", 1);

  int32_t nneigh = 0;
  int32_t nlistgn = 0, nlistga = 0;
  tl.nlistgn = 0;
  tl.nlistga = 0;
  nlim.nneigh(ipart) = 0;
  const int32_t root = parms.itreeroot;

  const bool isink = is_ptmass(phi);
  const bool igas = is_gas_or_solid(phi);
  int32_t s = 0;  // point-mass slot of ipart
  if (isink) {
    const int32_t N = ipart <= npart ? ptmass.nptmass : ptmass.nptmasslocal;
    for (int32_t t = 1; t <= N && t <= iptdim; ++t)
      if (ptmass.listpm(t) == ipart) {
        s = t;
        break;
      }
    // The near list is that of this walk, also when the walk finds nothing.
    if (s > 0) nearmpt.iptneigh(s) = 0;
  }
  if (root == 0) return;  // empty tree

  const double* const p = positions.data();
  const int32_t* const link = datums.nodelink.data();  // (c, n) at [3*(n-1)+c-1]
  const float* const nd = datums.nodedata.data();
  const int32_t* const iscur = current.iscurrent.data() - 1;
  const int32_t ntreepart = parms.ntreepart;
  int32_t* const listgn = tl.listgn.data() - 1;
  int32_t* const listga = tl.listga.data() - 1;
  int32_t* const neigh = neighi.neighlist.data() - 1;
  int32_t* const near = s > 0 ? nearmpt.listnearpt.ptr(1, s) - 1 : nullptr;
  int32_t nnear = 0;

  const double* ri = entry(p, ipart <= npart ? ipart : ipart + ntot + 2);
  const double x = ri[0], y = ri[1], z = ri[2], hi = treewalk_h > 0.0 ? treewalk_h : ri[4];
  const double hi2 = hi * hi;
  const double wsup = kerne.wsupport;
  const double r2cur = (wsup * hi) * (wsup * hi);  // neighbour radius^2 for a current j
  const double theta2 = treeacc * treeacc;
  const bool angle = igrav != 0 || isink;
  const bool planet = phi == 5;
  const double rsurf = planet && s > 0 ? 2.0 * planet2.rplanet(s) * hi : 0.0;

  // Whether a node at squared distance d2, with radius rk and largest h hk,
  // is opened: kernel overlap, opening angle, planet surface.
  auto opens = [&](double d2, double rk, double hk) {
    const double rker = wsup * (hi > hk ? hi : hk) + rk;
    if (rker * rker > d2) return true;
    if (angle && rk * rk > theta2 * d2) return true;
    return planet && (rsurf + rk) * (rsurf + rk) >= d2;
  };
  auto accept = [&](int32_t k) {
    if (++nlistgn > idim) tree_stop(logun.iuprint, {"ERROR - nlistgn.GT.idim"});
    listgn[nlistgn] = k;
  };
  // A particle reached by the walk: neighbour, or direct gravity; and the
  // near list of a point mass.
  // The sums of a summing walk: distant particles (a) and nodes (n).
  double sax = 0.0, say = 0.0, saz = 0.0, sap = 0.0;
  double snx = 0.0, sny = 0.0, snz = 0.0, snp = 0.0;
  bool summing = false;
  auto leaf = [&](int32_t k, double xk, double yk, double zk, double mk) __attribute__((always_inline)) {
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
  };

  WalkLayout& L = walk_layout();
  if (L.valid && L.src == p && tree_walk_use_layout) {
    // Walk order through the laid-out tree: a subtree is one stretch of
    // entries, an accepted node skips its stretch.
    const WalkEntry* const w = L.w;
    const WalkNodeGrav* const wg = L.g;
    const bool leaves = L.leaves;
    summing = sum && leaves && igrav != 0 && igas && !isink;
    // The stack limit can only be reached in a tree that deep.
    const bool checkstack = L.maxpend > nstackwalk - 2;
    if (leaves && igas && !isink && !checkstack && (ipart <= npart || root > ntreepart)) {
      const bool leafout = !angle && treewalk_h > 0.0 && treewalk_leafout != nullptr;
      FastWalk f{w, wg, L.lbeg, treewalk_leafout, iph, iscur, p, neigh, listgn, listga, ntreepart, phi,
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
        for (int32_t c = ipart;;) {
          const int32_t sib = link[3 * (c - 1)];
          if (sib == 0) break;
          const int32_t q = L.pos[sib];
          run(q, w[q].skip);
          c = link[3 * (c - 1) + 2];
        }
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
    } else {
      auto walk_range = [&](int32_t q, int32_t end, int32_t base) {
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
      };
      if (ipart <= npart) {
        for (int32_t c = ipart;;) {
          const int32_t sib = link[3 * (c - 1)];
          if (sib == 0) break;
          const int32_t q = L.pos[sib];
          walk_range(q, w[q].skip, w[q].pend);
          c = link[3 * (c - 1) + 2];
        }
      } else if (root <= ntreepart) {
        const double* rk = entry(p, root);
        summing = false;  // (a one-particle tree has no layout entry to sum from)
        leaf(root, rk[0], rk[1], rk[2], 0.0);  // a one-particle tree: the imported particle meets it
      } else {
        walk_range(1, w[0].skip, 0);  // an imported particle walks below the root
      }
    }
  } else {
    int32_t* const stack = tl.nstack.data() - 1;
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
    auto walk = [&]() {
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
    };
    if (c == root) walk();
    for (;;) {
      const int32_t sib = link[3 * (c - 1)];
      if (sib == 0) break;
      stack[++nstack] = sib;
      walk();
      c = link[3 * (c - 1) + 2];
    }
  }

  nlim.nneigh(ipart) = nneigh;
  tl.nlistgn = nlistgn;
  tl.nlistga = nlistga;
  if (summing) {
    tl.summed = true;
    tl.ga[0] = sax;
    tl.ga[1] = say;
    tl.ga[2] = saz;
    tl.ga[3] = sap;
    tl.gn[0] = snx;
    tl.gn[1] = sny;
    tl.gn[2] = snz;
    tl.gn[3] = snp;
  }
  if (s > 0) nearmpt.iptneigh(s) = nnear;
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
