// Choosing, packing and reading the locally essential trees (see essential.h).
#include "tree/essential.h"

#include <cmath>
#include <cstring>

#include "commons/current.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "tree/gravlaw.h"
#include "tree/treestop.h"

namespace {

// Node entries of a walked tree carry this index (above every leaf index).
constexpr int32_t kNodeIndex = 1 << 30;

constexpr int64_t pad8(int64_t b) { return (b + 7) & ~int64_t{7}; }

struct Header {
  int64_t ne, nleaf, npt, nnode;
};

// What the walk reads of a node: centre, largest h, mass, radius, the end of
// its subtree (a walk position of the packed tree) and the second moments.
struct PackedNode {
  double x, y, z, h, m;
  float r;
  int32_t skip;
  float s[6];
};
// And of a leaf: coordinates and mass in the tree, smoothing length.
struct PackedLeaf {
  double x, y, z, m, h;
};

// Byte offsets of the parts of a packed tree: the kind of each entry in walk
// order (1 a node), the nodes, the leaves with whether each is current and
// its phase, the point masses.
struct Parts {
  int64_t kind, node, leaf, cur, ph, ptpos, ptr, ptph, end;
};
Parts parts(int64_t ne, int64_t nnode, int64_t nleaf, int64_t npt) {
  Parts p;
  p.kind = sizeof(Header);
  p.node = p.kind + pad8(ne);
  p.leaf = p.node + nnode * static_cast<int64_t>(sizeof(PackedNode));
  p.cur = p.leaf + nleaf * static_cast<int64_t>(sizeof(PackedLeaf));
  p.ph = p.cur + pad8(nleaf);
  p.ptpos = p.ph + pad8(nleaf);
  p.ptr = p.ptpos + 40 * npt;
  p.ptph = p.ptr + 8 * npt;
  p.end = p.ptph + pad8(npt);
  return p;
}

// The arrays a received tree is walked from, made once: a tree holds at most
// as many entries as a process's tree.
struct RemoteStore {
  static constexpr int64_t cap = ntreemax;
  WalkEntry* w = new WalkEntry[cap];
  WalkNodeGrav* g = new WalkNodeGrav[cap];
  int8_t* iph = new int8_t[cap];
  int32_t* iscur = new int32_t[cap];
  double* p = new double[5 * cap];
};
RemoteStore& store() {
  static RemoteStore* r = new RemoteStore;
  return *r;
}

// Whether some particle inside the box with h up to hmax could open the node:
// the walk's two tests (kernel overlap, opening angle) at the box's nearest
// point, the squared distance formed as the walk forms it (each coordinate
// difference is at most the particle's, rounding being monotonic), with a
// margin of safety on top.
inline bool may_open(const WalkEntry& e, const double* box, double wsup, double theta2) {
  auto gap = [](double c, double lo, double hi) { return c < lo ? c - lo : (c > hi ? c - hi : 0.0); };
  const double dx = gap(e.x, box[0], box[1]), dy = gap(e.y, box[2], box[3]), dz = gap(e.z, box[4], box[5]);
  const double d2 = (dx * dx + dy * dy + dz * dz) * (1.0 - 1e-12);
  const double hmax = box[6], rk = e.r, hk = e.h;
  const double rker = wsup * (hmax > hk ? hmax : hk) + rk;
  return rker * rker > d2 || rk * rk > theta2 * d2;
}

}  // namespace

bool essential_walk_ready(const double* positions) {
  if (typef.iselfgrav == 0) return true;  // no walks: the point masses alone
  const WalkLayout& L = walk_layout();
  const int32_t root = parms.itreeroot;
  if (root == 0) return true;
  return tree_walk_use_layout && tree_walk_sum_gravity && L.valid && L.leaves && L.src == positions &&
         root > parms.ntreepart && L.maxpend <= nstackwalk - 2;
}

int64_t essential_pack(const double box[kEssentialBox], double treeacc, const double* positions, char* buf,
                       int64_t cap) {
  const int64_t npt = ptmass.nptmass;
  const WalkLayout& L = walk_layout();
  const bool walks = typef.iselfgrav != 0 && parms.itreeroot != 0 && box[6] >= 0.0;
  int64_t ne = 0, nleaf = 0;
  const WalkEntry* const w = L.w;
  const double wsup = kerne.wsupport, theta2 = treeacc * treeacc;
  const int32_t ntreepart = parms.ntreepart;
  if (walks) {
    // First the count, so that the parts can be placed.
    int32_t q = 1;
    const int32_t end = w[0].skip;
    ne = 1;
    while (q < end) {
      const WalkEntry& e = w[q];
      ++ne;
      if (e.idx > ntreepart) {
        q = may_open(e, box, wsup, theta2) ? q + 1 : e.skip;
      } else {
        ++nleaf;
        ++q;
      }
    }
  }
  const int64_t nnode = ne - nleaf;
  const Parts pp = parts(ne, nnode, nleaf, npt);
  if (pp.end > cap) return -1;
  const Header hd{ne, nleaf, npt, nnode};
  std::memcpy(buf, &hd, sizeof hd);
  if (walks) {
    int8_t* const okind = reinterpret_cast<int8_t*>(buf + pp.kind);
    PackedNode* const on = reinterpret_cast<PackedNode*>(buf + pp.node);
    PackedLeaf* const ol = reinterpret_cast<PackedLeaf*>(buf + pp.leaf);
    int8_t* const ocur = reinterpret_cast<int8_t*>(buf + pp.cur);
    int8_t* const oph = reinterpret_cast<int8_t*>(buf + pp.ph);
    const int8_t* const iph = phase.iphase.data() - 1;
    const int32_t* const iscur = current.iscurrent.data() - 1;
    // The entries in walk order; an opened node's end is set when the walk
    // passes the end of its subtree.  The opened ancestors of an entry are
    // at most the tree's depth (work storage made once).
    struct Open {
      int32_t inend, out, node;
    };
    constexpr int64_t stackcap = static_cast<int64_t>(idim) + 64;
    static Open* const stack = new Open[stackcap];
    auto put_node = [&](const WalkEntry& e, int32_t q, int32_t nn) {
      const WalkNodeGrav& g = L.g[q];
      PackedNode& o = on[nn];
      o.x = e.x;
      o.y = e.y;
      o.z = e.z;
      o.h = e.h;
      o.m = g.m;
      o.r = e.r;
      for (int c = 0; c < 6; ++c) o.s[c] = g.s[c];
    };
    int64_t ns = 0;
    int32_t o = 0, lf = 0, nn = 0;
    okind[0] = 1;
    put_node(w[0], 0, nn);
    stack[ns++] = {w[0].skip, 0, nn++};
    o = 1;
    int32_t q = 1;
    for (;;) {
      while (ns > 0 && q == stack[ns - 1].inend) on[stack[--ns].node].skip = o;
      if (ns == 0) break;
      const WalkEntry& e = w[q];
      if (e.idx > ntreepart) {
        okind[o] = 1;
        put_node(e, q, nn);
        if (may_open(e, box, wsup, theta2)) {
          if (ns >= stackcap) tree_stop(6, {"ERROR - essential tree deeper than its stack"});
          stack[ns++] = {e.skip, o, nn};
          ++q;
        } else {
          on[nn].skip = o + 1;
          q = e.skip;
        }
        ++nn;
      } else {
        const int32_t k = e.idx;
        if (iph[k] == 5) return -1;  // a planet: its pull reads this process's tables
        okind[o] = 0;
        ol[lf] = {e.x, e.y, e.z, e.h, positions[5 * static_cast<int64_t>(k - 1) + 4]};
        ocur[lf] = iscur[k] != 0;
        oph[lf] = iph[k];
        ++lf;
        ++q;
      }
      ++o;
    }
    if (o != ne || lf != nleaf || nn != nnode) tree_stop(6, {"ERROR - essential tree count ", o, ne});
  }
  double* const pos = reinterpret_cast<double*>(buf + pp.ptpos);
  double* const rpl = reinterpret_cast<double*>(buf + pp.ptr);
  int8_t* const pph = reinterpret_cast<int8_t*>(buf + pp.ptph);
  for (int64_t s = 1; s <= npt; ++s) {
    const int32_t j = ptmass.listpm(static_cast<int32_t>(s));
    std::memcpy(pos + 5 * (s - 1), positions + 5 * static_cast<int64_t>(j - 1), 40);
    rpl[s - 1] = planet2.rplanet(static_cast<int32_t>(s));
    pph[s - 1] = phase.iphase(j);
  }
  return pp.end;
}

int64_t essential_entries(const char* buf) {
  Header hd;
  std::memcpy(&hd, buf, sizeof hd);
  return hd.ne;
}

bool essential_unpack(const char* buf, int64_t bytes, RemoteEssential& r) {
  Header hd;
  std::memcpy(&hd, buf, sizeof hd);
  const Parts pp = parts(hd.ne, hd.nnode, hd.nleaf, hd.npt);
  if (pp.end != bytes) tree_stop(6, {"ERROR - essential tree of wrong length ", bytes, pp.end});
  RemoteStore& st = store();
  if (hd.ne > RemoteStore::cap) return false;
  const int8_t* const kind = reinterpret_cast<const int8_t*>(buf + pp.kind);
  const PackedNode* const pn = reinterpret_cast<const PackedNode*>(buf + pp.node);
  const PackedLeaf* const pl = reinterpret_cast<const PackedLeaf*>(buf + pp.leaf);
  const int8_t* const cur = reinterpret_cast<const int8_t*>(buf + pp.cur);
  const int8_t* const ph = reinterpret_cast<const int8_t*>(buf + pp.ph);
  int64_t nn = 0, lf = 0;
  // The ends of the subtrees that hold entry q, for the depth of the tree.
  int32_t ends[nlevelmax + 2];
  int32_t nends = 0, depth = 0;
  for (int64_t q = 0; q < hd.ne; ++q) {
    WalkEntry& e = st.w[q];
    while (nends > 0 && ends[nends - 1] <= q) --nends;
    if (kind[q]) {
      const PackedNode& n = pn[nn++];
      e = {n.x, n.y, n.z, n.h, n.r, kNodeIndex, n.skip, 0};
      if (nends > nlevelmax) tree_stop(6, {"ERROR - essential tree deeper than a tree ", nends});
      ends[nends++] = n.skip;
      depth = nends > depth ? nends : depth;
      st.g[q].m = n.m;
      for (int c = 0; c < 6; ++c) st.g[q].s[c] = n.s[c];
    } else {
      const PackedLeaf& l = pl[lf];
      e = {l.x, l.y, l.z, l.m, 0.0f, static_cast<int32_t>(lf + 1), static_cast<int32_t>(q + 1), 0};
      st.p[5 * lf + 4] = l.h;
      st.iscur[lf] = cur[lf];
      st.iph[lf] = ph[lf];
      ++lf;
    }
  }
  r.tree.w = st.w;
  r.tree.g = st.g;
  r.tree.iscur = st.iscur - 1;
  r.tree.iph = st.iph - 1;
  r.tree.p = st.p;
  r.tree.ntreepart = kNodeIndex - 1;
  r.tree.nentries = static_cast<int32_t>(hd.ne);
  r.tree.depth = depth;
  r.npt = static_cast<int32_t>(hd.npt);
  r.ptpos = reinterpret_cast<const double*>(buf + pp.ptpos);
  r.ptrplanet = reinterpret_cast<const double*>(buf + pp.ptr);
  r.ptph = reinterpret_cast<const int8_t*>(buf + pp.ptph);
  return true;
}

void essential_point_masses(const RemoteEssential& r, const double* ri, double g[4]) {
  for (int32_t s = 1; s <= r.npt; ++s) {
    const double* rj = r.ptpos + 5 * static_cast<int64_t>(s - 1);
    const double m = rj[3];
    const double dx = rj[0] - ri[0], dy = rj[1] - ri[1], dz = rj[2] - ri[2];
    const double r2 = dx * dx + dy * dy + dz * dz + 1e-20;
    const double rr = std::sqrt(r2);
    PairGrav pg;
    if (r.ptph[s - 1] == 5) {
      pg = grav_taper(m, r2, rr, r.ptrplanet[s - 1] * rj[4]);
    } else if (!grav_softened(ptsoft.iptsoft, ptsoft.psoft, m, r2, rr, pg)) {
      tree_stop(6, {" ERROR: unknown softening option in gforspt_P"});
    }
    g[0] += pg.F * dx;
    g[1] += pg.F * dy;
    g[2] += pg.F * dz;
    g[3] -= pg.P;
  }
}
