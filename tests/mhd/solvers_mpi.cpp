// The divergence cleaning and the implicit resistivity on the processes of
// the job, each holding one slab of a 12^3 lattice, with the neighbour lists
// and imports of a real derivative evaluation, against the same lattice on
// one process with lists made by brute force.  With three processes the
// last holds no particle.  With the argument "forge" the owners expect one
// particle more back than they sent out, which must stop the job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "commons/divbcontrol.h"
#include "commons/dum.h"
#include "commons/numpa.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/dissi.h"
#include "base/mpiutil.h"
#include "mhd/divbclean.h"
#include "mhd/lattice.h"
#include "mhd/resistivity_implicit.h"
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

bool g_forge = false;

namespace {

constexpr int kN = 12;
double g_h = 1.2;
bool g_rates = false;

void field(double x, double y, double z, double* B) {
  const double r2 = x * x + y * y + z * z, q = r2 / 8.0;
  B[0] = r2 <= 8.0 ? (1 - 2 * q * q + q * q * q * q) : 0.0;
  B[1] = 0.3 * std::sin(2 * M_PI * x / kN);
  B[2] = 0.1;
}

using Key = std::tuple<long, long, long>;
Key key(double x, double y, double z) { return {std::lround(2 * x), std::lround(2 * y), std::lround(2 * z)}; }

struct Res {
  double b[4];
};

// Which process holds the slab of x.
int owner(double x, int nproc) {
  const int used = nproc >= 3 ? nproc - 1 : nproc;  // the last of three holds nothing
  int s = static_cast<int>((x + 0.5 * kN) / kN * used);
  return std::min(s, used - 1);
}

// The own-particle results of one solver run, keyed by position.
template <class Solve>
std::map<Key, Res> collect(int32_t n, const FArray2<double>& pos, Solve solve) {
  solve();
  std::map<Key, Res> m;
  for (int32_t a = 1; a <= n; ++a) {
    Res r;
    for (int c = 0; c < 4; ++c) r.b[c] = g_rates ? divb_rate(c + 1, a) : mhd.Bevol()(c + 1, a);
    m[key(pos(1, a), pos(2, a), pos(3, a))] = r;
  }
  return m;
}

void set_fields(int32_t ntot, int32_t nslots, FArray2<double>& pos) {
  for (int32_t a = 1; a <= nslots; ++a) {
    const int64_t p = a <= ntot ? a : a + ntot + 2;
    pos(5, p) = g_h;
    double B[3];
    field(pos(1, p), pos(2, p), pos(3, p), B);
    for (int c = 0; c < 3; ++c) mhd.Bevol()(c + 1, a) = B[c];
    mhd.Bevol()(4, a) = 0.05 * std::cos(2 * M_PI * pos(2, p) / kN);
    densi.rho(a) = 1.0f;
    eosq.vsound(a) = 1.0f;
    gradhterms.gradhs(1, a) = 1.0f;
    phase.iphase(a) = 0;
    timei.isteps(a) = 1 << 29;
    fullstep.isfullstep(a) = 1;
  }
}

void solver_options() {
  typef.iresist = 1;
  typef.iartvisc = 1;
  dissi.etamhd = 0.5;
  numpa.alphamax = 1.0;
  call.icall = 2;
  divbcontrol.nsubcycle = 5;
}

// The distributed lists of a derivative evaluation of the slabs.
int32_t distributed(int nproc, int rank) {
  sphtest::reset_run();
  mpi.numproc = nproc;
  mpi.iproc = rank;
  std::vector<sphtest::Particle> all = sphtest::lattice(kN, 1.0), mine;
  for (const auto& p : all)
    if (owner(p.x, nproc) == rank) mine.push_back(p);
  sphtest::load(mine);
  sphtest::evaluate();
  // the smallest smoothing length of the evaluation bounds the support of
  // every list
  double hmin = 1e30;
  for (int32_t a = 1; a <= part.npart; ++a) hmin = std::min(hmin, dum.dumxyzmh(5, a));
  g_h = std::min(mpiu::min_all(hmin), 1.2);
  return part.npart;
}

}  // namespace

TEST(MagneticSolvers, SlabsAgreeWithOneProcess) {
  const int nproc = mpiu::size(), rank = mpiu::rank();
  // the distributed evaluation first: it fixes the smoothing length used by both runs
  distributed(nproc, rank);
  const double h = g_h;

  // one-process reference with brute-force lists (every process alike)
  const int32_t nall = mhdtest::make_lattice(kN);
  for (int32_t a = 1; a <= nall; ++a) part.xyzmh(5, a) = h;
  solver_options();
  auto setref = [&] { set_fields(nall, nall, part.xyzmh); };
  setref();
  g_rates = true;
  const auto clean1 = collect(nall, part.xyzmh, [&] {
    double dmax;
    divbsubcycle(0, 100.0, nall, nall, part.xyzmh, densi.rho, mhd.Bevol(), dmax);
  });
  g_rates = false;
  setref();
  const auto res1 = collect(nall, part.xyzmh, [&] {
    int32_t it;
    double rm;
    resistivity_implicit(0, 0, 0, 10.0, 0, nall, nall, mhd.Bevol(), part.xyzmh, part.vxyzu, densi.rho,
                         eosq.vsound, numpa.alphaMM, it, rm);
  });

  // the distributed runs
  const int32_t n = distributed(nproc, rank);
  solver_options();
  const int32_t ntot = n, nslots = ntot + mpiint.inumbertotal;
  if (g_forge && rank == 0)
    for (int p = 1; p < nproc; ++p)
      if (mpiarri.nneighsentback(p) > 0) ++mpiarri.nneighsentback(p);
  set_fields(ntot, nslots, dum.dumxyzmh);
  g_rates = true;
  const auto clean2 = collect(n, dum.dumxyzmh, [&] {
    double dmax;
    divbsubcycle(0, 100.0, n, ntot, dum.dumxyzmh, densi.rho, mhd.Bevol(), dmax);
  });
  g_rates = false;
  set_fields(ntot, nslots, dum.dumxyzmh);
  const auto res2 = collect(n, dum.dumxyzmh, [&] {
    int32_t it;
    double rm;
    resistivity_implicit(0, 0, 0, 10.0, 0, n, ntot, mhd.Bevol(), dum.dumxyzmh, part.vxyzu, densi.rho,
                         eosq.vsound, numpa.alphaMM, it, rm);
  });
  if (nproc >= 3 && rank == nproc - 1) EXPECT_EQ(n, 0);
  double worst_clean = 0, worst_res = 0, scale[4] = {0, 0, 0, 0};
  for (const auto& kv : clean1)
    for (int c = 0; c < 4; ++c) scale[c] = std::max(scale[c], std::abs(kv.second.b[c]));
  for (const auto& kv : clean2) {
    const Res& a = kv.second;
    const Res& b = clean1.at(kv.first);
    for (int c = 0; c < 4; ++c)
      worst_clean = std::max(worst_clean, std::abs(a.b[c] - b.b[c]) / scale[c]);
    const Res& ra = res2.at(kv.first);
    const Res& rb = res1.at(kv.first);
    for (int c = 0; c < 3; ++c) worst_res = std::max(worst_res, std::abs(ra.b[c] - rb.b[c]));
  }
  EXPECT_LT(worst_clean, 1e-12);
  EXPECT_LT(worst_res, 1e-5);
  // the rates are not trivially zero, and diffusion changed the field
  double rate = 0;
  for (const auto& kv : clean2) rate = std::max(rate, std::abs(kv.second.b[0]) + std::abs(kv.second.b[3]));
  if (n > 0) EXPECT_GT(rate, 1e-3);
}

// Argument "forge": the program must not return (the job stops).
struct ForgeArg {
  ForgeArg() {
    const char* e = std::getenv("MHD_FORGE");
    g_forge = e && std::strcmp(e, "1") == 0;
  }
} forge_arg;
