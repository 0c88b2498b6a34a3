// Particle injection at the full-step events of an interval: the batches of
// the disc section's inflow, the slots they use, the identities they get,
// their records and their bins; the smoothing lengths and identities of a
// shell refill; the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "commons/kerne.h"
#include "commons/timei.h"
#include "inject_fixture.h"

namespace {

using namespace injtest;

// A disc section of gas at rest in the section's frame, with a short common
// step (the sound speed of the stand-in evaluation limits it), injection at
// the given rate.
void section_run(double flowrate, int32_t n) {
  reset_run(1.0 / 64);
  name_files();
  typef.ibound = 100;
  planet2.radvar = 0.3;
  planet2.phirange = 0.4;
  planet2.flowrate = flowrate;
  xforce.xmass = 1.0;
  binary = binary_t{};
  bodys.n1 = n;
  std::vector<Body> b;
  for (int32_t i = 1; i <= n; ++i) b.push_back({1.0, 0.02 * (i - n / 2), 0.0, 1e-6, 0.01, 0, 0, 0, 1.0});
  load(b);
  unique.iuniquemax = n;
  for (int32_t i = 1; i <= n; ++i) sort.idumporder(i) = i;
  inactive.nlistinactive = 0;
}

// The batches of the disc-section inflow as the due count at each full-step
// event asks for them.
std::vector<int32_t> expected_batches(const std::vector<int64_t>& full_events, double rate_dtmax) {
  std::vector<int32_t> b;
  int32_t injected = 0;
  for (int64_t t : full_events) {
    const int32_t due = static_cast<int32_t>(static_cast<double>(t) * 1.0 / timei.imax * rate_dtmax);
    if (due - injected >= 100) {
      b.push_back(due - injected);
      injected = due;
    }
  }
  return b;
}

TEST(DiscInjection, A350DueCountGivesThreeBatchesAndTheRestIsDropped) {
  testutil::TempDir dir;
  section_run(350.0, 5);
  Placements p;
  rhs.vsound = 1.0f;  // a Courant step of a few hundredths of the interval
  for (int interval = 0; interval < 2; ++interval) {
    events.clear();
    const int32_t npart0 = part.npart;
    step(1.0);
    gtime.gt += 1.0;
    std::vector<int64_t> full;
    std::vector<int32_t> batches;
    for (const Event& e : events) {
      if (e.icall == 3) full.push_back(e.itime);
      if (e.icall == 4) batches.push_back(e.nlst);
    }
    ASSERT_GE(full.size(), 30u) << "events close together";
    EXPECT_EQ(batches, expected_batches(full, 350.0)) << interval;
    ASSERT_EQ(batches.size(), 3u) << interval;
    int32_t total = 0;
    for (int32_t m : batches) {
      EXPECT_GE(m, 100);
      EXPECT_LT(m, 115);
      total += m;
    }
    EXPECT_GE(350 - total, 35) << "the last due particles of the interval are never added";
    EXPECT_EQ(part.npart, npart0 + total);
  }
  // The due count starts again at each interval: the same batches twice.
  const auto recs = read_records("Rinj");
  EXPECT_EQ(static_cast<int32_t>(recs.size()), part.npart - 5);
  EXPECT_EQ(binary.nreassign, static_cast<int32_t>(recs.size()));
}

struct BatchCase {
  const char* name;
  double flowrate;
  int32_t ninjected;           // injected earlier in the interval
  int iplanetesimals;
  std::vector<int32_t> dead;   // free slots, in list order
  int32_t m, ngas, nsolid;     // batch, its gas and its solids (m 0: none)
  std::vector<int32_t> noid = {};  // free slots left without an identity (their particle moved away)
};

class DiscBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(DiscBatch, ReusesFreeSlotsFromTheEndAndIssuesIdentitiesForNewSlots) {
  const BatchCase& c = GetParam();
  testutil::TempDir dir;
  section_run(c.flowrate, 200);
  Placements p;
  typef.iplanetesimals = c.iplanetesimals;
  const int64_t itime = timei.imax / 2;  // half the interval: due = flowrate/2
  const int32_t s = 1 << 20;
  after_full_step(200, itime, s, c.dead);
  for (int32_t q : c.noid) unique.iunique(q) = 0;
  const int32_t nfree = static_cast<int32_t>(c.dead.size());
  const int32_t nactive0 = active.nactive, n1 = bodys.n1;
  std::map<int32_t, int64_t> id_before;
  for (int32_t i = 1; i <= 200; ++i) id_before[i] = unique.iunique(i);

  int32_t ninjected = c.ninjected, ntot = part.npart;
  disc_injection(1.0, itime, timei.imax - itime, ninjected, ntot);
  if (c.m == 0) {
    EXPECT_TRUE(events.empty()) << "no evaluation below a batch of 100";
    EXPECT_EQ(ninjected, c.ninjected);
    EXPECT_EQ(part.npart, 200);
    return;
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].icall, 4);
  ASSERT_EQ(events[0].nlst, c.m);
  EXPECT_EQ(ninjected, c.ninjected + c.m);
  const int32_t nnew = std::max(c.m - nfree, 0);
  EXPECT_EQ(part.npart, 200 + nnew);
  EXPECT_EQ(bodys.n1, n1 + nnew + static_cast<int32_t>(c.noid.size()));
  EXPECT_EQ(inactive.nlistinactive, std::max(nfree - c.m, 0));
  EXPECT_EQ(active.nactive, nactive0 + c.m);
  int32_t ngas = 0, nsolid = 0;
  int64_t next = 200;  // the last identity issued
  for (int32_t k = 1; k <= c.m; ++k) {
    const int32_t q = events[0].listed[k - 1];
    if (k <= nfree) {
      EXPECT_EQ(q, c.dead[nfree - k]) << "free slots from the end of the list";
      if (std::count(c.noid.begin(), c.noid.end(), q))
        EXPECT_EQ(unique.iunique(q), ++next) << "a slot without identity gets a new one";
      else
        EXPECT_EQ(unique.iunique(q), id_before[q]) << "a reused slot keeps its identity";
    } else {
      EXPECT_EQ(q, 200 + k - nfree);
      EXPECT_EQ(unique.iunique(q), ++next);
      EXPECT_EQ(sort.idumpslot(q), q);
      EXPECT_EQ(sort.idumporder(q), q);
    }
    ngas += phase.iphase(q) == 0;
    nsolid += phase.iphase(q) == 11;
    EXPECT_EQ(phase.iphase(q), c.iplanetesimals == 2 && k > c.m / 2 ? 11 : 0) << k;
    // The common step of the event, not the placement's own.
    EXPECT_EQ(timei.isteps(q), s);
    EXPECT_EQ(timei.it0(q), itime);
    EXPECT_EQ(current.iscurrent(q), 0);
  }
  EXPECT_EQ(unique.iuniquemax, next);
  EXPECT_EQ(ngas, c.ngas);
  EXPECT_EQ(nsolid, c.nsolid);
  check_bins_event(itime, true);  // every live particle once in the one bin
  EXPECT_EQ(timeextra.nlstbins(20), 200 - nfree + c.m);

  const auto recs = read_records("Rinj");
  ASSERT_EQ(static_cast<int32_t>(recs.size()), c.m);
  for (int32_t k = 1; k <= c.m; ++k) {
    const int32_t q = events[0].listed[k - 1];
    EXPECT_EQ(recs[k - 1].slot, sort.idumpslot(q));
    EXPECT_EQ(recs[k - 1].t, 0.5);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(recs[k - 1].x[d], part.xyzmh(d + 1, q));
      EXPECT_EQ(recs[k - 1].v[d], part.vxyzu(d + 1, q));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inject, DiscBatch,
    ::testing::ValuesIn(std::vector<BatchCase>{
        {"BelowOneHundredNothing", 198.0, 0, 0, {}, 0, 0, 0},
        {"HundredIntoNewSlots", 200.0, 0, 0, {}, 100, 100, 0},
        {"ThirtyFreeSlotsThenSeventyNew", 200.0, 0, 0,
         {3, 9, 17, 21, 22, 40, 41, 42, 55, 60, 61, 70, 71, 80, 90, 99, 100, 101, 110, 111, 120, 130, 140, 150,
          160, 170, 180, 190, 195, 199},
         100, 100, 0},
        {"MoreFreeSlotsThanTheBatch", 200.0, 0, 0, [] {
           std::vector<int32_t> d;
           for (int32_t i = 2; i <= 200; i += 2) d.push_back(i);
           d.push_back(1);
           d.push_back(3);
           return d;
         }(), 100, 100, 0},
        {"PairsOf201MakeHundredGasAndHundredOneSolids", 202.0, 1, 2, {}, 201, 100, 101},
        {"PairsBelowTwoHundredNothing", 199.0, 0, 2, {}, 0, 0, 0},
        {"FreeSlotOfAMigratedParticleGetsANewIdentity", 200.0, 0, 0, {5, 6, 9}, 100, 100, 0, {6}},
    }),
    [](const ::testing::TestParamInfo<BatchCase>& i) { return std::string(i.param.name); });

// In a child process: a section run of n particles at an inflow of 200, the
// slots in dead free, as just after a full-step event at half the interval;
// spoil alters that state, then the event's injection runs.
testutil::ChildResult inject_spoiled(int32_t n, const std::vector<int32_t>& dead, void (*spoil)()) {
  return testutil::run_child([n, &dead, spoil] {
    section_run(200.0, n);
    Placements p;
    const int64_t itime = timei.imax / 2;
    after_full_step(n, itime, 1 << 20, dead);
    spoil();
    int32_t ninjected = 0, ntot = part.npart;
    disc_injection(1.0, itime, timei.imax - itime, ninjected, ntot);
  });
}

TEST(DiscInjection, AFreeSlotStillListedInAnotherBinStopsTheRun) {
  testutil::TempDir dir;
  auto r = inject_spoiled(200, {7}, [] {
    // the removed particle is still in the list of a bin that is not due
    timeextra.listbins(++timeextra.nlstbins(25), 25) = 7;
  });
  EXPECT_TRUE(testutil::failed_with(r, "in two bins!"));
  EXPECT_NE(r.out.find("Particle"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bins"), std::string::npos) << r.out;
}

TEST(DiscInjection, NewSlotsBeyondTheArraysEndTheRun) {
  testutil::TempDir dir;
  auto r = inject_spoiled(10, {}, [] { part.npart = idim - 40; });
  EXPECT_TRUE(testutil::failed_with(r, " Total number of particles > idim"));
}

// ---------------------------------------------------------------- shell refill

// Neighbour counts by a rule of each listed particle's smoothing length.
inline int32_t (*count_rule)(double h, int32_t pass) = nullptr;
inline int32_t walk_passes = 0;
void rule_tree(int32_t mode, int32_t, int32_t, int32_t, FArray2<double>& pos, FArray2<double>&) {
  if (mode != 3) return;
  ++walk_passes;
  for (int32_t k = 1; k <= curlist.nlst; ++k) {
    const int32_t p = curlist.listcur(k);
    nlim.nneigh(p) = count_rule(pos(5, p), walk_passes);
  }
}

struct HCase {
  const char* name;
  int32_t (*rule)(double, int32_t);
  double h0;
  int32_t passes;  // of the iteration
  double h;        // final smoothing length
};

// Uniform density: 50 neighbours at h = 1.
int32_t uniform(double h, int32_t) { return static_cast<int32_t>(50.0 * h * h * h); }
// Nothing within reach below h = 1.
int32_t empty_below_one(double h, int32_t) { return h < 1.0 ? (h < 0.5 ? 0 : 1) : uniform(h, 0); }

class RefillH : public ::testing::TestWithParam<HCase> {};

TEST_P(RefillH, IteratesEachNewParticleToTheWantedNeighbourRange) {
  const HCase& c = GetParam();
  reset_run(0.25);
  nlim.nlmin = 30;
  nlim.nlmax = 70;
  nlim.nlmargin = 12;
  count_rule = c.rule;
  walk_passes = 0;
  integrator_services().insulate = &rule_tree;
  load({{0, 0, 0, 1, c.h0, 0, 0, 0, 1}, {5, 0, 0, 1, 1.0, 0, 0, 0, 1}});
  dum.dumxyzmh(5, 1) = c.h0;
  dum.dumxyzmh(5, 2) = 1.0;
  curlist.listcur(1) = 1;
  curlist.listcur(2) = 2;
  refill_smoothing_lengths(2, 0, 2);
  integrator_services() = IntegratorServices{};
  EXPECT_EQ(walk_passes, c.passes);
  EXPECT_NEAR(part.xyzmh(5, 1), c.h, 1e-12 * c.h);
  EXPECT_EQ(dum.dumxyzmh(5, 1), part.xyzmh(5, 1));
  EXPECT_EQ(curlist.nlst, 2);
  EXPECT_EQ(curlist.listcur(1), 1);
  EXPECT_EQ(curlist.listcur(2), 2);
  // particle 2 starts in range: one pass, h moved to the middle count
  EXPECT_NEAR(part.xyzmh(5, 2), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Inject, RefillH,
    ::testing::ValuesIn(std::vector<HCase>{
        // in range at once: one pass, h/cbrt(nn/50)
        {"InRange", uniform, 1.05, 1, 1.05 / std::cbrt(static_cast<int32_t>(50 * 1.05 * 1.05 * 1.05) / 50.0)},
        // too few: h grows by cbrt(50/nn) and is in range at the second pass
        {"TooFew", uniform, 0.7, 2, [] {
           const double h1 = 0.7 / std::cbrt(static_cast<int32_t>(50 * 0.343) / 50.0);
           return h1 / std::cbrt(uniform(h1, 0) / 50.0);
         }()},
        // no neighbours (and one) double h at every pass: 2^-12 reaches 1 at
        // pass 13, after the weight rose to 2 at pass 11
        {"NoNeighboursDoubleAtEveryPass", empty_below_one, 1.0 / 4096, 13, [] {
           const double h = 1.0;  // 2^12 * 2^-12: the count at pass 13 is 50
           return (2.0 * h + h / std::cbrt(50.0 / 50.0)) / 3.0;
         }()},
    }),
    [](const ::testing::TestParamInfo<HCase>& i) { return std::string(i.param.name); });

int32_t never_in_range(double, int32_t pass) { return pass % 2 ? 0 : 100; }

TEST(RefillH, FiveHundredPassesEndTheRun) {
  auto r = testutil::run_child([] {
    reset_run(0.25);
    nlim.nlmin = 30;
    nlim.nlmax = 70;
    nlim.nlmargin = 12;
    count_rule = never_in_range;
    walk_passes = 0;
    integrator_services().insulate = &rule_tree;
    load({{0, 0, 0, 1, 1.0, 0, 0, 0, 1}});
    dum.dumxyzmh(5, 1) = 1.0;
    curlist.listcur(1) = 1;
    refill_smoothing_lengths(1, 0, 1);
  });
  EXPECT_TRUE(testutil::failed_with(r, " Infinite loop to set h for reassigned particle"));
}

// A sphere with the dead-particle boundary at radius 1: n particles inside
// 0.5, none in the shell beyond Rshell = 0.9.
void sphere(int32_t n, int32_t nshell) {
  reset_run(0.25);
  name_files();
  dead_sphere(nshell);
  crpart.ninshell = 0;
  std::vector<Body> b;
  for (int32_t i = 1; i <= n; ++i) {
    const double r = 0.5 * std::cbrt((i - 0.5) / n), z = 1 - 2 * std::fmod(0.618034 * i, 1.0);
    const double ph = 2 * M_PI * std::fmod(0.754877 * i, 1.0), s = std::sqrt(1 - z * z);
    b.push_back({r * s * std::cos(ph), r * s * std::sin(ph), r * z, 1e-3, 0.1, 0, 0, 0, 1});
  }
  load(b);
  for (int32_t i = 1; i <= n; ++i) sort.idumporder(i) = i;
  unique.iuniquemax = n + 7;  // identities issued to particles gone since
  bodys.n1 = n;
}

TEST(ShellRefill, AddsTheMissingCountWithFreshIdentitiesAndTheCommonStep) {
  testutil::TempDir dir;
  sphere(100, 40);
  Placements p(false);  // the real tree for the neighbour counts
  placement.h = 0.05;
  const int64_t itime = timei.imax / 4;
  const int32_t s = 1 << 22;
  rebin_at(itime, s);
  // ghosts and the neighbour counts need the kernel's reach
  kerne.wsupport = 2.0;
  int32_t ntot = 100;
  ghostp(ntot, 100, part.xyzmh, part.vxyzu, nullptr, nullptr);
  ASSERT_EQ(crpart.ninshell, 0);
  for (int32_t i = 1; i <= ntot; ++i) {
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, i) = part.xyzmh(c, i);
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, i) = part.vxyzu(c, i);
  }
  // particle 1, near the centre, is this process's sink
  phase.iphase(1) = 1;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  shell_refill(1.0, itime, timei.imax - itime, ntot);
  ptmass.nptmass = 0;

  EXPECT_EQ(part.npart, 140);
  EXPECT_EQ(active.nactive, 140);  // the sink included
  EXPECT_EQ(crpart.ninshell, 40) << "recounted by the ghosts of the new set";
  EXPECT_EQ(unique.iuniquemax, 147);
  EXPECT_EQ(bodys.n1, 140);
  std::set<int64_t> ids;
  for (int32_t i = 1; i <= 140; ++i) ids.insert(unique.iunique(i));
  EXPECT_EQ(ids.size(), 140u) << "identities unique";
  for (int32_t k = 1; k <= 40; ++k) {
    const int32_t q = 100 + k;
    EXPECT_EQ(unique.iunique(q), 107 + k);
    EXPECT_EQ(timei.isteps(q), s);
    EXPECT_EQ(sort.idumpslot(q), q);
    // within the margins of the wanted neighbour number before the last
    // correction of h, which moves it towards 50
    int32_t nn = 0;
    const double h = part.xyzmh(5, q);
    for (int32_t j = 1; j <= ntot; ++j) {  // ghosts are neighbours too
      double d2 = 0;
      for (int c = 1; c <= 3; ++c) d2 += std::pow(part.xyzmh(c, j) - part.xyzmh(c, q), 2);
      nn += j != q && d2 < 4 * h * h;
    }
    EXPECT_GE(nn, 35) << q;
    EXPECT_LE(nn, 65) << q;
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].icall, 4);
  // the evaluation of the new particles also serves the process's sinks
  ASSERT_EQ(events[0].nlst, 41);
  EXPECT_EQ(events[0].listed[40], 1);
  EXPECT_EQ(curlist.nlst, 40);
  EXPECT_EQ(current.iscurrent(1), 0);
  check_bins_event(itime, true);
  const auto recs = read_records("Rinj");
  ASSERT_EQ(recs.size(), 40u);
  for (int32_t k = 1; k <= 40; ++k) {
    EXPECT_EQ(recs[k - 1].slot, 100 + k);
    EXPECT_NEAR(std::hypot(recs[k - 1].x[0], recs[k - 1].x[1], recs[k - 1].x[2]), 0.98, 1e-12);
  }
}

TEST(ShellRefill, AFullShellAddsNothing) {
  testutil::TempDir dir;
  sphere(50, 40);
  Placements p;
  crpart.ninshell = 40;
  int32_t ntot = 50;
  shell_refill(1.0, 0, timei.imax, ntot);
  EXPECT_EQ(part.npart, 50);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(unique.iuniquemax, 57);
}

// ---------------------------------------------------------------- bookkeeping

// The live mass at each full-step evaluation, the batches of the injection
// evaluations between them, and what the removals took.
struct Ledger {
  std::vector<double> mass;       // per slot at the last full-step evaluation
  std::vector<int8_t> live;
  bool have = false;
  double injected = 0;            // mass of the batches since then
  std::set<int32_t> new_slots;
  int64_t checks = 0;
  double worst = 0;               // largest misfit, relative to the live mass
};
Ledger ledger;

void snapshot() {
  ledger.mass.assign(part.npart + 1, 0.0);
  ledger.live.assign(part.npart + 1, 0);
  for (int32_t i = 1; i <= part.npart; ++i) {
    ledger.live[i] = phase.iphase(i) >= 0;
    ledger.mass[i] = part.xyzmh(4, i);
  }
  ledger.have = true;
  ledger.injected = 0;
  ledger.new_slots.clear();
}

double live_mass() {
  double m = 0;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) >= 0) m += part.xyzmh(4, i);
  return m;
}

// At each full-step evaluation: the live mass is the last one plus what was
// injected minus what was removed since (a slot removed and refilled at the
// same event counts both ways).
void ledger_eval(double dt, int32_t itime, FArray2<double>& xyzmh, FArray2<double>& vxyzu, FArray2<double>& dv,
                 FArray2<float>& dha, int32_t npart, int32_t ntot, FArray1<float>& alpha, FArray2<double>* ek) {
  if (call.icall == 4) {
    for (int32_t k = 1; k <= curlist.nlst; ++k) {
      const int32_t q = curlist.listcur(k);
      ledger.injected += part.xyzmh(4, q);
      ledger.new_slots.insert(q);
    }
  }
  if (call.icall == 3) {
    if (ledger.have) {
      double before = 0, removed = 0;
      for (int32_t i = 1; i < static_cast<int32_t>(ledger.live.size()); ++i) {
        if (!ledger.live[i]) continue;
        before += ledger.mass[i];
        if (i > part.npart || phase.iphase(i) < 0 || ledger.new_slots.count(i)) removed += ledger.mass[i];
      }
      const double now = live_mass();
      ledger.worst = std::max(ledger.worst, std::fabs(now - (before + ledger.injected - removed)) / now);
      ++ledger.checks;
    }
    snapshot();
  }
  standin_eval(dt, itime, xyzmh, vxyzu, dv, dha, npart, ntot, alpha, ek);
}

int64_t file_records(const std::string& name, int64_t reclen) {
  std::ifstream f(name, std::ios::binary | std::ios::ate);
  return f ? static_cast<int64_t>(f.tellg()) / (reclen + 8) : 0;
}

TEST(DiscInjection, MassAndCountsBalanceWithRemovalsAndTheFileContinuesAfterARestart) {
  testutil::TempDir dir;
  section_run(350.0, 5);
  typef.iexf = 7;  // particles that leave the section are removed
  Placements p;
  placement.outside_every = 7;  // and some are placed outside it
  integrator_services().derivi = &ledger_eval;
  ledger = Ledger{};
  rhs.vsound = 1.0f;
  run_intervals(2, 1.0);
  const auto first = read_records("Rinj");
  const std::string bytes = testutil::read_file("Rinj");
  // A restart: the injection file is opened again at its end.
  fio::close(binfile.iurfile);
  run_intervals(1, 1.0);
  const auto recs = read_records("Rinj");
  EXPECT_EQ(recs.size(), 1.5 * first.size()) << "three intervals of the same batches";
  EXPECT_EQ(testutil::read_file("Rinj").substr(0, bytes.size()), bytes) << "earlier records kept";
  EXPECT_GT(ledger.checks, 1000);
  EXPECT_LT(ledger.worst, 1e-12);
  int32_t live = 0;
  std::set<int64_t> ids;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    ++live;
    EXPECT_TRUE(ids.insert(unique.iunique(i)).second) << "identity " << unique.iunique(i) << " twice";
  }
  const int64_t killed = file_records("Kinj", 120);
  EXPECT_GT(killed, 100);
  EXPECT_LT(part.npart - 5, static_cast<int32_t>(recs.size())) << "removed slots were reused";
  EXPECT_EQ(live, 5 + static_cast<int64_t>(recs.size()) - killed);
  EXPECT_EQ(binary.nreassign, static_cast<int32_t>(recs.size()));
  EXPECT_EQ(binary.nkill, killed);
}

}  // namespace
