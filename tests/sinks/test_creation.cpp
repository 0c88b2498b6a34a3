// Sink creation on one process: a cold collapsing cloud becomes a sink that
// keeps the cloud's mass, momentum and angular momentum; warm, expanding and
// fast-rotating clouds fail their tests; the outcome table of the energy
// tests; no room for another sink is a failed test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sinks/sinkfix.h"

using namespace sinktest;

namespace {

struct Cloud {
  double u = 1e-3;      // internal energy of every particle
  double accel = -1.0;  // acceleration = accel * position (negative: collapse)
  double omega = 0.0;   // rotation about z
  double drift = 0.1;   // bulk velocity along x
};

// A lattice cloud of radius 0.3 around the candidate in slot 1 at the origin.
int32_t cloud(const Cloud& c) {
  reset();
  ptmass.raccout = 0.25;
  ptmass.iptcreate = 1;
  const double dx = 0.05;
  int32_t cand = 0;
  for (int a = -6; a <= 6; ++a)
    for (int b = -6; b <= 6; ++b)
      for (int d = -6; d <= 6; ++d) {
        const double x = a * dx, y = b * dx, z = d * dx;
        if (x * x + y * y + z * z > 0.3 * 0.3) continue;
        const int32_t i = gas(x, y, z, 1e-3, c.drift - c.omega * y, c.omega * x, 0.0, 0.06, c.u);
        for (int k = 1; k <= 3; ++k) f1.f1vxyzu(k, i) = c.accel * part.xyzmh(k, i);
        if (a == 0 && b == 0 && d == 0) cand = i;
      }
  part.xyzmh(5, cand) = 0.15;
  nextmpt.icandlocal = 1;
  nextmpt.icandtot = 1;
  nextmpt.irhonex = cand;
  mpiint.iproccand = 0;
  return cand;
}

TEST(Creation, ColdCloudFormsOneSink) {
  testutil::TempDir dir;
  const int32_t c = cloud(Cloud{1e-3, -1.0, 0.5, 0.1});
  const Totals before = totals();
  const int32_t n0 = active.nactive;
  testing::internal::CaptureStdout();
  run(0.75, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" PROTOSTAR FORMATION SUCCESSFUL !!!"), std::string::npos) << out.substr(0, 2000);
  EXPECT_NE(out.find("PROTOSTAR CREATION, mass = "), std::string::npos);
  EXPECT_NE(out.find(" total energy                   :"), std::string::npos);
  ASSERT_EQ(ptmass.nptmass, 1);
  EXPECT_EQ(ptmass.nptmasstot, 1);
  EXPECT_EQ(ptmass.listpm(1), c);
  EXPECT_EQ(phase.iphase(c), 1);
  EXPECT_EQ(part.xyzmh(5, c), 0.25);
  EXPECT_EQ(initpt.initialptm, 1);
  EXPECT_EQ(ptdump.iptdumpflag, 1);
  const int32_t absorbed = acclist.nlstacc;
  EXPECT_GT(absorbed, 50);
  EXPECT_NEAR(part.xyzmh(4, c), 1e-3 * (absorbed + 1), 1e-15);
  EXPECT_EQ(accnum.naccpt(1), 0);  // written to the snapshot, then cleared
  EXPECT_EQ(active.nactive, n0 - absorbed);
  EXPECT_EQ(inactive.nlistinactive, absorbed);  // every removed slot is a listed hole
  expect_conserved(before, totals(), 1e-12);
  // every particle removed in the pass, absorbed at creation or accreted
  // by the new sink afterwards, has its record on the accreted-particle file
  int32_t nadd = 0;
  for (std::size_t at = out.find(" add = "); at != std::string::npos; at = out.find(" add = ", at + 1)) ++nadd;
  EXPECT_GT(nadd, 0);
  EXPECT_EQ(static_cast<int32_t>(records("Atest").size()), absorbed);
  const auto r = records("Ptest");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(field<int32_t>(r[0], 16), 1);
  EXPECT_EQ(field<int16_t>(r[1], 68), absorbed);
  EXPECT_EQ(nextmpt.icandtot, 0);
  EXPECT_EQ(nextmpt.iptnew, 1);
}

TEST(Creation, FailedTests) {
  struct Case {
    const char* what;
    Cloud c;
    const char* line;
  };
  const Case cases[] = {
      {"warm", Cloud{10.0, -1.0, 0.0, 0.0}, "Ptmass failed on alpha = "},
      {"expanding", Cloud{1e-3, 1.0, 0.0, 0.0}, "Divai +ve => no pt mass creation yet "},
      {"fast rotation", Cloud{1e-3, -1.0, 60.0, 0.0}, "Ptmass failed on alpha + beta = "},
  };
  for (const Case& k : cases) {
    testutil::TempDir dir;
    const int32_t c = cloud(k.c);
    testing::internal::CaptureStdout();
    run(0.75, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(k.line), std::string::npos) << k.what;
    const bool tested = std::string(k.line).rfind("Ptmass failed", 0) == 0;
    EXPECT_EQ(out.find(" PROTOSTAR FORMATION UNSUCCESSFUL !!!") != std::string::npos, tested) << k.what;
    EXPECT_EQ(ptmass.nptmass, 0) << k.what;
    EXPECT_EQ(phase.iphase(c), 0) << k.what;
    EXPECT_EQ(acclist.nlstacc, 0) << k.what;
    EXPECT_EQ(nextmpt.icandlocal, 0) << k.what;
    EXPECT_EQ(ptdump.iptdumpflag, 0) << k.what;
  }
}

TEST(Creation, EnergyTestOutcomes) {
  struct Case {
    double alpha, beta, E;
    bool skip;
    int verdict;
  };
  const Case cases[] = {
      {0.5, 0.0, -1.0, false, 0}, {0.5000001, 0.0, -1.0, false, 1}, {0.4, 0.6, -1.0, false, 0},
      {0.4, 0.6000001, -1.0, false, 2}, {0.1, 0.1, 0.0, false, 3}, {0.1, 0.1, -1e-300, false, 0},
      {2.0, 2.0, 5.0, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sinkpass::creation_verdict(c.alpha, c.beta, c.E, c.skip), c.verdict)
        << c.alpha << " " << c.beta << " " << c.E;
}

TEST(Creation, NoRoomIsAFailedTest) {
  testutil::TempDir dir;
  const int32_t c = cloud(Cloud{});
  for (int k = 0; k < 9; ++k) sink(2, 10.0 + k, 0, 0, 1.0, 0.01);
  agree_count();
  testing::internal::CaptureStdout();
  run(0.75, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING - no room for another sink"), std::string::npos);
  EXPECT_EQ(ptmass.nptmass, 9);
  EXPECT_EQ(phase.iphase(c), 0);
}

TEST(Creation, SwitchedOffByTypeFiveSinks) {
  testutil::TempDir dir;
  const int32_t c = cloud(Cloud{});
  initpt.initialptm = 5;
  run(0.75, 0);
  EXPECT_EQ(ptmass.nptmass, 0);
  EXPECT_EQ(phase.iphase(c), 0);
}

}  // namespace

namespace {

TEST(Creation, LoneCandidateEndsOnTheDivergence) {
  testutil::TempDir dir;
  reset();
  ptmass.raccout = 0.25;
  ptmass.iptcreate = 1;
  const int32_t c = gas(0, 0, 0, 1e-3, 0, 0, 0, 0.1, 1e-3);
  gas(2.0, 0, 0, 1e-3);
  nextmpt.icandlocal = nextmpt.icandtot = 1;
  nextmpt.irhonex = c;
  mpiint.iproccand = 0;
  testing::internal::CaptureStdout();
  run(0.75, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Divai +ve => no pt mass creation yet  0.0E+00"), std::string::npos) << out;
  EXPECT_EQ(out.find("UNSUCCESSFUL"), std::string::npos);
  EXPECT_EQ(ptmass.nptmass, 0);
}

// A holder whose candidate is no candidate of this pass runs no tests but
// reports the creation: the pass writes a snapshot without a new sink.
TEST(Creation, CandidateNotEndingItsStepIsNotTested) {
  testutil::TempDir dir;
  reset();
  ptmass.raccout = 0.25;
  ptmass.iptcreate = 1;
  const int32_t cand = gas(0, 0, 0, 1e-3);
  phase.iphase(cand) = 12;  // a solid of the second kind: never opened as a candidate
  nextmpt.icandlocal = nextmpt.icandtot = 1;
  nextmpt.irhonex = cand;
  mpiint.iproccand = 0;
  testing::internal::CaptureStdout();
  run(0.75, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("getneigh initialisation"), std::string::npos);
  EXPECT_EQ(ptmass.nptmass, 0);
  const auto r = records("Ptest");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(field<int32_t>(r[0], 16), 0);
  EXPECT_EQ(nextmpt.iptnew, 1);
}

}  // namespace
