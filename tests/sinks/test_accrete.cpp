// The accretion pass on one process: what each sink type takes, the
// conservation of mass, momentum and angular momentum, the strict distances,
// the order of candidates, and the counters and files the pass leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "io/fio.h"
#include "sinks/sinkfix.h"

using namespace sinktest;

namespace {

// A small cluster of bound gas around a sink at the origin: positions within
// 0.7, slow velocities, a little infall.
void cluster(int n, double m, uint32_t seed) {
  // The generator wraps modulo 2^32 and its upper 24 bits are divided by 2^24, giving values from
  // 0 up to but not including 1.
  uint32_t s = seed;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0;
  };
  for (int k = 0; k < n; ++k) {
    double x, y, z;
    // Points are redrawn until they lie between 0.01 and 0.7 from the origin (squares 1e-4 and
    // 0.49). With a search radius of 0.5, part of this range is outside the sink's reach.
    do {
      x = 1.4 * rnd() - 0.7, y = 1.4 * rnd() - 0.7, z = 1.4 * rnd() - 0.7;
    } while (x * x + y * y + z * z > 0.49 || x * x + y * y + z * z < 1e-4);
    gas(x, y, z, m, -0.3 * x + 0.05 * (rnd() - 0.5), -0.3 * y + 0.05 * (rnd() - 0.5), -0.3 * z, 0.1, 0.01 * rnd());
  }
}

// The two flags are independent: type 5 counts the mass it removes but does not grow, and type 6
// does neither.
struct TypeCase {
  int type;
  bool gains;     // the sink's mass grows
  bool counted;   // the removed mass counts in accsum
};

// TEST_P needs a class to carry the parameter; the state itself is set up by reset() in the test
// body.
class SinkTypes : public ::testing::TestWithParam<TypeCase> {};

// Runs one pass per sink type over the same kind of cluster and checks that the counters, the
// removal list, the sink and the record file all tell the same number of particles taken.
TEST_P(SinkTypes, TakesAndConserves) {
  const TypeCase c = GetParam();
  testutil::TempDir dir;
  reset();
  sink(c.type, 0.0, 0.0, 0.0, 1.0, 0.5, 0.01, -0.02, 0.0);
  // The sink is placed first after the reset and so has slot 1; its new identity is looked for at
  // byte 64 of each record.
  unique.iunique(1) = 77;
  cluster(60, 0.01, 12345u + c.type);
  agree_count();
  const Totals before = totals();
  const int32_t nactive0 = active.nactive;
  run();
  const int32_t taken = acclist.nlstacc;
  EXPECT_GT(taken, 0);
  EXPECT_EQ(active.nactive, nactive0 - taken);
  EXPECT_EQ(binary.naccrete, taken);
  EXPECT_EQ(inactive.nlistinactive, taken);
  EXPECT_EQ(accnum.naccpt(1), taken);
  for (int32_t k = 1; k <= taken; ++k) EXPECT_EQ(phase.iphase(acclist.listacc(k)), -1);
  const int32_t s = ptmass.listpm(1);
  if (c.gains) {
    const Totals after = totals();
    expect_conserved(before, after);
    EXPECT_GT(part.xyzmh(4, s), 1.0);
  } else {
    // Exact comparison, since a sink that gains nothing must keep its values untouched and not
    // merely close.
    EXPECT_EQ(part.xyzmh(4, s), 1.0);
    EXPECT_EQ(part.xyzmh(1, s), 0.0);
    EXPECT_EQ(part.vxyzu(1, s), 0.01);
    EXPECT_EQ(ptmass.spinz(1), 0.0);
    EXPECT_EQ(ptmass.angaddz(1), 0.0);
  }
  // Each cluster particle has mass 0.01, so the expected sum follows from the number taken.
  EXPECT_NEAR(accnum.accsum(1), c.counted ? 0.01 * taken : 0.0, 1e-6);
  // every removed particle has one record naming it and the sink
  const auto recs = records("Atest");
  ASSERT_EQ(static_cast<int32_t>(recs.size()), taken);
  // Records come in the order of the removal list; the list counts from 1 and the records from 0,
  // hence k + 1.
  for (int32_t k = 0; k < taken; ++k) {
    ASSERT_EQ(recs[k].size(), 72u);
    const int32_t j = acclist.listacc(k + 1);
    // The offsets checked are the particle's identity at 0, the time at 8, x at 16, the y velocity
    // at 48 and the sink's identity at 64, each 8 bytes wide.
    EXPECT_EQ(field<int64_t>(recs[k], 0), unique.iunique(j));
    EXPECT_EQ(field<double>(recs[k], 8), 0.5);
    EXPECT_EQ(field<double>(recs[k], 16), part.xyzmh(1, j));
    EXPECT_EQ(field<double>(recs[k], 48), part.vxyzu(2, j));
    EXPECT_EQ(field<int64_t>(recs[k], 64), 77);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SinkTypes,
                         ::testing::Values(TypeCase{1, true, true}, TypeCase{2, true, true}, TypeCase{3, true, true},
                                           TypeCase{4, true, true}, TypeCase{5, false, true},
                                           TypeCase{6, false, false}));

TEST(Accretion, TypeThreeTakesPartsOutsideTheInnerRadius) {
  testutil::TempDir dir;
  reset();
  // The inner radius 0.2 lies between the two distances 0.1 and 0.3, and both are within the
  // search radius 0.5.
  ptmass.raccin = 0.2;
  sink(3, 0, 0, 0, 1.0, 0.5);
  const int32_t in = gas(0.1, 0, 0, 0.01, -0.1, 0, 0);   // inside raccin: whole
  const int32_t out = gas(0, 0.3, 0, 0.01, 0, -0.5, 0);  // infalling between the radii: a part
  agree_count();
  const Totals before = totals();
  run();
  EXPECT_EQ(phase.iphase(in), -1);
  EXPECT_EQ(phase.iphase(out), 0);
  EXPECT_LT(part.xyzmh(4, out), 0.01);
  EXPECT_GT(part.xyzmh(4, out), 0.0);
  // A particle that loses a part of its mass stays gas, so it enters neither the removal list nor
  // naccpt.
  EXPECT_EQ(acclist.nlstacc, 1);
  EXPECT_EQ(accnum.naccpt(1), 1);
  // The mass left on the outer particle counts as gas and the part it lost counts with the sink,
  // so the totals still agree.
  expect_conserved(before, totals());
}

TEST(Accretion, DistancesAreStrict) {
  testutil::TempDir dir;
  reset();
  // 0.25 and 0.5 are exact in binary, so the particles sit precisely on the radii and rounding
  // cannot decide the outcome.
  ptmass.raccin = 0.25;
  sink(1, 0, 0, 0, 1.0, 0.5);
  const int32_t edge = gas(0.5, 0, 0, 0.01);  // exactly at the search radius
  agree_count();
  run();
  EXPECT_EQ(phase.iphase(edge), 0);

  reset();
  ptmass.raccin = 0.25;
  sink(3, 0, 0, 0, 1.0, 0.5);
  const int32_t atin = gas(0, 0.25, 0, 0.01, 0, -0.5, 0);  // exactly at raccin: a part only
  agree_count();
  run();
  EXPECT_EQ(phase.iphase(atin), 0);
  EXPECT_LT(part.xyzmh(4, atin), 0.01);
}

TEST(Accretion, SecondCandidateSeesTheMovedSink) {
  testutil::TempDir dir;
  reset();
  sink(1, 0, 0, 0, 1.0, 1.0);
  // Both particles start 0.9 from the sink, inside its radius of 1.0. Taking a, of equal mass,
  // moves the sink to the common centre at (0 - 0.9) / 2 = -0.45, which puts b out of reach.
  const int32_t a = gas(-0.9, 0, 0, 1.0);
  const int32_t b = gas(0.9, 0, 0, 1.0);  // 1.35 from the sink once it has taken a
  agree_count();
  run();
  EXPECT_EQ(phase.iphase(a), -1);
  EXPECT_EQ(phase.iphase(b), 0);
  EXPECT_DOUBLE_EQ(part.xyzmh(1, ptmass.listpm(1)), -0.45);
}

TEST(Accretion, ChoiceClauses) {
  struct Case {
    const char* what;
    int type, ibound;
    double x, vy;  // particle at (x, 0, 0) moving at vy
    bool taken;
  };
  // The cases at x = 0.3 with speed 100 differ only in type and ibound: type 2 refuses the
  // particle, while type 1, or an ibound of 102 or 103, lets it in. For the last two the angular
  // momentum per unit mass is 0.3 * 0.1 = 0.03 and 0.3 * 2.5 = 0.75.
  const Case cases[] = {
      {"unbound inside raccin", 2, 0, 0.05, 100.0, true},
      {"unbound outside raccin", 2, 0, 0.3, 100.0, false},
      {"unbound, type 1", 1, 0, 0.3, 100.0, true},
      {"unbound, ibound 102", 2, 102, 0.3, 100.0, true},
      {"unbound, ibound 103", 4, 103, 0.3, 100.0, true},
      {"bound, slow", 2, 0, 0.3, 0.1, true},
      {"bound, too much angular momentum", 2, 0, 0.3, 2.5, false},
  };
  // Each case gets its own directory and reset, so neither particles nor records carry over to the
  // next.
  for (const Case& c : cases) {
    testutil::TempDir dir;
    reset();
    ptmass.raccin = 0.1;
    typef.ibound = c.ibound;
    sink(c.type, 0, 0, 0, 1.0, 0.5);
    const int32_t j = gas(c.x, 0, 0, 0.01, 0, c.vy, 0);
    agree_count();
    run();
    EXPECT_EQ(phase.iphase(j) == -1, c.taken) << c.what;
  }
}

TEST(Accretion, OddNotaccIsRemovedWithoutGain) {
  testutil::TempDir dir;
  reset();
  sink(1, 0, 0, 0, 1.0, 0.5);
  const int32_t j = gas(0.2, 0, 0, 0.01, 0, 0.3, 0);
  // An odd value makes the pass remove the particle without giving its mass to the sink, yet it
  // still counts in naccpt.
  delay.notacc(j) = 3;
  agree_count();
  run();
  EXPECT_EQ(phase.iphase(j), -1);
  EXPECT_EQ(part.xyzmh(4, ptmass.listpm(1)), 1.0);
  EXPECT_EQ(accurpt.dmassacc(1), 0.0);
  EXPECT_EQ(accnum.naccpt(1), 1);
}

TEST(Accretion, MostBoundSinkWins) {
  testutil::TempDir dir;
  reset();
  sink(2, 0, 0, 0, 1.0, 0.5);
  // The particle is 0.3 from both sinks, so the mass decides; with the heavier sink second,
  // winning by order of entry would show as a failure.
  sink(2, 0.6, 0, 0, 10.0, 0.5);
  const int32_t j = gas(0.3, 0, 0, 0.01);  // inside both, more bound to the heavier second
  agree_count();
  run();
  EXPECT_EQ(phase.iphase(j), -1);
  EXPECT_EQ(accnum.naccpt(1), 0);
  EXPECT_EQ(accnum.naccpt(2), 1);
}

TEST(Accretion, NothingTakenLeavesEverythingAlone) {
  testutil::TempDir dir;
  reset();
  sink(2, 0, 0, 0, 1.0, 0.5);
  gas(3, 0, 0, 0.01);
  agree_count();
  run();
  EXPECT_EQ(acclist.nlstacc, 0);
  EXPECT_EQ(accnum.naccpt(1), 0);
  EXPECT_EQ(accnum.accsum(1), 0.0f);
  EXPECT_EQ(binary.naccrete, 0);
  EXPECT_TRUE(records("Atest").empty());
  // The marks must be closed again even when nothing was taken, because the next pass stops on an
  // open one.
  for (int32_t i = 1; i <= part.npart; ++i) EXPECT_EQ(accrem.iremove(i), -1);
  EXPECT_EQ(current.iscurrent(ptmass.listpm(1)), 0);
}

TEST(Accretion, SinkTypeFiveSwitchesAccretionOff) {
  testutil::TempDir dir;
  reset();
  // This setting is what stops the accretion, not the sink's own type: in TakesAndConserves a type
  // 5 sink takes gas with initialptm at 0.
  initpt.initialptm = 5;
  sink(5, 0, 0, 0, 1.0, 0.5);
  const int32_t j = gas(0.1, 0, 0, 0.01);
  agree_count();
  run(0.5, 1);
  EXPECT_EQ(phase.iphase(j), 0);
  const auto p = records("Ptest");
  ASSERT_EQ(p.size(), 2u);  // the record still runs
}

TEST(Accretion, CountSaturatesInTheRecord) {
  testutil::TempDir dir;
  reset();
  sink(6, 0, 0, 0, 1.0, 0.5);
  // 32767 is the largest 16-bit signed value. The next particle taken must leave the count there
  // and print the warning instead of wrapping it to a negative number.
  accnum.naccpt(1) = 32767;
  gas(0.1, 0, 0, 0.01);
  agree_count();
  testing::internal::CaptureStdout();
  run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(accnum.naccpt(1), 32767);
  EXPECT_NE(out.find("WARNING - particles taken by sink"), std::string::npos);
}

TEST(Accretion, OpenMarkStops) {
  testutil::TempDir dir;
  // The error ends the process, so the pass runs in a child and the test looks at its exit and
  // message.
  const auto r = testutil::run_child([] {
    reset();
    sink(1, 0, 0, 0, 1.0, 0.5);
    const int32_t j = gas(0.1, 0, 0, 0.01);
    accrem.iremove(j) = 0;
    agree_count();
    run();
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - accrete iremove "));
}

TEST(Accretion, FullRemovalListStops) {
  testutil::TempDir dir;
  const auto r = testutil::run_child([] {
    reset();
    sink(1, 0, 0, 0, 1.0, 0.5);
    gas(0.1, 0, 0, 0.01);
    agree_count();
    // The list is filled to its limit by hand, so the one particle in reach has no room. This
    // state is made up, so the checks, which reset() turned on, go off before the pass and the
    // expected stop is the one for a full list.
    acclist.nlstacc = nlstaccmax;
    for (int32_t k = 1; k <= nlstaccmax; ++k) acclist.listacc(k) = 1;
    phase.iphase(1) = -1;
    sink_checks_on(false);
    run();
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR nlstacc "));
}

TEST(SinkState, CheckerFindsBrokenInvariants) {
  reset();
  sink(2, 0, 0, 0, 1.0, 0.5);
  agree_count();
  std::string why;
  EXPECT_TRUE(sink_invariants(&why)) << why;
  part.xyzmh(4, ptmass.listpm(1)) = 2.0;
  EXPECT_FALSE(sink_invariants(&why));
  EXPECT_NE(why.find("mass"), std::string::npos);
  // Each broken value is put back before the next is broken, so that every failure has a single
  // cause.
  part.xyzmh(4, ptmass.listpm(1)) = 1.0;
  accrem.iremove(1) = 0;
  EXPECT_FALSE(sink_invariants(&why));
  accrem.iremove(1) = -1;
  ptmass.nptmasstot = 11;
  EXPECT_FALSE(sink_invariants(&why));
}

}  // namespace

namespace {

// A room check of the sink exchange ends the whole job with its message and
// a non-zero status before anything is received: run as its own two-process
// job of the multi-process test program.
TEST(RoomChecks, TooManySinksForTheExchangeEndTheJob) {
  // The two-process program is looked for in the tests directory beside this executable; if it was
  // not built, the test is skipped.
  std::string exe = TARKU_EXE_PATH;
  exe = exe.substr(0, exe.rfind('/')) + "/tests/mpitest_sinks_accrete";
  if (::access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << exe;
  testutil::TempDir dir;
  const auto r = testutil::run_command(std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + TARKU_MPIFLAGS +
                                       " -np 2 " + exe +
                                       " --gtest_also_run_disabled_tests --gtest_filter=RoomCheck.*");
  EXPECT_TRUE(testutil::failed_with(r, "ERROR iptdim not large enough for all sinks"));
}

}  // namespace

namespace {

// A restart continues both record files after the records of the run before.
TEST(RecordFiles, ARestartAppends) {
  // One directory serves both runs, so the second finds the files of the first and has to append
  // to them.
  testutil::TempDir dir;
  for (int run = 1; run <= 2; ++run) {
    reset();
    sink(1, 0, 0, 0, 1.0, 0.5);
    unique.iunique(1) = 500 + run;
    gas(0.1, 0, 0, 0.01);
    agree_count();
    // The loop counter hides the helper run() here, so accrete is called directly, with the
    // counter as the time.
    accrete(1.0, run, 1, part.npart, 0);
    // Closing the files ends the first run as far as they are concerned; the next pass has to open
    // them anew.
    fio::close_all();
  }
  const auto a = records("Atest");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(field<int64_t>(a[0], 64), 501);
  EXPECT_EQ(field<int64_t>(a[1], 64), 502);
  const auto p = records("Ptest");
  // Each pass writes two records to Ptest, so p[0] and p[2] are the first of each run, with the
  // time at byte 8.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(field<double>(p[0], 8), 1.0);
  EXPECT_EQ(field<double>(p[2], 8), 2.0);
}

}  // namespace
