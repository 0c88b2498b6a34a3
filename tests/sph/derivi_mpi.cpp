// One derivative evaluation of the same particle set on one process and on
// all the processes of the job, each holding the particles of its own region
// (slabs chosen here): densities, smoothing lengths, accelerations, energy
// rates, potentials and divergences agree with the one-process result within
// the iteration tolerance; the pair forces conserve momentum and energy
// across processes as on one.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/f1.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/planetesimalr4.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "sph/forcei.h"
#include "tree/tree.h"
#include "sph/exchange.h"
// The single-process fixtures of the derivative tests and the stand-ins for
// services not yet in the program (this test program is one source file).
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

namespace {

using sphtest::Particle;

struct Body {
  Particle p;
  int kind;  // iphase
};

struct Result {
  double h = 0, rho = 0, a[3] = {0, 0, 0}, du = 0, pot = 0, divv = 0, curlv = 0, tsn = 0, tsd = 0;
};

// The test's run options, applied after every reset.
struct Options {
  int iselfgrav = 0, iartvisc = 1;
  const char* encal = "i";
  int ibound = 0;  // 100: the locally isothermal disc energy and the second import
  int lgasdrag = 0;  // gas drag on the solids of type 1 (drag scheme 0)
  bool half = false;  // a second evaluation with only the even identities advanced
  double treeacc = 0.0;  // tree opening criterion (0: every node opened)
};

void apply(const Options& o) {
  typef.iselfgrav = o.iselfgrav;
  typef.iartvisc = o.iartvisc;
  cgas.encal = o.encal;
  if (o.encal[0] == 'a') {
    typef.ipdvwork = 1;
    typef.ishockheat = 1;
  }
  planetesimal_i.n_planetesimal_types = 1;
  typef.ibound = o.ibound;
  planet2.HoverR = 0.05;
  planetesimal_l.lgasdrag = o.lgasdrag;
  btree.treeacc = o.treeacc;
  typef.idragscheme = 0;
  typef.iplanetesimals = o.lgasdrag;
  planetesimal.prad(1) = 0.01;
  planetesimal.prho(1) = 3.0;
}

// With this set, evaluate_on loads its particles into the slots in reverse
// order.
bool reverse_slots = false;

// Loads the bodies selected by `mine` as own particles, with their global
// identities, and evaluates.  Returns the results by identity (1-based).
std::vector<Result> evaluate_on(const std::vector<Body>& all, const Options& o, int nproc, int rank,
                                const std::function<bool(const Body&)>& mine,
                                std::vector<int>* owned = nullptr) {
  sphtest::reset_run();
  apply(o);
  mpi.numproc = nproc;
  mpi.iproc = rank;
  std::vector<Particle> sel;
  std::vector<int> ids, kinds;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (mine(all[k])) {
      sel.push_back(all[k].p);
      ids.push_back(static_cast<int>(k) + 1);
      kinds.push_back(all[k].kind);
    }
  if (reverse_slots) {
    std::reverse(sel.begin(), sel.end());
    std::reverse(ids.begin(), ids.end());
    std::reverse(kinds.begin(), kinds.end());
  }
  sphtest::load(sel);
  ptmass.nptmass = 0;
  ptmass.nptmasstot = 0;
  for (const Body& b : all) ptmass.nptmasstot += b.kind >= 1 && b.kind <= 9;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const int32_t s = static_cast<int32_t>(i) + 1;
    unique.iunique(s) = ids[i];
    phase.iphase(s) = static_cast<int8_t>(kinds[i]);
    if (kinds[i] >= 1 && kinds[i] <= 9) {
      const int32_t n = ++ptmass.nptmass;
      ptmass.listpm(n) = s;
      ptmass.iptpart(s) = static_cast<int16_t>(n);
    }
  }
  sphtest::evaluate();
  if (o.half) {
    // The odd particles are not advanced now: they keep the values of the
    // first evaluation, are neighbours only, and have their densities
    // extrapolated; the even ones are evaluated again.
    int32_t n = 0;
    for (std::size_t i = 1; i <= sel.size(); ++i) {
      const bool cur = ids[i - 1] % 2 == 0;
      current.iscurrent(i) = cur;
      if (cur) curlist.listcur(++n) = static_cast<int32_t>(i);
      if (!cur) timei.it1(i) = timei.imaxstep;  // past its half step
    }
    curlist.nlst = n;
    for (std::size_t i = 1; i <= sel.size(); ++i) dum.dumxyzmh(5, i) *= 1.01;
    sphtest::evaluate();
  }
  std::vector<Result> r(all.size() + 1);
  for (std::size_t i = 1; i <= sel.size(); ++i) {
    Result& x = r[ids[i - 1]];
    x.h = dum.dumxyzmh(5, i);
    x.rho = densi.rho(i);
    for (int c = 0; c < 3; ++c) x.a[c] = f1.f1vxyzu(c + 1, i);
    x.du = f1.f1vxyzu(4, i);
    x.pot = ener1.poten(i);
    x.divv = divve.divv(i);
    x.curlv = divve.curlv(i);
    x.tsn = planetesimalr4.dragtsnum(i);
    x.tsd = planetesimalr4.dragtsden(i);
  }
  if (owned) *owned = ids;
  return r;
}

// Particle sets.
std::vector<Body> uniform_set(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<Body> b;
  const int n = 12;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        b.push_back({{i - 5.5 + 0.2 * u(g), j - 5.5 + 0.2 * u(g), k - 5.5 + 0.2 * u(g), 1.0, 1.2,
                      0.1 * u(g), 0.1 * u(g), 0.1 * u(g), 1.0 + 0.2 * u(g)},
                     0});
  return b;
}

// A centrally condensed cloud: density about r^-1.5 in a sphere of radius 6.
std::vector<Body> clustered_set(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Body> b;
  const int n = 1500;
  const double R = 6.0, M = n;
  for (int k = 0; k < n; ++k) {
    const double r = R * std::pow(u(g), 1.0 / 1.5);  // M(r) ~ r^1.5
    const double ct = 2 * u(g) - 1, st = std::sqrt(1 - ct * ct), ph = 2 * M_PI * u(g);
    const double rho = 1.5 * M / (4 * M_PI * R * R * R) * std::pow(r / R + 1e-3, -1.5);
    const double h = 1.2 * std::cbrt(1.0 / rho);
    b.push_back({{r * st * std::cos(ph), r * st * std::sin(ph), r * ct, 1.0, h, -0.05 * st * std::cos(ph),
                  -0.05 * st * std::sin(ph), -0.05 * ct, 1.0},
                 0});
  }
  return b;
}

// Gas lattice with a second, offset lattice of solid particles.
std::vector<Body> gas_solid_set(unsigned seed) {
  std::vector<Body> b = uniform_set(seed);
  const int n = 6;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        b.push_back({{2.0 * i - 5.0, 2.0 * j - 5.0, 2.0 * k - 5.0, 0.3, 2.4, 0.05, 0.0, -0.05, 1.0},
                     11});
  return b;
}

// A ring of gas in a disc at radius 30 from the rotation axis.
std::vector<Body> disc_set(unsigned seed) {
  std::vector<Body> b = uniform_set(seed);
  for (Body& x : b) x.p.x += 30.0;
  return b;
}

// The condensed cloud with two point masses on either side of its centre.
std::vector<Body> cloud_ptmass_set(unsigned seed) {
  std::vector<Body> b = clustered_set(seed);
  b.push_back({{-1.5, 0.2, 0.1, 30.0, 0.5, 0.0, 0.1, 0.0, 0.0}, 1});
  b.push_back({{1.7, -0.3, 0.0, 20.0, 0.5, 0.0, -0.1, 0.0, 0.0}, 1});
  return b;
}

struct Compare {
  double h = 0, rho = 0, a = 0, du = 0, pot = 0, divv = 0, curlv = 0, ts = 0;  // largest relative differences
};

double rms(const std::vector<Result>& ref, const std::vector<int>& ids,
           const std::function<double(const Result&)>& f) {
  double s = 0;
  for (int id : ids) s += f(ref[id]) * f(ref[id]);
  return std::sqrt(s / std::max<std::size_t>(1, ids.size()));
}

struct Case {
  const char* name;
  std::vector<Body> (*set)(unsigned);
  Options opt;
  bool empty_rank;  // the last process holds no particle
};

void check_case(const Case& c) {
  const int np = mpiu::size(), me = mpiu::rank();
  const std::vector<Body> all = c.set(17);
  // The one-process result, computed by every process alone.
  std::vector<int> allids;
  const std::vector<Result> ref =
      evaluate_on(all, c.opt, 1, 0, [](const Body&) { return true; }, &allids);
  // Slabs in x, of equal width over the set's extent; with empty_rank the
  // last process gets none (when there are two processes or more).
  double xmin = 1e30, xmax = -1e30;
  for (const Body& b : all) {
    xmin = std::min(xmin, b.p.x);
    xmax = std::max(xmax, b.p.x);
  }
  const int nslab = (c.empty_rank && np > 1) ? np - 1 : np;
  auto owner = [&](const Body& b) {
    int s = static_cast<int>((b.p.x - xmin) / (xmax - xmin + 1e-9) * nslab);
    return std::min(s, nslab - 1);
  };
  std::vector<int> ids;
  const std::vector<Result> got =
      evaluate_on(all, c.opt, np, me, [&](const Body& b) { return owner(b) == me; }, &ids);
  int32_t nmine = static_cast<int32_t>(ids.size());
  EXPECT_EQ(mpiu::sum_all(nmine), static_cast<int32_t>(all.size())) << c.name;
  if (c.empty_rank && np > 1 && me == np - 1) {
    EXPECT_EQ(nmine, 0);
  }

  // Scales of the quantities over the whole set (the same on every process).
  const double ascale = rms(ref, allids, [](const Result& r) {
    return std::sqrt(r.a[0] * r.a[0] + r.a[1] * r.a[1] + r.a[2] * r.a[2]);
  });
  const double duscale = rms(ref, allids, [](const Result& r) { return r.du; }) + 1e-30;
  const double potscale = rms(ref, allids, [](const Result& r) { return r.pot; }) + 1e-30;
  std::vector<int> gasids;
  for (int id : allids)
    if (all[id - 1].kind == 0 || all[id - 1].kind >= 10) gasids.push_back(id);
  const double dvscale = rms(ref, gasids, [](const Result& r) { return r.divv; }) + 1e-30;
  const double cvscale = rms(ref, gasids, [](const Result& r) { return r.curlv; }) + 1e-30;
  const double tnscale = rms(ref, allids, [](const Result& r) { return r.tsn; }) + 1e-30;
  const double tdscale = rms(ref, allids, [](const Result& r) { return r.tsd; }) + 1e-30;
  Compare worst;
  for (int id : ids) {
    if (c.opt.half && id % 2 != 0) continue;
    const Result &x = got[id], &y = ref[id];
    // A point mass has no density, and keeps its old divergence and curl.
    const bool ptm = all[id - 1].kind >= 1 && all[id - 1].kind <= 9;
    if (!ptm) {
      worst.h = std::max(worst.h, std::fabs(x.h - y.h) / y.h);
      worst.rho = std::max(worst.rho, std::fabs(x.rho - y.rho) / y.rho);
      worst.divv = std::max(worst.divv, std::fabs(x.divv - y.divv) / dvscale);
      worst.curlv = std::max(worst.curlv, std::fabs(x.curlv - y.curlv) / cvscale);
    }
    if (c.opt.lgasdrag)  // (the drag sums hold old values when the drag is off)
      worst.ts = std::max({worst.ts, std::fabs(x.tsn - y.tsn) / tnscale, std::fabs(x.tsd - y.tsd) / tdscale});
    double da = 0;
    for (int k = 0; k < 3; ++k) da += (x.a[k] - y.a[k]) * (x.a[k] - y.a[k]);
    worst.a = std::max(worst.a, std::sqrt(da) / ascale);
    worst.du = std::max(worst.du, std::fabs(x.du - y.du) / duscale);
    worst.pot = std::max(worst.pot, std::fabs(x.pot - y.pot) / potscale);
  }
  // The iteration's convergence decisions are the same as on one process
  // (the same sums, in another order), so everything agrees to the rounding
  // of the 4-byte stored values; an exchange fault shows on every border
  // particle far beyond this.  (A particle stopping one pass earlier would
  // differ by the iteration tolerance, 1e-3 of h.)
  EXPECT_LT(worst.h, 1e-5) << c.name;
  EXPECT_LT(worst.rho, 1e-5) << c.name;
  // With an opening criterion each process walks a tree of its own
  // particles, so the gravity differs by the tree's own error.
  const double gtol = c.opt.treeacc > 0 ? 5e-3 : 1e-5;
  EXPECT_LT(worst.a, gtol) << c.name;
  EXPECT_LT(worst.du, 1e-5) << c.name;
  EXPECT_LT(worst.pot, gtol) << c.name;
  EXPECT_LT(worst.divv, 1e-4) << c.name;
  EXPECT_LT(worst.curlv, 1e-4) << c.name;
  EXPECT_LT(worst.ts, 1e-5) << c.name;
  if (me == 0)
    std::printf("  %-22s np=%d worst h %.1e rho %.1e a %.1e du %.1e pot %.1e divv %.1e curlv %.1e ts %.1e\n",
                c.name, np, worst.h, worst.rho, worst.a, worst.du, worst.pot, worst.divv,
                worst.curlv, worst.ts);

  // Momentum and energy of the pair forces over all processes, as on one
  // (when every particle is advanced: a neighbour not advanced now takes no
  // share of the pair's force).
  if (c.opt.half) return;
  double tot[4] = {0, 0, 0, 0}, totref[4] = {0, 0, 0, 0}, scale[2] = {0, 0};
  for (int id : ids) {
    const Body& b = all[id - 1];
    const double v[3] = {b.p.vx, b.p.vy, b.p.vz};
    for (int k = 0; k < 3; ++k) {
      tot[k] += b.p.m * got[id].a[k];
      scale[0] += b.p.m * std::fabs(got[id].a[k]);
      tot[3] += b.p.m * v[k] * got[id].a[k];
      scale[1] += std::fabs(b.p.m * v[k] * got[id].a[k]);
    }
    tot[3] += b.p.m * got[id].du;
    scale[1] += std::fabs(b.p.m * got[id].du);
  }
  for (int id : allids) {
    const Body& b = all[id - 1];
    const double v[3] = {b.p.vx, b.p.vy, b.p.vz};
    for (int k = 0; k < 3; ++k) {
      totref[k] += b.p.m * ref[id].a[k];
      totref[3] += b.p.m * v[k] * ref[id].a[k];
    }
    totref[3] += b.p.m * ref[id].du;
  }
  mpiu::sum_all(tot, 4);
  mpiu::sum_all(scale, 2);
  if (c.opt.iselfgrav == 0) {
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(tot[k]), 1e-12 * scale[0]) << c.name << k;
  } else if (c.opt.treeacc == 0) {
    // Gravity is summed directly and exactly pairwise as on one process.
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(std::fabs(tot[k] - totref[k]), 1e-9 * scale[0]) << c.name << k;
  }
  if (c.opt.encal[0] == 'a' && c.opt.iselfgrav == 0) {
    EXPECT_LT(std::fabs(tot[3]), 2e-6 * scale[1]) << c.name;
    EXPECT_LT(std::fabs(totref[3]), 2e-6 * scale[1]) << c.name;
  }
}

TEST(DeriviMpi, SameResultOnOneAndOnAllProcesses) {
  const Case cases[] = {
      {"uniform isothermal", uniform_set, {0, 1, "i"}, false},
      {"uniform adiabatic", uniform_set, {0, 2, "a"}, false},
      {"uniform, empty rank", uniform_set, {0, 1, "a"}, true},
      {"clustered self-grav", clustered_set, {1, 1, "i"}, false},
      {"gas+solid self-grav", gas_solid_set, {1, 1, "i"}, false},
      {"disc energy", disc_set, {0, 1, "i", 100}, false},
      {"cloud+point masses", cloud_ptmass_set, {1, 1, "i"}, false},
      {"gas+solid drag", gas_solid_set, {0, 1, "i", 0, 1}, false},
      {"half advanced", uniform_set, {0, 1, "a", 0, 0, true}, false},
      {"clustered, tree gravity", clustered_set, {1, 1, "i", 0, 0, false, 0.5}, false},
  };
  for (const Case& c : cases) check_case(c);
}

// The same evaluation on all processes twice, then with the slots of every
// process in reverse order, on 3 threads, with the pair forces cut into
// stretches of a few dozen places (the imported particles' halves then go to
// many stretches), and with every tree walk made alone (the received
// particles' neighbour walks too): every particle's results are the same to
// the last bit (returned sums are taken in rank order, and no sum depends on
// slot order, thread timing, the cut or the grouping of walks).
TEST(DeriviMpi, ResultsAreBitIdenticalOnRepeatInAnySlotOrderAndThreadCount) {
  const int np = mpiu::size(), me = mpiu::rank();
  const Options opts[] = {{1, 1, "a", 0, 0, false, 0.5}};
  for (const Options& o : opts) {
    const std::vector<Body> all = clustered_set(23);
    auto mine = [&](const Body& b) {
      const double t = std::atan2(b.p.y, b.p.x) + M_PI;  // wedges about the z axis
      return std::min(static_cast<int>(t / (2 * M_PI) * np), np - 1) == me;
    };
    // Every result but the drag sums (no drag here: they hold what the slot
    // held before).
    auto bytes = [](const std::vector<Result>& r, const std::vector<int>& ids) {
      std::vector<std::string> b(r.size());
      for (int id : ids) b[id].assign(reinterpret_cast<const char*>(&r[id]), offsetof(Result, tsn));
      return b;
    };
    std::vector<int> ids;
    const auto ref = bytes(evaluate_on(all, o, np, me, mine, &ids), ids);
    const int before = omp_get_max_threads();
    for (int run = 0; run < 5; ++run) {
      reverse_slots = run == 1;
      omp_set_num_threads(run == 2 ? 3 : before);
      const int64_t was = run == 3 ? forcei_stretch_places(40) : 0;
      tree_walk_grouped = run != 4;
      std::vector<int> ids2;
      const auto got = bytes(evaluate_on(all, o, np, me, mine, &ids2), ids2);
      if (run == 3) forcei_stretch_places(was);
      tree_walk_grouped = true;
      reverse_slots = false;
      omp_set_num_threads(before);
      int differ = 0;
      std::string which;
      for (int id : ids)
        if (got[id] != ref[id]) {
          if (++differ <= 3) {
            which += " id " + std::to_string(id) + ":";
            for (std::size_t w = 0; w < offsetof(Result, tsn) / 8; ++w)
              if (got[id].compare(8 * w, 8, ref[id], 8 * w, 8) != 0) which += " " + std::to_string(w);
          }
        }
      EXPECT_EQ(differ, 0) << "run " << run << " gravity " << o.iselfgrav << " on rank " << me << which;
    }
  }
}

}  // namespace
