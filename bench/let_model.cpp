// A scaling model of the gravity exchange through locally essential trees,
// from counts made on one process: N particles of a collapse or a disc are
// laid out and cut into P domains; for every domain A its particles are loaded
// into the particle arrays and the program's tree is built as an evaluation
// builds it (insulate mode 1, the walk layout holding the leaves, node h
// refreshed), and for every other domain B
//   - the locally essential tree of A for B is packed by essential_pack from
//     B's particle box and largest h: its entries and bytes;
//   - a sample of B's particles (spread over the domain) is walked over A's
//     tree by a counting walk with the node test of the walk of an imported
//     particle (treef_remote's: kernel overlap or opening angle at the node's
//     largest h and radius): the entries met (nodes tested and leaves), scaled
//     by B's particle count.
// The same counts give both schemes: with the trees, B walks its particles
// over every remote tree and its own; in today's exchange A walks every
// foreign particle over its own tree and sends the sums back (41 bytes per
// particle sent out and 32 per answer: 73 bytes per particle and peer).
//
// Decomposition: the build holds at most 128 processes, so the cuts are made
// here by the rule of the binary decomposition (classify_binary: level j cuts
// every node along axis j mod 3, the node's particles at or above the cut go
// to the upper side), each cut at the exact median of the node's particles,
// which is what the fit of the decomposition converges to; or (letter d) by
// the disc rule of classify_disc (equal azimuthal sectors about the centre,
// one set above and one below the mid-plane), which needs no fit.
//
// A domain with more particles than a process holds (idim slots) is counted
// from every k-th of its particles (masses times k, h times k^1/3); the
// thinning is printed with the counts, which are those of the thinned set.
//
// The rate of a walk entry is measured: for every A, the samples of the
// receiver with the largest tree are walked with treef_remote over that tree
// unpacked (one thread), timed, and their counts checked against the walk
// over A's whole tree (the locally essential tree must give every particle of
// B the same walk).
//
//   bench_let_model set N P [decomposition b|d] [k] [samples] [sph us]
// set "collapse" (the sphere of the adiabatic collapse: M = R = 1, density
// ~ 1/r) or "disc" (equal-mass gas disc, surface density ~ 1/r from r = 0.1
// to 1, Gaussian vertical structure with H/r = 0.05 cut at 3 H); k = 0 (the
// default) takes the smallest thinning that fits; samples per domain
// (default 128); sph us: the seconds per particle of the rest of an
// evaluation on one thread, in microseconds (default 27: the 50 us per
// particle and evaluation at N = 10^5 less the gravity stage's 45 %).
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/btree.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/f1.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/locks.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/sort.h"
#include "commons/treecom_P.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "prepare/kernel.h"
#include "tree/essential.h"
#include "tree/tree.h"
#include "tree/walklayout.h"
#include "treesetup.h"

namespace {

struct P4 {
  float x, y, z, h;
};

// h for about 50 neighbours within 2 h: (4/3) pi (2h)^3 rho = 50 m.
const double hfact = std::cbrt(50.0 * 3.0 / (32.0 * M_PI));

// A quasi-random sequence in the unit cube: the additive recurrence with
// the powers of 1/g, g the root of g^4 = g + 1 (for three dimensions; the
// plastic number, g^3 = g + 1, would tie the second and third coordinates).
struct R3 {
  double a1, a2, a3;
  R3() {
    const double g = 1.22074408460575947536;
    a1 = 1.0 / g;
    a2 = 1.0 / (g * g);
    a3 = 1.0 / (g * g * g);
  }
  void at(int64_t i, double u[3]) const {
    const double d = static_cast<double>(i);
    u[0] = std::fmod(0.5 + a1 * d, 1.0);
    u[1] = std::fmod(0.5 + a2 * d, 1.0);
    u[2] = std::fmod(0.5 + a3 * d, 1.0);
  }
};

// Inverse of the normal distribution (Acklam's rational approximation,
// relative error below 1.2e-9).
double inv_normal(double p) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01,  -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  const double pl = 0.02425;
  if (p < pl) {
    const double q = std::sqrt(-2 * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  if (p > 1 - pl) {
    const double q = std::sqrt(-2 * std::log(1 - p));
    return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// The sphere of the adiabatic collapse: M = R = 1, rho = 1 / (2 pi r), so
// the enclosed mass is r^2.
void lay_collapse(std::vector<P4>& p) {
  const int64_t n = static_cast<int64_t>(p.size());
  const double m = 1.0 / static_cast<double>(n);
  const R3 s;
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < n; ++i) {
    double u[3];
    s.at(i + 1, u);
    const double r = std::sqrt(u[0]);
    const double ct = 2.0 * u[1] - 1.0, st = std::sqrt(std::max(0.0, 1.0 - ct * ct));
    const double ph = 2.0 * M_PI * u[2];
    const double rho = 1.0 / (2.0 * M_PI * std::max(r, 1e-12));
    p[i] = {static_cast<float>(r * st * std::cos(ph)), static_cast<float>(r * st * std::sin(ph)),
            static_cast<float>(r * ct), static_cast<float>(hfact * std::cbrt(m / rho))};
  }
}

// A thin disc of mass 1: Sigma ~ 1/r on 0.1 < r < 1 (equal mass per unit
// radius), Gaussian in z with H = 0.05 r, cut at 3 H.
void lay_disc(std::vector<P4>& p) {
  const int64_t n = static_cast<int64_t>(p.size());
  const double m = 1.0 / static_cast<double>(n);
  const double rin = 0.1, rout = 1.0, hr = 0.05, zcut = 3.0;
  const double sig0 = 1.0 / (2.0 * M_PI * (rout - rin));
  const double plo = 0.5 * std::erfc(zcut / std::sqrt(2.0)), pin = 1.0 - 2.0 * plo;
  const R3 s;
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < n; ++i) {
    double u[3];
    s.at(i + 1, u);
    const double r = rin + (rout - rin) * u[0];
    const double ph = 2.0 * M_PI * u[1];
    const double H = hr * r;
    const double t = inv_normal(plo + pin * u[2]);
    const double rho = sig0 / r / (std::sqrt(2.0 * M_PI) * H * pin) * std::exp(-0.5 * t * t);
    p[i] = {static_cast<float>(r * std::cos(ph)), static_cast<float>(r * std::sin(ph)),
            static_cast<float>(t * H), static_cast<float>(hfact * std::cbrt(m / rho))};
  }
}

struct Range {
  int64_t lo = 0, hi = 0;
};

// The binary rule: level j cuts along axis j mod 3 at the median of the
// node's particles; those at or above it take bit j of the owner.
void split_binary(std::vector<P4>& p, int64_t lo, int64_t hi, int lev, int nlev, int owner,
                  std::vector<Range>& dom) {
  if (lev == nlev) {
    dom[owner] = {lo, hi};
    return;
  }
  const int ax = lev % 3;
  const int64_t mid = lo + (hi - lo) / 2;
  auto key = [ax](const P4& a) { return ax == 0 ? a.x : (ax == 1 ? a.y : a.z); };
  std::nth_element(p.begin() + lo, p.begin() + mid, p.begin() + hi,
                   [&](const P4& a, const P4& b) { return key(a) < key(b); });
  split_binary(p, lo, mid, lev + 1, nlev, owner, dom);
  split_binary(p, mid, hi, lev + 1, nlev, owner + (1 << lev), dom);
}

// The disc rule about the origin: equal azimuthal sectors, one set above
// z = 0 and one below (as classify_disc, with the program's stored pi).
int disc_owner(const P4& a, int np) {
  const double pi = 3.141592653589;
  const int half = np / 2;
  if (a.x == 0.0f && a.y == 0.0f) return 0;
  const double width = 2.0 * pi / half;
  int o = static_cast<int>((std::atan2(static_cast<double>(a.y), static_cast<double>(a.x)) + pi) / width);
  o = std::min(std::max(o, 0), np - 1);
  if (a.z < 0.0f) o += half;
  return std::min(o, np - 1);
}

// Sorts the particles by owner in place (American flag sort).
void split_disc(std::vector<P4>& p, int np, std::vector<Range>& dom) {
  const int64_t n = static_cast<int64_t>(p.size());
  std::vector<int64_t> cnt(np, 0);
  for (int64_t i = 0; i < n; ++i) ++cnt[disc_owner(p[i], np)];
  std::vector<int64_t> next(np), end(np);
  int64_t s = 0;
  for (int b = 0; b < np; ++b) {
    next[b] = s;
    s += cnt[b];
    end[b] = s;
    dom[b] = {next[b], end[b]};
  }
  for (int b = 0; b < np; ++b) {
    while (next[b] < end[b]) {
      const int c = disc_owner(p[next[b]], np);
      if (c == b)
        ++next[b];
      else
        std::swap(p[next[b]], p[next[c]++]);
    }
  }
}

// A domain as the tree sees it: every k-th particle, masses times k and h
// times k^1/3.
struct Domain {
  int64_t lo, hi;
  int32_t n;  // particles counted (after thinning)
  double box[kEssentialBox];
  std::vector<double> s;  // samples: x, y, z, h
};

inline int32_t thinned(const Range& r, int k) { return static_cast<int32_t>((r.hi - r.lo + k - 1) / k); }

// The entries (nodes tested and leaves) that the gravity walk of an imported
// particle meets over the walk entries w[1 .. end), with treef's node test.
inline int64_t count_walk(const WalkEntry* w, int32_t end, int32_t ntreepart, double x, double y, double z, double hi,
                          double wsup, double theta2) {
  int64_t c = 0;
  int32_t q = 1;
  while (q < end) {
    const WalkEntry& e = w[q];
    ++c;
    if (e.idx > ntreepart) {
      const double dx = e.x - x, dy = e.y - y, dz = e.z - z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double rk = e.r, hk = e.h;
      const double rker = wsup * (hi > hk ? hi : hk) + rk;
      const bool open = rker * rker > d2 || rk * rk > theta2 * d2;
      q = open ? q + 1 : e.skip;
    } else {
      ++q;
    }
  }
  return c;
}

void load_domain(const std::vector<P4>& p, const Domain& d, int k, double m) {
  const double hk = std::cbrt(static_cast<double>(k));
  int32_t i = 0;
  for (int64_t j = d.lo; j < d.hi; j += k) {
    ++i;
    dum.dumxyzmh(1, i) = p[j].x;
    dum.dumxyzmh(2, i) = p[j].y;
    dum.dumxyzmh(3, i) = p[j].z;
    dum.dumxyzmh(4, i) = m * k;
    dum.dumxyzmh(5, i) = p[j].h * hk;
    phase.iphase(i) = 0;
    sort.idumpslot(i) = i;
    unique.iunique(i) = i;
    curlist.listcur(i) = i;
    current.iscurrent(i) = 1;
  }
  part.npart = i;
  active.nactive = i;
  curlist.nlst = i;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_let_model collapse|disc N P [b|d] [k] [samples] [sph us]\n");
    return 2;
  }
  const std::string set = argv[1];
  const int64_t N = static_cast<int64_t>(std::atof(argv[2]));
  const int np = std::atoi(argv[3]);
  const char dec = argc > 4 ? argv[4][0] : 'b';
  int k = argc > 5 ? std::atoi(argv[5]) : 0;
  const int nsamp = argc > 6 ? std::atoi(argv[6]) : 128;
  const double tsph = (argc > 7 ? std::atof(argv[7]) : 27.0) * 1e-6;
  const int nlev = static_cast<int>(std::lround(std::log2(np)));
  if (np < 2 || (1 << nlev) != np || (set != "collapse" && set != "disc") || (dec != 'b' && dec != 'd')) {
    std::fprintf(stderr, "bench_let_model: P must be a power of 2, set collapse or disc, decomposition b or d\n");
    return 2;
  }
  tree_bench_setup();
  ptmass.nptmass = 0;
  const double t0 = omp_get_wtime();

  std::vector<P4> p(static_cast<std::size_t>(N));
  if (set == "collapse")
    lay_collapse(p);
  else
    lay_disc(p);
  std::vector<Range> dom(np);
  if (dec == 'b')
    split_binary(p, 0, N, 0, nlev, 0, dom);
  else
    split_disc(p, np, dom);
  const double tlay = omp_get_wtime() - t0;

  int64_t nlargest = 0;
  for (const Range& r : dom) nlargest = std::max(nlargest, r.hi - r.lo);
  if (k <= 0) {
    k = 1;
    while ((nlargest + k - 1) / k > idim - 1000) ++k;
  }
  const double m = 1.0 / static_cast<double>(N);
  const double hk = std::cbrt(static_cast<double>(k));
  std::vector<Domain> D(np);
  for (int b = 0; b < np; ++b) {
    Domain& d = D[b];
    d.lo = dom[b].lo;
    d.hi = dom[b].hi;
    d.n = thinned(dom[b], k);
    double* bx = d.box;
    bx[0] = bx[2] = bx[4] = 1e300;
    bx[1] = bx[3] = bx[5] = -1e300;
    bx[6] = -1.0;
    for (int64_t j = d.lo; j < d.hi; j += k) {
      const double x = p[j].x, y = p[j].y, z = p[j].z, h = p[j].h * hk;
      bx[0] = std::min(bx[0], x);
      bx[1] = std::max(bx[1], x);
      bx[2] = std::min(bx[2], y);
      bx[3] = std::max(bx[3], y);
      bx[4] = std::min(bx[4], z);
      bx[5] = std::max(bx[5], z);
      bx[6] = std::max(bx[6], h);
    }
    // Samples spread over the domain's particles (after thinning).
    const int ns = std::min<int64_t>(nsamp, d.n);
    for (int s = 0; s < ns; ++s) {
      const int64_t j = d.lo + k * static_cast<int64_t>((s + 0.5) * d.n / ns);
      d.s.insert(d.s.end(), {static_cast<double>(p[j].x), static_cast<double>(p[j].y),
                             static_cast<double>(p[j].z), p[j].h * hk});
    }
  }

  // cnt[a * np + b]: entries met by one particle of b walking a's tree
  // (mean over b's samples); let[a * np + b]: entries and bytes of a's tree
  // for b.
  std::vector<double> cnt(static_cast<std::size_t>(np) * np, 0.0);
  std::vector<int64_t> lete(static_cast<std::size_t>(np) * np, 0), letb(static_cast<std::size_t>(np) * np, 0);
  const int64_t cap = 256ll << 20;
  char* buf = reinterpret_cast<char*>(new double[cap / 8]);
  int32_t* neigh = new int32_t[static_cast<std::size_t>(idim) + 1];
  double trate = 0.0, erate = 0.0;  // seconds and entries of the timed walks
  int64_t mismatch = 0;
  double tbuild = 0.0, tpack = 0.0, tcount = 0.0;
  const double wsup = kerne.wsupport, theta2 = btree.treeacc * btree.treeacc;
  const int nthreads = omp_get_max_threads();
  for (int a = 0; a < np; ++a) {
    double t1 = omp_get_wtime();
    load_domain(p, D[a], k, m);
    const int32_t n = part.npart;
    insulate(1, 0, n, n, dum.dumxyzmh, f1.f1vxyzu);
    double* const pos = dum.dumxyzmh.data();
    walk_layout_leaves(pos);
    tree_refresh_h(dum.dumxyzmh);
    if (!essential_walk_ready(pos)) {
      std::fprintf(stderr, "bench_let_model: the walks of domain %d do not take the path of the trees\n", a);
      return 1;
    }
    double t2 = omp_get_wtime();
    tbuild += t2 - t1;
    int bigb = -1;
    for (int b = 0; b < np; ++b) {
      if (b == a) continue;
      const int64_t bytes = essential_pack(D[b].box, btree.treeacc, pos, buf, cap);
      if (bytes < 0) {
        std::fprintf(stderr, "bench_let_model: the tree of %d for %d does not fit %lld bytes\n", a, b,
                     static_cast<long long>(cap));
        return 1;
      }
      letb[a * np + b] = bytes;
      lete[a * np + b] = essential_entries(buf);
      if (bigb < 0 || bytes > letb[a * np + bigb]) bigb = b;
    }
    double t3 = omp_get_wtime();
    tpack += t3 - t2;
    const WalkLayout& L = walk_layout();
    const int32_t end = L.w[0].skip, ntp = parms.ntreepart;
    omp_set_num_threads(nthreads);
#pragma omp parallel for schedule(dynamic, 4)
    for (int b = 0; b < np; ++b) {
      const std::vector<double>& s = D[b].s;
      const int ns = static_cast<int>(s.size() / 4);
      int64_t c = 0;
      for (int j = 0; j < ns; ++j) c += count_walk(L.w, end, ntp, s[4 * j], s[4 * j + 1], s[4 * j + 2], s[4 * j + 3], wsup, theta2);
      cnt[a * np + b] = ns > 0 ? static_cast<double>(c) / ns : 0.0;
    }
    double t4 = omp_get_wtime();
    tcount += t4 - t3;
    // The rate: the samples of the receiver of the largest tree walked over
    // it as received, and their counts against the walk over the whole tree.
    {
      const int64_t bytes = essential_pack(D[bigb].box, btree.treeacc, pos, buf, cap);
      RemoteEssential re;
      if (!essential_unpack(buf, bytes, re)) {
        std::fprintf(stderr, "bench_let_model: a tree exceeds the storage of received trees\n");
        return 1;
      }
      const std::vector<double>& s = D[bigb].s;
      const int ns = static_cast<int>(s.size() / 4);
      int64_t c = 0;
      for (int j = 0; j < ns; ++j) {
        const int64_t cl = count_walk(re.tree.w, re.tree.w[0].skip, re.tree.ntreepart, s[4 * j], s[4 * j + 1],
                                      s[4 * j + 2], s[4 * j + 3], wsup, theta2);
        const int64_t cf = count_walk(L.w, end, ntp, s[4 * j], s[4 * j + 1], s[4 * j + 2], s[4 * j + 3], wsup, theta2);
        if (cl != cf) ++mismatch;
        c += cl;
      }
      double sum = 0.0;
      int reps = 0;
      const double tt = omp_get_wtime();
      do {
        for (int j = 0; j < ns; ++j) {
          double ax, ay, az, pot;
          treef_remote(re.tree, s[4 * j], s[4 * j + 1], s[4 * j + 2], s[4 * j + 3], 0, btree.treeacc, neigh, ax,
                       ay, az, pot);
          sum += ax + pot;
        }
        ++reps;
      } while (omp_get_wtime() - tt < 2e-3);
      trate += omp_get_wtime() - tt;
      erate += static_cast<double>(c) * reps;
      if (sum == 12345.678) std::printf(" ");
    }
  }
  const double rate = trate / erate;

  // Per process: received tree entries and bytes, sent bytes, walk entries.
  std::vector<double> re(np, 0), rb(np, 0), sb(np, 0), wl(np, 0), wt(np, 0);
  for (int a = 0; a < np; ++a)
    for (int b = 0; b < np; ++b) {
      const double w = cnt[a * np + b] * D[b].n;  // b's particles over a's tree
      if (a == b) {
        wl[a] += w;
        wt[a] += w;
        continue;
      }
      re[b] += lete[a * np + b];
      rb[b] += letb[a * np + b];
      sb[a] += letb[a * np + b];
      wl[b] += w;  // with the trees: b walks a's tree
      wt[a] += w;  // today: a walks b's particles
    }
  auto mean = [np](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / np;
  };
  auto big = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::vector<double> nn(np);
  for (int b = 0; b < np; ++b) nn[b] = static_cast<double>(dom[b].hi - dom[b].lo);
  std::vector<double> ioLet(np);
  for (int b = 0; b < np; ++b) ioLet[b] = std::max(rb[b], sb[b]);
  const double ntrue = static_cast<double>(N) / np;
  const double today = 73.0 * ntrue * (np - 1);  // bytes sent (and received) per process
  const double net = 8.0 / 10e9;                  // seconds per byte of one process, 8 on a 10 GB/s node
  // Compute per process on one thread: the rest of the evaluation by the
  // particle, the gravity walks by the entry; the walks scaled back to the
  // whole domain when thinned.
  std::vector<double> cl(np), ct(np);
  for (int b = 0; b < np; ++b) {
    cl[b] = tsph * nn[b] + rate * wl[b] * k;
    ct[b] = tsph * nn[b] + rate * wt[b] * k;
  }
  double nmin = 1e300, nmax = 0;
  for (int b = 0; b < np; ++b) {
    nmin = std::min(nmin, nn[b]);
    nmax = std::max(nmax, nn[b]);
  }
  double nthin = 0;
  for (const Domain& d : D) nthin += d.n;
  nthin /= np;
  const double tall = omp_get_wtime() - t0;

  std::printf("let_model %s N=%lld P=%d decomposition %c, thinning k=%d (tree of %.0f particles per domain), %zu samples "
              "per domain, %d threads, %ld cores online\n",
              set.c_str(), static_cast<long long>(N), np, dec, k, nthin, static_cast<size_t>(nsamp), nthreads,
              sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("  particles per domain %.0f .. %.0f; counting walks over the trees as received differing from those "
              "over the whole tree: %lld\n",
              nmin, nmax, static_cast<long long>(mismatch));
  std::printf("  seconds: lay-out and cut %.1f, tree builds %.1f, packs %.1f, counting walks %.1f, all %.1f\n", tlay,
              tbuild, tpack, tcount, tall);
  std::printf("  rate of a walk entry (treef_remote over a received tree, one thread): %.2f ns\n", rate * 1e9);
  std::printf("  trees received per process: entries mean %.0f largest %.0f (%.1f n^2/3 of the tree's n), MB mean %.2f "
              "largest %.2f; MB sent largest %.2f\n",
              mean(re), big(re), mean(re) / std::pow(nthin, 2.0 / 3.0), mean(rb) / 1e6, big(rb) / 1e6,
              big(sb) / 1e6);
  std::printf("  today's exchange: MB sent per process %.1f (73 bytes x n x (P-1), n = %.0f)\n", today / 1e6, ntrue);
  std::printf("  walk entries per process (of the set counted): trees mean %.4g largest %.4g; today mean %.4g "
              "largest %.4g; own walks mean %.4g; per particle, trees: mean %.1f\n",
              mean(wl), big(wl), mean(wt), big(wt), [&] {
                double s = 0;
                for (int a = 0; a < np; ++a) s += cnt[a * np + a] * D[a].n;
                return s / np;
              }(),
              mean(wl) / nthin);
  std::printf("  projected seconds per evaluation, one thread per process, 8 processes on a 10 GB/s node, rest of the "
              "evaluation %.0f us per particle:\n",
              tsph * 1e6);
  std::printf("    trees: compute largest %.3f mean %.3f, network largest %.4f -> %.3f\n", big(cl), mean(cl),
              big(ioLet) * net, big(cl) + big(ioLet) * net);
  std::printf("    today: compute largest %.3f mean %.3f, network %.4f -> %.3f\n", big(ct), mean(ct), today * net,
              big(ct) + today * net);
  std::printf("TABLE %s|%lld|%d|%c|%d|%.0f|%.0f|%.2f|%.2f|%.1f|%.4g|%.4g|%.4g|%.4g|%.3f|%.4f|%.3f|%.3f|%.4f|%.3f|%.2f\n",
              set.c_str(), static_cast<long long>(N), np, dec, k, mean(re), big(re), mean(rb) / 1e6, big(rb) / 1e6,
              today / 1e6, mean(wl), big(wl), mean(wt), big(wt), big(cl), big(ioLet) * net,
              big(cl) + big(ioLet) * net, big(ct), today * net, big(ct) + today * net, rate * 1e9);
  return 0;
}
