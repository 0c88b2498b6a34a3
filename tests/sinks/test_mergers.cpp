// Mergers of close sinks, the point-mass file's snapshots and merger
// records read back, and the accretion radii of a binary.
#include <gtest/gtest.h>

#include <cmath>

#include "sinks/sinkfix.h"

using namespace sinktest;

namespace {

// Both separations are far below the accretion radii of 0.5 and 0.01, so those radii do not decide
// the merge. The pair at 1e-6 merges and the pair at 2e-6 stays apart, which brackets the merging
// distance.
TEST(Mergers, Distances) {
  struct Case {
    double d;
    bool merge;
  };
  for (const Case c : {Case{1e-6, true}, Case{2e-6, false}}) {
    testutil::TempDir dir;
    reset();
    sink(2, 0.2, 0, 0, 1.0, 0.5, 0.1, 0, 0);
    sink(2, 0.2 + c.d, 0, 0, 0.5, 0.01, 0, 0.3, 0);
    agree_count();
    run();
    EXPECT_EQ(ptmass.nptmass, c.merge ? 1 : 2) << c.d;
    EXPECT_EQ(ptmass.nptmasstot, ptmass.nptmass);
  }
}

TEST(Mergers, MergedStateConserves) {
  testutil::TempDir dir;
  reset();
  sink(2, 0.3, 0.1, 0, 0.5, 0.2, 0.1, 0.2, 0);
  // The offset is sqrt(1e-12 + 1e-14), about 1.005e-6, which still counts as close enough to
  // merge.
  sink(2, 0.3 + 1e-6, 0.1 + 1e-7, 0, 1.5, 0.4, -0.2, 0.1, 0.3);
  ptmass.spinz(1) = 0.01;
  ptmass.spinz(2) = -0.03;
  // This puts a nonzero acceleration on the heavier sink, the one that survives, so the later
  // check for 0 shows that the merge clears it.
  f1.f1vxyzu(1, ptmass.listpm(2)) = 5.0;
  unique.iunique(1) = 11;
  unique.iunique(2) = 22;
  agree_count();
  const Totals before = totals();
  run();
  ASSERT_EQ(ptmass.nptmass, 1);
  expect_conserved(before, totals(), 1e-12);
  const int32_t p = ptmass.listpm(1);
  EXPECT_EQ(p, 2);  // the heavier is the primary
  EXPECT_EQ(part.xyzmh(4, p), 2.0);
  // The survivor keeps the primary's own radius of 0.4; the two radii are not added to give 0.6.
  EXPECT_EQ(part.xyzmh(5, p), 0.4);
  EXPECT_EQ(f1.f1vxyzu(1, p), 0.0);
  // Slot 1 held the lighter sink. It has to be marked removed, put on the accreted list and
  // entered as an inactive slot, or the particle bookkeeping would disagree about whether it is in
  // use.
  EXPECT_EQ(phase.iphase(1), -1);
  EXPECT_EQ(acclist.listacc(acclist.nlstacc), 1);
  EXPECT_EQ(binary.naccrete, 1);
  EXPECT_EQ(inactive.nlistinactive, 1);
  EXPECT_EQ(inactive.listinactive(1), 1);
  // The absorbed sink counts as one accreted particle. The survivor was table entry 2 and is entry
  // 1 now that the gap has closed, and writing the merger records has not reset the count.
  EXPECT_EQ(accnum.naccpt(1), 1);
  // the merger records: the new total negated, then primary and secondary
  const auto r = records("Ptest");
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[0].size(), 20u);
  EXPECT_EQ(field<double>(r[0], 8), 0.5);
  // The first header field is the time in units of the free-fall time sqrt(3 pi / (32 rho)). With
  // a density of 1 that unit is about 0.5427, so time 0.5 is stored as about 0.921.
  EXPECT_NEAR(field<double>(r[0], 0), 0.5 / std::sqrt(3 * 3.141592653589 / 32), 1e-12);
  EXPECT_EQ(field<int32_t>(r[0], 16), -1);
  ASSERT_EQ(r[1].size(), 16u);
  EXPECT_EQ(field<int64_t>(r[1], 0), 22);
  EXPECT_EQ(field<int64_t>(r[1], 8), 11);
}

TEST(Mergers, WhoMergesAndTheTableAfterwards) {
  testutil::TempDir dir;
  // equal masses: the lower entry is the primary
  reset();
  sink(2, 0, 0, 0, 1.0, 0.1);
  sink(2, 1e-6, 0, 0, 1.0, 0.1);
  agree_count();
  run();
  ASSERT_EQ(ptmass.nptmass, 1);
  EXPECT_EQ(ptmass.listpm(1), 1);

  // a partner that is not current waits
  reset();
  sink(2, 0, 0, 0, 1.0, 0.1);
  sink(2, 1e-6, 0, 0, 1.0, 0.1);
  timei.it0(ptmass.listpm(2)) = 64;
  agree_count();
  run();
  EXPECT_EQ(ptmass.nptmass, 2);

  // three close sinks: the first pair only; the table closes its gap
  reset();
  // Entry 1 lies far away and must keep its place. Entries 3 and 4 are both 1e-6 from entry 2, yet
  // one pass merges just 2 with 3, leaving 4 as a separate sink.
  sink(2, 5, 0, 0, 1.0, 0.1);
  sink(2, 0, 0, 0, 2.0, 0.1);
  sink(2, 1e-6, 0, 0, 1.0, 0.1);
  sink(2, 0, 1e-6, 0, 1.0, 0.1);
  // Distinct values on the last entry show that its spin, counters and accretion sums move down to
  // entry 3 together with its slot number.
  ptmass.spinx(4) = 4.5;
  accnum.naccpt(4) = 7;
  accnum.accsum(4) = 0.25f;
  accurpt.dmassacc(4) = 0.5;
  accurpt.xmassacc(4) = 0.5;
  nearmpt.iptneigh(4) = 0;
  agree_count();
  run();
  ASSERT_EQ(ptmass.nptmass, 3);
  EXPECT_EQ(ptmass.nptmasstot, 3);
  EXPECT_EQ(ptmass.listpm(1), 1);
  EXPECT_EQ(ptmass.listpm(2), 2);
  EXPECT_EQ(ptmass.listpm(3), 4);
  // iptpart is the inverse of listpm, from particle slot to table entry. Slot 4 must now point to
  // entry 3, while the merged slot 3 must read 0.
  EXPECT_EQ(ptmass.iptpart(4), 3);
  EXPECT_EQ(ptmass.spinx(3), 4.5);
  EXPECT_EQ(accnum.naccpt(3), 7);
  EXPECT_EQ(accnum.accsum(3), 0.25f);
  EXPECT_EQ(accurpt.dmassacc(3), 0.5);
  EXPECT_EQ(ptmass.iptpart(3), 0);
}

TEST(PointMassFile, Snapshots) {
  testutil::TempDir dir;
  reset();
  // no sinks: a header with count 0
  sinkpass::snapshot(2.0);
  auto r = records("Ptest");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), 20u);
  EXPECT_EQ(field<int32_t>(r[0], 16), 0);

  // two sinks; the second snapshot appends
  sink(2, 1, 2, 3, 0.5, 0.1, 4, 5, 6);
  sink(4, -1, 0, 0, 0.25, 0.1);
  unique.iunique(1) = 101;
  unique.iunique(2) = 102;
  densi.rho(1) = 3.5f;
  accnum.naccpt(1) = 9;
  // Sums such as 0.125 and 0.25 are exact in binary, so the float fields can be compared for
  // equality.
  accnum.accsum(1) = 0.125f;
  ptmass.spinx(1) = 1.5, ptmass.angaddy(1) = 2.5, ptmass.spinadz(1) = 3.5;
  binary.naccrete = 17;
  agree_count();
  sinkpass::snapshot(2.0);
  r = records("Ptest");
  // The earlier header is still there, followed by a new header and two sink records: 1 + 3 = 4.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(field<int32_t>(r[1], 16), 2);
  const std::string& s = r[2];
  // The record is packed without padding: an 8-byte id, seven doubles up to byte 64, a float, a
  // 2-byte count and a float up to 74, nine doubles up to 146, then a 4-byte integer, 150 bytes in
  // total.
  ASSERT_EQ(s.size(), 150u);
  EXPECT_EQ(field<int64_t>(s, 0), 101);
  const double want[] = {1, 2, 3, 4, 5, 6, 0.5};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(field<double>(s, 8 + 8 * k), want[k]);
  EXPECT_EQ(field<float>(s, 64), 3.5f);
  EXPECT_EQ(field<int16_t>(s, 68), 9);
  EXPECT_EQ(field<float>(s, 70), 0.125f);
  EXPECT_EQ(field<double>(s, 74), 1.5);
  EXPECT_EQ(field<double>(s, 106), 2.5);
  EXPECT_EQ(field<double>(s, 138), 3.5);
  EXPECT_EQ(field<int32_t>(s, 146), 17);
  EXPECT_EQ(field<int64_t>(r[3], 0), 102);
  // The counters cover the interval since the last snapshot, so writing one resets them.
  EXPECT_EQ(accnum.naccpt(1), 0);
  EXPECT_EQ(accnum.accsum(1), 0.0f);

  // dead-particle boundary: long records; no reference density: time ratio 0
  typef.ibound = 8;
  polyk2.rhozero = 0.0;
  binary.anglostz = 0.75;
  binary.nkill = 4;
  sinkpass::snapshot(2.0);
  r = records("Ptest");
  ASSERT_EQ(r.size(), 7u);
  // With a zero reference density there is no free-fall time to divide by, and the ratio is
  // written as 0.
  EXPECT_EQ(field<double>(r[4], 0), 0.0);
  // The long form adds 28 bytes: room for three doubles from byte 150, the last at 166, and a
  // 4-byte count at 174.
  ASSERT_EQ(r[5].size(), 178u);
  EXPECT_EQ(field<double>(r[5], 166), 0.75);
  EXPECT_EQ(field<int32_t>(r[5], 174), 4);
}

TEST(PointMassFile, CreatedOrRecordedPassWritesASnapshot) {
  testutil::TempDir dir;
  reset();
  sink(2, 0, 0, 0, 1.0, 0.5);
  // The gas lies 0.1 from a sink of radius 0.5 and is accreted in this pass. No sink forms, so the
  // snapshot comes from the 1 passed to run.
  const int32_t j = gas(0.1, 0, 0, 0.01);
  agree_count();
  run(0.5, 1);
  EXPECT_EQ(phase.iphase(j), -1);
  const auto r = records("Ptest");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(field<int16_t>(r[1], 68), 1);  // folded before the record
  EXPECT_NEAR(field<float>(r[1], 70), 0.01f, 1e-9);
  EXPECT_EQ(accnum.naccpt(1), 0);
}

// The binary's accretion radii and its early orbit.
void binary(double m1, double m2, double dx, double dy, double dvx, double dvy) {
  reset();
  ptbin.accradtype = "v";
  ptbin.rochefrac = 1.0;
  sink(2, 0.0, 0.0, 0.0, m1, 0.1, 0, 0, 0);
  // The second sink sits at minus the offset, so (dx, dy) and (dvx, dvy) are the position and
  // velocity of sink 1 relative to sink 2.
  sink(2, -dx, -dy, 0.0, m2, 0.1, -dvx, -dvy, 0);
  agree_count();
}

TEST(BinaryRadii, RocheLobes) {
  struct Case {
    double m2, hp, hs;  // secondary's mass for m1 = 1; radii / (rochefrac p)
  };
  for (const Case c : {Case{0.3, 0.4846, 0.2834}, Case{0.5, 0.4402, 0.3198}}) {
    binary(1.0, c.m2, 1.0, 0.0, 0.0, 1.0);
    // This is the semi-latus rectum h^2 / M with h = 1 * 1 and M = 1 + m2. For m2 = 0.3 it is
    // about 0.769, giving radii near 0.373 and 0.218.
    const double p = 1.0 / (1.0 + c.m2);
    binary_accretion_radii();
    EXPECT_NEAR(part.xyzmh(5, 1), c.hp * p, 1e-4) << c.m2;
    EXPECT_NEAR(part.xyzmh(5, 2), c.hs * p, 1e-4) << c.m2;
    // The global radii both follow the secondary, which has the smaller lobe.
    EXPECT_EQ(ptmass.raccout, part.xyzmh(5, 2));
    EXPECT_EQ(ptmass.raccin, part.xyzmh(5, 2));
  }
  // the heavier second sink is the primary
  binary(0.3, 1.0, 1.0, 0.0, 0.0, 1.0);
  binary_accretion_radii();
  EXPECT_GT(part.xyzmh(5, 2), part.xyzmh(5, 1));
  // radial motion: no angular momentum, radii 0
  binary(1.0, 0.3, 1.0, 0.0, 1.0, 0.0);
  // Position and velocity are parallel, so h = 0 and the orbit size is 0; the radii must come out
  // as exactly 0.
  binary_accretion_radii();
  EXPECT_EQ(part.xyzmh(5, 1), 0.0);
  EXPECT_EQ(part.xyzmh(5, 2), 0.0);
  // separation mode
  binary(1.0, 0.3, 1.0, 0.0, 0.0, 1.0);
  ptbin.accradtype = "s";
  ptbin.rochefrac = 0.5;
  binary_accretion_radii();
  // Here the result is 0.5 / 1.3, about 0.385, with no lobe factor, and the primary's radius
  // equals raccout.
  EXPECT_DOUBLE_EQ(part.xyzmh(5, 1), 0.5 / 1.3);
  EXPECT_DOUBLE_EQ(ptmass.raccout, 0.5 / 1.3);
}

TEST(BinaryRadii, PrescribedOrbitAndCentreOfMass) {
  struct Case {
    double M, a, Q;
  };
  // The input mass ratio is 0.4 / 0.6, about 0.667, and is replaced by Q while M is kept. For M =
  // 1 the masses become 0.625 and 0.375; for M = 1.04 the unit separation is also stretched to
  // 1.0075.
  for (const Case c : {Case{1.0, 1.0, 0.6}, Case{1.04, 1.0075, 0.6175}}) {
    binary(0.6 * c.M, 0.4 * c.M, 0.6, 0.8, -0.1, 0.3);
    binary_accretion_radii();
    const int32_t P = 1, S = 2;
    EXPECT_NEAR(part.xyzmh(4, P), c.M / (1 + c.Q), 1e-14);
    EXPECT_NEAR(part.xyzmh(4, S) / part.xyzmh(4, P), c.Q, 1e-14);
    const double sx = part.xyzmh(1, P) - part.xyzmh(1, S), sy = part.xyzmh(2, P) - part.xyzmh(2, S);
    EXPECT_NEAR(std::hypot(sx, sy), c.a, 1e-14);
    EXPECT_NEAR(sx / c.a, 0.6, 1e-14);  // orientation kept
    double px = 0, py = 0, cx = 0;
    for (int32_t i : {P, S}) {
      px += part.xyzmh(4, i) * part.vxyzu(1, i), py += part.xyzmh(4, i) * part.vxyzu(2, i);
      cx += part.xyzmh(4, i) * part.xyzmh(1, i);
    }
    EXPECT_NEAR(px, 0, 1e-15);
    EXPECT_NEAR(py, 0, 1e-15);
    EXPECT_NEAR(cx, 0, 1e-15);
    const double vrel = std::hypot(part.vxyzu(1, P) - part.vxyzu(1, S), part.vxyzu(2, P) - part.vxyzu(2, S));
    // The relative speed becomes that of a circular orbit, whatever the input velocity was: 1 for
    // the first case and about 1.016 for the second.
    EXPECT_NEAR(vrel, std::sqrt(c.M / c.a), 1e-14);
    std::string why;
    EXPECT_TRUE(sink_invariants(&why)) << why;
  }
  EXPECT_NEAR(part.xyzmh(1, 1), 0.0, 1.0);
  // M = 1.0 exactly: the primary at 0.375 (ex, ey), the secondary at -0.625
  binary(0.6, 0.4, 0.6, 0.8, -0.1, 0.3);
  binary_accretion_radii();
  EXPECT_NEAR(part.xyzmh(1, 1), 0.375 * 0.6, 1e-15);
  EXPECT_NEAR(part.xyzmh(2, 2), -0.625 * 0.8, 1e-15);
  // coincident stars keep their state
  binary(0.6, 0.4, 0.0, 0.0, 0.0, 0.3);
  // Zero separation gives no direction to place the stars along, so even the mass stays at 0.6 and
  // is not reset to 0.625.
  const double x1 = part.xyzmh(1, 1);
  binary_accretion_radii();
  EXPECT_EQ(part.xyzmh(4, 1), 0.6);
  EXPECT_EQ(part.xyzmh(1, 1), x1);
  // grown past 1.08: the centre-of-mass velocity of all particles goes, once
  binary(0.6, 0.4, 0.6, 0.8, -0.1, 0.3);
  binary_accretion_radii();
  gas(3, 0, 0, 0.5, 1.0, 0.5, 0.25);
  // The sink's mass is also held in xmassacc, and its momentum in xmomaccx and xmomaccy, so the
  // copies are changed together. The pair now totals 0.8 + 0.375 = 1.175, beyond the 1.08 limit.
  part.xyzmh(4, 1) = accurpt.xmassacc(1) = 0.8;
  accurpt.xmomaccx(1) = 0.8 * part.vxyzu(1, 1), accurpt.xmomaccy(1) = 0.8 * part.vxyzu(2, 1);
  testing::internal::CaptureStdout();
  binary_accretion_radii();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ZEROING CENTER OF MASS VELOCITY"), std::string::npos);
  double p[3] = {0, 0, 0};
  for (int32_t i = 1; i <= part.npart; ++i)
    for (int c = 0; c < 3; ++c) p[c] += part.xyzmh(4, i) * part.vxyzu(c + 1, i);
  for (double v : p) EXPECT_NEAR(v, 0.0, 1e-15);
  // Removing the bulk velocity must also update the stored momentum, or it would no longer match
  // mass times velocity.
  EXPECT_NEAR(accurpt.xmomaccx(1), 0.8 * part.vxyzu(1, 1), 1e-15);
  testing::internal::CaptureStdout();
  binary_accretion_radii();
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("ZEROING"), std::string::npos);
}

TEST(BinaryRadii, SmallMassRatioStops) {
  // The mass ratio of 0.04 ends the program, so the call runs in a child process and the test
  // examines how that child failed.
  const auto r = testutil::run_child([] {
    binary(1.0, 0.04, 1.0, 0.0, 0.0, 1.0);
    binary_accretion_radii();
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR: qratio < 0.05"));
}

}  // namespace
