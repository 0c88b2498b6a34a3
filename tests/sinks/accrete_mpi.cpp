// The accretion pass on 1 to 4 processes: conservation summed over all
// processes for each accreting sink type, a particle within the radius of
// sinks of several processes taken once, a part of a remote particle taken by
// a type-3 sink, creation from neighbours held by other processes, mergers on
// several processes in one pass, and the record files read back in rank order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "sinks/sinkfix.h"

using namespace sinktest;

namespace {

int np() { return mpiu::size(); }
int me() { return mpiu::rank(); }

uint32_t lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
double rnd(uint32_t& s) { return lcg(s) / 16777216.0; }

// The run's gas: n particles in a box, particle g on process g mod np.
void spread_gas(int n, uint32_t seed) {
  uint32_t s = seed;
  for (int g = 0; g < n; ++g) {
    const double x = 2.0 * rnd(s) - 0.6, y = 1.8 * rnd(s) - 0.6, z = 1.0 * rnd(s) - 0.5;
    const double vx = 0.2 * (rnd(s) - 0.5), vy = 0.2 * (rnd(s) - 0.5), vz = 0.2 * (rnd(s) - 0.5);
    if (g % np() == me()) gas(x, y, z, 0.002, vx, vy, vz, 0.05, 0.01);
  }
}

// Sinks of the run, sink k on process k mod np.
struct SinkAt {
  double x, y, z;
};
const SinkAt sinks3[] = {{0, 0, 0}, {0.7, 0, 0}, {0.35, 0.5, 0}};

class Types : public ::testing::TestWithParam<int> {};

TEST_P(Types, ConservedOverAllProcessesAndEachTakenOnce) {
  testutil::TempDir dir;
  reset();
  ptmass.raccin = 0.15;
  for (int k = 0; k < 3; ++k)
    if (k % np() == me()) sink(GetParam(), sinks3[k].x, sinks3[k].y, sinks3[k].z, 1.0 + k, 0.45, 0.01 * k, 0, 0);
  spread_gas(900, 4242u);
  agree_count();
  const Totals before = totals();
  const int32_t active0 = mpiu::sum_all(active.nactive);
  run();
  expect_conserved(before, totals(), 1e-12);
  const int32_t removed = mpiu::sum_all(acclist.nlstacc);
  EXPECT_GT(removed, 0);
  EXPECT_EQ(mpiu::sum_all(active.nactive), active0 - removed);
  int32_t counted = 0;
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) counted += accnum.naccpt(k);
  EXPECT_EQ(mpiu::sum_all(counted), removed);
  // each removed slot once on its own process's list
  std::set<int32_t> seen(acclist.listacc.ptr(1), acclist.listacc.ptr(1) + acclist.nlstacc);
  EXPECT_EQ(static_cast<int32_t>(seen.size()), acclist.nlstacc);
  mpiu::barrier();
  if (me() == 0) {
    const auto r = records("Atest");
    ASSERT_EQ(static_cast<int32_t>(r.size()), removed);
    std::set<int64_t> ids;
    int64_t lastrank = 0;
    for (const auto& b : r) {
      const int64_t id = field<int64_t>(b, 0);
      ids.insert(id);
      EXPECT_GE(id / 1000, lastrank);  // rank order
      lastrank = id / 1000;
      EXPECT_GT(field<int64_t>(b, 64), 0);
    }
    EXPECT_EQ(static_cast<int32_t>(ids.size()), removed);
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, Types, ::testing::Values(1, 2, 3, 4));

TEST(Remote, PartOfAParticleOfTheLastProcess) {
  testutil::TempDir dir;
  reset();
  ptmass.raccin = 0.1;
  if (me() == 0) sink(3, 0, 0, 0, 1.0, 0.5);
  int32_t j = 0;
  if (me() == np() - 1) j = gas(0, 0.3, 0, 0.01, 0, -0.5, 0);
  agree_count();
  const Totals before = totals();
  run();
  expect_conserved(before, totals(), 1e-13);
  if (j != 0) {
    EXPECT_EQ(phase.iphase(j), 0);
    EXPECT_LT(part.xyzmh(4, j), 0.01);
    EXPECT_GT(part.xyzmh(4, j), 0.009);
  }
  if (me() == 0) {
    EXPECT_GT(accurpt.dmassacc(1), 0.0);
  }
  EXPECT_EQ(mpiu::sum_all(acclist.nlstacc), 0);
}

TEST(Remote, NearSinksOfTwoProcesses) {
  testutil::TempDir dir;
  reset();
  // sinks of types 1 on the first and the last process; the particle lies
  // within both radii, on a third process when there is one
  if (me() == 0) sink(1, -0.2, 0, 0, 1.0, 0.5);
  if (me() == np() - 1) sink(1, 0.2, 0, 0, 2.0, 0.5);
  int32_t j = 0;
  if (me() == np() / 2) j = gas(0.05, 0, 0, 0.01);
  agree_count();
  const Totals before = totals();
  run();
  expect_conserved(before, totals(), 1e-13);
  EXPECT_EQ(mpiu::sum_all(acclist.nlstacc), 1);
  int32_t counted = 0;
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) counted += accnum.naccpt(k);
  EXPECT_EQ(mpiu::sum_all(counted), 1);
  // on one process the first sink takes it; across processes it goes to the
  // sink that binds it more, the heavier one
  if (np() == 1) {
    EXPECT_EQ(accnum.naccpt(1), 1);
  } else if (me() == np() - 1) {
    EXPECT_EQ(accnum.naccpt(ptmass.nptmass), 1);
  }
  if (j != 0) {
    EXPECT_EQ(phase.iphase(j), -1);
  }
  mpiu::barrier();
  if (me() == 0) {
    const auto r = records("Atest");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(field<int64_t>(r[0], 64), np() == 1 ? 1001 : 1000 * np() + 1);
  }
}

TEST(Creation, NeighboursOnOtherProcesses) {
  testutil::TempDir dir;
  reset();
  ptmass.raccout = 0.25;
  ptmass.iptcreate = 2;
  int32_t cand = 0;
  int g = 0;
  for (int a = -6; a <= 6; ++a)
    for (int b = -6; b <= 6; ++b)
      for (int d = -6; d <= 6; ++d) {
        const double x = a * 0.05, y = b * 0.05, z = d * 0.05;
        if (x * x + y * y + z * z > 0.09) continue;
        const bool centre = a == 0 && b == 0 && d == 0;
        const int owner = centre ? 0 : g++ % np();
        if (owner != me()) continue;
        const int32_t i = gas(x, y, z, 1e-3, 0.1 - 0.5 * y, 0.5 * x, 0.0, 0.06, 1e-3);
        for (int k = 1; k <= 3; ++k) f1.f1vxyzu(k, i) = -part.xyzmh(k, i);
        if (centre) cand = i;
      }
  mpiint.iproccand = 0;
  nextmpt.icandtot = 1;
  if (me() == 0) {
    part.xyzmh(5, cand) = 0.15;
    nextmpt.icandlocal = 1;
    nextmpt.irhonex = cand;
    for (int p = 1; p < np(); ++p) mpilog.lexchange(p) = 1;
    mpilog.lexchangeany = np() > 1;
  } else {
    mpiarri.irecvfrom(0) = 1;
  }
  const Totals before = totals();
  testing::internal::CaptureStdout();
  run(0.75, 0);
  testing::internal::GetCapturedStdout();
  expect_conserved(before, totals(), 1e-12);
  EXPECT_EQ(ptmass.nptmasstot, 1);
  EXPECT_EQ(initpt.initialptm, 2);
  const int32_t removed = mpiu::sum_all(acclist.nlstacc);
  EXPECT_GT(removed, 100);
  if (np() > 1 && me() != 0) {
    EXPECT_GT(acclist.nlstacc, 0);
  }
  EXPECT_EQ(inactive.nlistinactive, acclist.nlstacc);
  if (me() == 0) {
    ASSERT_EQ(ptmass.nptmass, 1);
    EXPECT_NEAR(part.xyzmh(4, cand), 1e-3 * (removed + 1), 1e-15);
  }
  for (int32_t i = 1; i <= part.npart; ++i) ASSERT_EQ(accrem.iremove(i), -1);
  mpiu::barrier();
  if (me() == 0) {
    const auto r = records("Ptest");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(field<int32_t>(r[0], 16), 1);
  }
}

// A cloud of gas about (cx, 0, 0) collapsing onto its centre, which holder
// holds as the candidate for a new sink; the other particles dealt out to
// the processes in turn.  Returns the candidate's slot on the holder.
int32_t collapsing_cloud(double cx, int holder) {
  int32_t cand = 0;
  int g = 0;
  for (int a = -6; a <= 6; ++a)
    for (int b = -6; b <= 6; ++b)
      for (int d = -6; d <= 6; ++d) {
        const double x = a * 0.05, y = b * 0.05, z = d * 0.05;
        if (x * x + y * y + z * z > 0.09) continue;
        const bool centre = a == 0 && b == 0 && d == 0;
        const int owner = centre ? holder : g++ % np();
        if (owner != me()) continue;
        const int32_t i = gas(cx + x, y, z, 1e-3, 0.1 - 0.5 * y, 0.5 * x, 0.0, 0.06, 1e-3);
        f1.f1vxyzu(1, i) = -x;
        f1.f1vxyzu(2, i) = -y;
        f1.f1vxyzu(3, i) = -z;
        if (centre) cand = i;
      }
  for (int p = 0; p < nummaxproc; ++p) mpilog.lexchange(p) = 0, mpiarri.irecvfrom(p) = 0;
  mpiint.iproccand = holder;
  nextmpt.icandtot = 1;
  if (me() == holder) {
    part.xyzmh(5, cand) = 0.15;
    nextmpt.icandlocal = 1;
    nextmpt.irhonex = cand;
    for (int p = 0; p < np(); ++p) mpilog.lexchange(p) = p != holder;
    mpilog.lexchangeany = np() > 1;
  } else {
    nextmpt.icandlocal = 0;
    mpiarri.irecvfrom(holder) = 1;
    mpilog.lexchangeany = 0;
  }
  return cand;
}

// Slots above those in use hold no removal mark: they are -1 as the next
// particles to arrive there need.
int32_t marked_scratch_slots() {
  int32_t n = 0;
  for (int32_t i = part.npart + ghost.nghost + 1; i <= nslots; ++i)
    if (accrem.iremove(i) != -1) ++n;
  return n;
}

// Slots in use that keep a mark after the pass (the slot of a removed
// particle is a hole that an arriving particle fills).
int32_t marked_slots() {
  int32_t n = 0;
  for (int32_t i = 1; i <= part.npart + ghost.nghost; ++i)
    if (accrem.iremove(i) != -1) ++n;
  return n;
}

TEST(Creation, TwoInARowLeaveNoMarksInTheSlotsAboveThoseInUse) {
  testutil::TempDir dir;
  reset();
  ptmass.raccout = 0.25;
  ptmass.iptcreate = 2;
  collapsing_cloud(0.0, 0);
  testing::internal::CaptureStdout();
  run(0.75, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(ptmass.nptmasstot, 1);
  ASSERT_GT(mpiu::sum_all(acclist.nlstacc), 100);
  EXPECT_EQ(mpiu::sum_all(marked_scratch_slots()), 0);
  EXPECT_EQ(mpiu::sum_all(marked_slots()), 0);
  // The second cloud, far from the first sink, comes into the slots above
  // (as arriving particles do) and forms a sink held by the last process;
  // on the other processes every other particle does not end its step now,
  // and is taken all the same as a neighbour of the candidate.
  curlist.nlst = curlist.nlstfull = 0;
  acclist.nlstacc = 0;
  const int32_t first = part.npart;
  collapsing_cloud(3.0, np() - 1);
  if (me() != np() - 1) {
    int32_t n = 0;
    for (int32_t k = 1; k <= curlist.nlstfull; ++k)
      if (k % 2 == 0) curlist.listcur(++n) = curlist.listcur(k);
    curlist.nlst = curlist.nlstfull = n;
  }
  const Totals before = totals();
  testing::internal::CaptureStdout();
  run(0.8, 0);
  testing::internal::GetCapturedStdout();
  expect_conserved(before, totals(), 1e-12);
  EXPECT_EQ(ptmass.nptmasstot, 2);
  EXPECT_GT(mpiu::sum_all(acclist.nlstacc), 100);
  EXPECT_EQ(mpiu::sum_all(marked_scratch_slots()), 0);
  EXPECT_EQ(mpiu::sum_all(marked_slots()), 0);
  // the particles taken by the second sink that did not end their step
  int32_t taken_off_list = 0;
  for (int32_t i = first + 1; i <= part.npart; ++i)
    if (phase.iphase(i) == -1 && (i - first) % 2 == 1) ++taken_off_list;
  if (np() > 1) EXPECT_GT(mpiu::sum_all(taken_off_list), 10);
}

TEST(Mergers, SeveralProcessesInOnePass) {
  testutil::TempDir dir;
  reset();
  const double x = 2.0 * me();
  sink(2, x, 0, 0, 2.0, 0.1);
  sink(2, x + 1e-6, 0, 0, 1.0, 0.1);
  if (me() == 0) sink(2, x, 1.0, 0, 0.5, 0.1);
  agree_count();
  const Totals before = totals();
  testing::internal::CaptureStdout();
  run(0.5, 1);
  testing::internal::GetCapturedStdout();
  expect_conserved(before, totals(), 1e-12);
  EXPECT_EQ(ptmass.nptmass, me() == 0 ? 2 : 1);
  EXPECT_EQ(ptmass.nptmasstot, np() + 1);
  mpiu::barrier();
  if (me() == 0) {
    const auto r = records("Ptest");
    // a merger pair per process in rank order, then the snapshot
    ASSERT_EQ(static_cast<int>(r.size()), 2 * np() + 1 + np() + 1);
    for (int p = 0; p < np(); ++p) {
      EXPECT_EQ(field<int32_t>(r[2 * p], 16), -(np() + 1));
      EXPECT_EQ(field<int64_t>(r[2 * p + 1], 0), 1000 * (p + 1) + 1);
      EXPECT_EQ(field<int64_t>(r[2 * p + 1], 8), 1000 * (p + 1) + 2);
    }
    const int h = 2 * np();
    EXPECT_EQ(field<int32_t>(r[h], 16), np() + 1);
    EXPECT_EQ(field<int64_t>(r[h + 1], 0), 1001);
    EXPECT_EQ(field<int64_t>(r[h + 2], 0), 1003);
    for (int p = 1; p < np(); ++p) EXPECT_EQ(field<int64_t>(r[h + 2 + p], 0), 1000 * (p + 1) + 1);
  }
}

TEST(PointMassFile, SinklessProcessesPassTheirTurn) {
  testutil::TempDir dir;
  reset();
  for (int k = 0; k < me(); ++k) sink(2, me() + 0.1 * k, 0, 0, 1.0, 0.01);
  agree_count();
  run(0.5, 1);
  mpiu::barrier();
  if (me() == 0) {
    const auto r = records("Ptest");
    const int total = np() * (np() - 1) / 2;
    ASSERT_EQ(static_cast<int>(r.size()), 1 + total);
    EXPECT_EQ(field<int32_t>(r[0], 16), total);
    int64_t last = 0;
    for (int k = 1; k <= total; ++k) {
      EXPECT_GE(field<int64_t>(r[k], 0), last);
      last = field<int64_t>(r[k], 0);
    }
  }
}

TEST(SinkTable, SinksRemovedAtTheBoundaryLeaveIt) {
  testutil::TempDir dir;
  reset();
  sink(2, me(), 0, 0, 1.0, 0.1);
  sink(2, me(), 1, 0, 2.0, 0.1);
  agree_count();
  ptmass.spinz(2) = 7.0;
  if (me() == 0) phase.iphase(ptmass.listpm(1)) = -1;  // as a removal test leaves it
  testing::internal::CaptureStdout();
  drop_removed_sinks();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ptmass.nptmasstot, 2 * np() - 1);
  EXPECT_EQ(ptmass.nptmass, me() == 0 ? 1 : 2);
  if (me() == 0) {
    EXPECT_EQ(ptmass.listpm(1), 2);
    EXPECT_EQ(ptmass.iptpart(2), 1);
    EXPECT_EQ(ptmass.iptpart(1), 0);
    EXPECT_EQ(ptmass.spinz(1), 7.0);
    EXPECT_EQ(accurpt.xmassacc(1), 2.0);
    EXPECT_EQ(nextmpt.iptnew, 1);
  }
  std::string why;
  EXPECT_TRUE(sink_invariants(&why)) << why;
}

TEST(Creation, RefusedNextToASinkOfAnotherProcess) {
  if (np() == 1) GTEST_SKIP() << "needs two processes";
  testutil::TempDir dir;
  reset();
  ptmass.raccout = 0.25;
  ptmass.critrad = 0.5;
  ptmass.iptcreate = 1;
  if (me() == 1) sink(1, 0.3, 0, 0, 1.0, 0.25);
  int32_t cand = 0;
  if (me() == 0) {
    cand = gas(0, 0, 0, 1e-3, 0, 0, 0, 0.1);
    f1.f1vxyzu(1, gas(0.05, 0, 0, 1e-3)) = -0.05;
    nextmpt.icandlocal = 1;
    nextmpt.irhonex = cand;
  }
  agree_count();
  mpiint.iproccand = 0;
  nextmpt.icandtot = 1;
  testing::internal::CaptureStdout();
  run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ptmass.nptmasstot, 1);
  if (me() == 0) {
    EXPECT_NE(out.find("a sink of another process within critrad"), std::string::npos);
    EXPECT_EQ(phase.iphase(cand), 0);
  }
}

// Run only by the room-check test of test_sinks, as its own job.
TEST(RoomCheck, DISABLED_TooManySinksEndTheJob) {
  reset();
  const int n = me() == 0 ? 9 : 2;
  for (int k = 0; k < n; ++k) sink(2, 10.0 * me() + k, 0, 0, 1.0, 0.01);
  ptmass.nptmasstot = 10;
  sink_checks_on(false);
  run();
}

}  // namespace
