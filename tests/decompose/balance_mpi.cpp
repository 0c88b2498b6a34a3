// Migration on several processes: after every balance each live particle
// sits on the process its position names, and the particles gathered by
// identity are the same set as before, every carried quantity equal bit for
// bit, point masses with their tables; slots are dense with the holes
// listed, dump positions a permutation, and every particle in the bin of its
// step.  Uniform, clustered and disc sets, an empty process, 0.1 %, 10 % and
// 100 % of the particles moved, every decomposition letter the process count
// allows.  Also the fits themselves: the recentring, the bisection quirks, and
// the decomposition state equal on every process.
//
// With TARKU_BALANCE_FAULT set, the test Fault instead runs one of the limit
// or fault scenarios; balance_fault_test.cpp starts it under mpirun.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "commons/mpiall.h"
#include "commons/mpiarrr.h"
#include "commons/planet2.h"
#include "commons/planetesimal_i.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "decompose/balfix.h"
#include "dump/dumpfixture.h"
#include "decompose/gatherall.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace {

using namespace balfix;

int me() { return mpiu::rank(); }
int np() { return mpiu::size(); }

void start(const char* type) {
  testutil::start_process();
  mpi.numproc = np();
  mpi.iproc = me();
  mpichar.mpitype = type;
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;
  mpireal.rhocentre = 0.0;
  planet2.phirange = 2.0;
}

// All live records of all processes, sorted by identity.
std::vector<Rec> gather_all() {
  std::vector<Rec> mine = local_records();
  std::vector<unsigned char> buf;
  for (const Rec& r : mine) {
    put(buf, r.id);
    put(buf, static_cast<int32_t>(r.bytes.size()));
    buf.insert(buf.end(), r.bytes.begin(), r.bytes.end());
  }
  const std::vector<unsigned char> all = decompfix::gather_everywhere(buf, MPI_BYTE);
  const int total = static_cast<int>(all.size());
  std::vector<Rec> out;
  std::size_t pos = 0;
  while (pos < static_cast<std::size_t>(total)) {
    Rec r;
    int32_t len = 0;
    std::memcpy(&r.id, &all[pos], 8);
    std::memcpy(&len, &all[pos + 8], 4);
    pos += 12;
    r.bytes.assign(all.begin() + static_cast<long>(pos), all.begin() + static_cast<long>(pos + len));
    pos += static_cast<std::size_t>(len);
    out.push_back(std::move(r));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The checks after a balance, given the set gathered before it.
void expect_after(const std::vector<Rec>& before, const std::string& what) {
  balance_check_local(true);  // stops the job on a breach, with its line
  const std::vector<Rec> after = gather_all();
  ASSERT_EQ(after.size(), before.size()) << what;
  for (std::size_t k = 0; k < after.size(); ++k) {
    ASSERT_EQ(after[k].id, before[k].id) << what;
    if (k > 0) {
      ASSERT_NE(after[k].id, after[k - 1].id) << what;
    }
    ASSERT_TRUE(after[k].bytes == before[k].bytes) << what << " identity " << after[k].id;
  }
  const int32_t nlive = static_cast<int32_t>(local_records().size());
  EXPECT_EQ(mpiu::sum_all(nlive), static_cast<int32_t>(before.size())) << what;
  int32_t npm = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    EXPECT_EQ(dum.dumxyzmh(1, i), part.xyzmh(1, i));
    EXPECT_EQ(dum.dumvxyzu(4, i), part.vxyzu(4, i));
    EXPECT_EQ(current.iscurrent(i), 0);
    if (phase.iphase(i) >= 1 && phase.iphase(i) <= 9) ++npm;
  }
  EXPECT_EQ(npm, ptmass.nptmass) << what;
  EXPECT_EQ(ptmass.nptmasstot, mpiu::sum_all(ptmass.nptmass)) << what;
}

TEST(BalanceMpi, EveryLetterShapeAndFractionKeepsEveryParticleOnItsOwner) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  // Each set once with each fraction moved over the letters (the first
  // balance of every case moves most of the particles anyway).
  struct Mix {
    Shape s;
    double f;
  };
  const Mix mixes[] = {{Shape::Uniform, 0.001}, {Shape::Clustered, 0.1}, {Shape::Disc, 1.0},
                       {Shape::Disc, 0.001},    {Shape::Uniform, 0.1},   {Shape::Clustered, 1.0}};
  uint64_t seed = 1;
  int m = 0;
  for (const char* type : decompfix::letters())
    for (int rep = 0; rep < 2; ++rep, ++m) {
      const Shape s = mixes[m % 6].s;
      const double f = mixes[m % 6].f;
        start(type);
        reset_decomposition_fit();
        ++seed;
        // The last process starts empty; the others hold different counts.
        const int32_t n = me() == np() - 1 && np() > 1 ? 0 : 300 + 90 * me();
        fill(s, n, n / 20, me() % 2 == 0 && n > 0 ? 2 : 0, seed);
        mpireal.rhocentre = 1.0;
        ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
        const std::string what = std::string(type) + " " + name(s) + " " + std::to_string(f);
        std::vector<Rec> before = gather_all();
        balance();
        expect_after(before, what + " first");
        // Some of the settled particles move somewhere else, then again.
        scramble(s, f, seed + 1000);
        before = gather_all();
        balance();
        expect_after(before, what + " second");
        if (::testing::Test::HasFatalFailure()) return;
      }
}

// The nearest gas named by a solid is a slot of its process: after a
// migration a particle names the same gas particle as before, or none when
// it or that gas particle changed process; on one process every name is kept.
TEST(BalanceMpi, NearestGasFollowsItsParticleOrIsForgotten) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  start("d");
  reset_decomposition_fit();
  fill(Shape::Clustered, 600 + 50 * me(), 30, 2, 91);
  mpireal.rhocentre = 1.0;
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  const auto id = [](int32_t s) { return unique.iunique(sort.idumpslot(s)); };
  std::vector<int32_t> live;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) != -1) live.push_back(i);
  std::vector<int64_t> pairs;  // identity, identity of its nearest gas
  for (std::size_t k = 0; k < live.size(); ++k) {
    const int32_t i = live[k];
    planetesimal_i.inearplan(i) = k % 7 == 3 ? 0 : live[(k * 37 + 11) % live.size()];
    pairs.push_back(id(i));
    pairs.push_back(planetesimal_i.inearplan(i) == 0 ? 0 : id(planetesimal_i.inearplan(i)));
  }
  const std::vector<int64_t> all = decompfix::gather_everywhere(pairs, MPI_INT64_T);
  std::map<int64_t, int64_t> before;
  for (std::size_t k = 0; k + 1 < all.size(); k += 2) before[all[k]] = all[k + 1];
  balance();
  int32_t kept = 0, named = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    if (before.at(id(i)) != 0) ++named;
    const int32_t j = planetesimal_i.inearplan(i);
    if (j == 0) continue;
    ASSERT_GE(j, 1);
    ASSERT_LE(j, part.npart);
    EXPECT_NE(phase.iphase(j), -1);
    EXPECT_EQ(id(j), before.at(id(i))) << "identity " << id(i);
    ++kept;
  }
  if (np() == 1) {
    EXPECT_EQ(kept, named);
  } else {
    EXPECT_GT(mpiu::sum_all(kept), 0);
    EXPECT_LT(mpiu::sum_all(kept), mpiu::sum_all(named));
  }
}

TEST(BalanceMpi, DecompositionStateIsTheSameOnEveryProcess) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  for (const char* type : decompfix::letters()) {
    start(type);
    reset_decomposition_fit();
    fill(Shape::Clustered, 500 + 100 * me(), 5, 0, 77);
    mpireal.rhocentre = 0.5;
    balance();
    double v[8] = {mpireal.xcentre, mpireal.ycentre, mpireal.zcentre, 0, 0, 0, 0, 0};
    for (int a = 1; a <= 3; ++a) v[2 + a] = mpiarri.nsplit(a);
    double sum = 0;
    for (int k = 1; k <= nsplitcart + 2 * np(); ++k) sum += mpiarrr.splitpos(k) * k;
    v[6] = sum;
    double lo[8], hi[8];
    MPI_Allreduce(v, lo, 8, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(v, hi, 8, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(lo[k], hi[k]) << type << " entry " << k;
  }
}

TEST(BalanceMpi, RecentringTakesTheDensestGasOfTheHighestRank) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  start("r");
  fill(Shape::Uniform, 200, 0, 0, 5);
  for (int32_t i = 1; i <= part.npart; ++i) densi.rho(i) = 1.0f;
  // Equal maxima on every process: the highest rank's particle wins; on
  // each process the first slot of the maximum.
  const int32_t slot = 10 + me();
  densi.rho(slot) = densi.rho(slot + 5) = 7.0f;
  phase.iphase(slot) = phase.iphase(slot + 5) = 0;
  part.xyzmh(1, slot) = dum.dumxyzmh(1, slot) = 0.1 * (me() + 1);
  part.xyzmh(2, slot) = dum.dumxyzmh(2, slot) = -0.2;
  part.xyzmh(3, slot) = dum.dumxyzmh(3, slot) = 0.3;
  // A denser solid particle does not count.
  phase.iphase(3) = 11;
  densi.rho(3) = 50.0f;
  mpireal.rhocentre = 7.0;  // equal to the maximum: unchanged
  balance();
  EXPECT_EQ(mpireal.xcentre, 0.0);
  start("r");
  fill(Shape::Uniform, 200, 0, 0, 5);
  for (int32_t i = 1; i <= part.npart; ++i) densi.rho(i) = 1.0f;
  densi.rho(slot) = densi.rho(slot + 5) = 7.0f;
  phase.iphase(slot) = phase.iphase(slot + 5) = 0;
  part.xyzmh(1, slot) = dum.dumxyzmh(1, slot) = 0.1 * (me() + 1);
  part.xyzmh(2, slot) = dum.dumxyzmh(2, slot) = -0.2;
  part.xyzmh(3, slot) = dum.dumxyzmh(3, slot) = 0.3;
  mpireal.rhocentre = 6.5;
  const std::vector<Rec> before = gather_all();
  balance();
  EXPECT_EQ(mpireal.xcentre, 0.1 * np());
  EXPECT_EQ(mpireal.ycentre, -0.2);
  EXPECT_EQ(mpireal.zcentre, 0.3);
  expect_after(before, "recentred");
  // Without gas of positive density anywhere the centre stays, even below a
  // negative threshold.
  start("r");
  fill(Shape::Uniform, 100, 0, 0, 6);
  for (int32_t i = 1; i <= part.npart; ++i) densi.rho(i) = 0.0f;
  mpireal.xcentre = 0.25;
  mpireal.rhocentre = -1.0;
  balance();
  EXPECT_EQ(mpireal.xcentre, 0.25);
}

TEST(BalanceMpi, BinaryCutOfANodeMetAtItsMidpointStaysThere) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  if (np() != 2) GTEST_SKIP();
  start("b");
  clear(300);
  // Box -1..1 on every axis (two corner particles on process 1); 101
  // particles at x > 0 inside it: the count above the midpoint equals the
  // target 202 / 2 at the first pass.  The corner at the upper bounds lies
  // outside the node (upper bounds excluded).
  const int32_t n = 101;
  part.npart = n;
  for (int32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / (n + 1);
    part.xyzmh(1, i) = me() == 0 ? t : -t;
    part.xyzmh(2, i) = t - 0.5;
    part.xyzmh(3, i) = 0.5 - t;
  }
  if (me() == 1) {
    for (int a = 1; a <= 3; ++a) {
      part.xyzmh(a, 1) = 1.0;
      part.xyzmh(a, 2) = -1.0;
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    part.xyzmh(5, i) = 0.1;
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    timei.isteps(i) = 8;
    sort.idumpslot(i) = sort.idumporder(i) = i;
    unique.iunique(i) = 1000 * (me() + 1) + i;
  }
  active.nactive = n;
  const std::vector<Rec> before = gather_all();
  balance();
  // The first trial, the midpoint 0 of the box, leaves the target above it
  // and is kept as the cut.
  EXPECT_EQ(mpiarrr.splitpos(nsplitcart + 1), 0.0);
  expect_after(before, "binary");
}

TEST(BalanceMpi, CartesianBoundaryWithNothingBelowStopsAfterOneStep) {
  if (std::getenv("TARKU_BALANCE_FAULT")) GTEST_SKIP();
  if (np() != 4) GTEST_SKIP();
  start("c");
  reset_decomposition_fit();
  clear(200);
  part.npart = 50;
  for (int32_t i = 1; i <= 50; ++i) {
    part.xyzmh(1, i) = 0.9 + 0.002 * i;   // all above the guess 0.5 on x
    part.xyzmh(2, i) = 0.02 * i - 0.5;    // spread on y
    part.xyzmh(3, i) = 0.01 * me();
    part.xyzmh(5, i) = 0.1;
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    timei.isteps(i) = 4;
    sort.idumpslot(i) = sort.idumporder(i) = i;
    unique.iunique(i) = 1000 * (me() + 1) + i;
  }
  active.nactive = 50;
  const std::vector<Rec> before = gather_all();
  balance();
  EXPECT_EQ(mpiarri.nsplit(1), 2);
  EXPECT_EQ(mpiarri.nsplit(2), 2);
  EXPECT_EQ(mpiarri.nsplit(3), 1);
  // Box on x from +1e-30 to 1.0: guess 0.5, moved up by one initial step.
  const double boxmax = 0.9 + 0.002 * 50;
  const double guess = 1e-30 + (boxmax - 1e-30) / 2;
  EXPECT_EQ(mpiarrr.splitpos(1), guess + 0.5 * (guess - 1e-30));
  EXPECT_EQ(mpiarrr.splitpos(2), boxmax);
  expect_after(before, "cartesian");

}

// A one-section dump written by one process (split_dump_test.cpp writes it)
// read here by every process: the shares are the section, each slot once,
// with the point masses linked where their particles went; then a balance
// keeps every invariant.
TEST(BalanceMpi, SplitDump) {
  const char* path = std::getenv("TARKU_SPLIT_DUMP");
  if (!path) GTEST_SKIP();
  start(std::getenv("TARKU_SPLIT_TYPE"));
  dumptest::reset_state();
  dumptest::run_options();
  ASSERT_EQ(dumptest::read_dump(path), 0);
  // The restart sort reorders the slots after the read; the evolution
  // driver then links the point masses to their slots again.
  for (int32_t i = 1; i <= part.npart; ++i) ptmass.iptpart(i) = 0;
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) ptmass.iptpart(ptmass.listpm(k)) = static_cast<int16_t>(k);
  std::vector<int64_t> mine;
  for (int32_t i = 1; i <= part.npart; ++i) {
    mine.push_back(unique.iunique(sort.idumpslot(i)));
    if (phase.iphase(i) == -1) continue;
    const int32_t owner = mpichar.mpitype == "s"
                              ? split_sphere_owner(np(), part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i))
                              : classify(mpichar.mpitype[0], part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i));
    EXPECT_EQ(owner, me());
  }
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    EXPECT_EQ(ptmass.iptpart(ptmass.listpm(k)), k);
    EXPECT_EQ(phase.iphase(ptmass.listpm(k)), 1);
  }
  EXPECT_EQ(ptmass.nptmasstot, 2);
  EXPECT_EQ(mpiu::sum_all(inactive.nlistinactive), 3);
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) EXPECT_EQ(phase.iphase(inactive.listinactive(k)), -1);
  std::vector<int64_t> all = decompfix::gather_everywhere(mine, MPI_INT64_T);
  const int total = static_cast<int>(all.size());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(total, 200);
  for (int k = 0; k < 200; ++k) EXPECT_EQ(all[static_cast<std::size_t>(k)], k + 1);
  // The next balance keeps the particles where the owner rule of the run
  // puts them (under "s": all on process 0).
  active.nactive = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) != -1) ++active.nactive;
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    for (int k = 1; k <= 4; ++k) dum.dumvxyzu(k, i) = part.vxyzu(k, i);
    dum.dumalpha(i) = numpa.alphaMM(i);
  }
  const std::vector<Rec> before = gather_all();
  balance();
  expect_after(before, "after split");
  if (me() == 0) fio::write_free(6, {" split dump checked"});
}

// Limits and faults: each scenario either passes its limit (status 0, the
// job ends normally) or must stop the whole job with its line.
TEST(BalanceMpi, Fault) {
  const char* f = std::getenv("TARKU_BALANCE_FAULT");
  if (!f) GTEST_SKIP();
  const std::string fault(f);
  start("d");
  if (np() != 2) return;
  // Disc about the origin on two processes: z >= 0 is process 0, z < 0
  // process 1.
  auto lay = [](int32_t nlive, int32_t nslots, double z) {
    clear(std::min(nslots + 10, idim));
    part.npart = nslots;
    for (int32_t i = 1; i <= nslots; ++i) {
      phase.iphase(i) = i <= nlive ? 0 : -1;
      if (i > nlive) inactive.listinactive(++inactive.nlistinactive) = i;
      part.xyzmh(1, i) = 0.5;
      part.xyzmh(2, i) = 0.25 + 1e-6 * (i % 1000);
      part.xyzmh(3, i) = z;
      part.xyzmh(5, i) = 0.1;
      timei.isteps(i) = 2;
      sort.idumpslot(i) = sort.idumporder(i) = i;
      unique.iunique(i) = 10000000LL * (me() + 1) + i;
    }
    active.nactive = nlive;
  };
  auto room = [&](int32_t nsent) {
    // Process 0 holds idim - 10 slots; process 1 sends it nsent.
    if (me() == 0)
      lay(5, idim - 10, 1.0);
    else
      lay(nsent, nsent, 1.0);
  };
  if (fault == "room-ok") room(10);
  if (fault == "room") room(11);
  if (fault == "itempsort-ok" || fault == "itempsort") {
    const int32_t n = fault == "itempsort" ? 500501 : 500500;
    if (me() == 0) lay(3, 3, 1.0);
    else lay(n, n, 1.0);
  }
  if (fault == "ptmass-ok" || fault == "ptmass") {
    const int32_t held = fault == "ptmass" ? 10 : 9;
    lay(20, 20, 1.0);  // every particle belongs to process 0
    // Process 0 holds `held` point masses; process 1 one that goes to 0.
    const int32_t k = me() == 0 ? held : 1;
    for (int32_t j = 1; j <= k; ++j) {
      phase.iphase(j) = 1;
      ptmass.listpm(j) = j;
      ptmass.iptpart(j) = static_cast<int16_t>(j);
    }
    ptmass.nptmass = k;
  }
  if (fault == "listpm") {
    lay(20, 20, me() == 0 ? 1.0 : -1.0);
    if (me() == 0) {
      part.xyzmh(3, 4) = -1.0;  // goes to process 1
      phase.iphase(4) = 2;      // a point mass that no listpm entry names
    }
  }
  if (fault == "bin0") {
    lay(20, 20, me() == 0 ? 1.0 : -1.0);
    timei.isteps(7) = 1;
  }
  if (fault == "mismatch") {
    // A stray message of the position tag ahead of the batch: its size is
    // not the count announced, and nothing lands before the check.
    lay(20, 20, -1.0);  // every particle belongs to process 1
    if (me() == 0) {
      double junk[10] = {};
      mpiu::send_bytes(junk, sizeof junk, 1, 100);
    }
  }
  balance();
  if (me() == 0) fio::write_free(6, {" balance passed ", part.npart, ptmass.nptmass});
}

}  // namespace
