// The change between the working frame of a rotating, expanding run and the
// output frame: round trips about both axes, the potential left scaled, the
// directions and switches that do nothing, a dump written in the output
// frame read back into the working frame; and the two routines of the
// expanding frame that nothing calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commons/densi.h"
#include "commons/ener1.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/rotat.h"
#include "commons/sort.h"
#include "commons/unique.h"
#include "commons/tming.h"
#include "commons/trans.h"
#include "commons/typef.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "base/chanref.h"
#include "setup/setupfix.h"
#include "support/testutil.h"

namespace {

struct State {
  std::vector<double> q;  // x, y, z, m, h, vx, vy, vz, u of each slot
  std::vector<float> rho, poten;
};

State state() {
  State s;
  for (int32_t i = 1; i <= part.npart; ++i) {
    for (int k = 1; k <= 5; ++k) s.q.push_back(part.xyzmh(k, i));
    for (int k = 1; k <= 4; ++k) s.q.push_back(part.vxyzu(k, i));
    s.rho.push_back(densi.rho(i));
    s.poten.push_back(ener1.poten(i));
  }
  return s;
}

void particles() {
  part.npart = 5;
  for (int32_t i = 1; i <= 5; ++i) {
    part.xyzmh(1, i) = 0.3 * i - 0.8;
    part.xyzmh(2, i) = std::sin(1.0 * i);
    part.xyzmh(3, i) = 0.1 * i * i - 1.0;
    part.xyzmh(4, i) = 0.01 * i;
    part.xyzmh(5, i) = 0.05 + 0.01 * i;
    part.vxyzu(1, i) = 0.2 * i;
    part.vxyzu(2, i) = -0.1 * i;
    part.vxyzu(3, i) = std::cos(1.0 * i);
    part.vxyzu(4, i) = 1.5 + 0.1 * i;
    densi.rho(i) = 0.3f + 0.1f * static_cast<float>(i);
    ener1.poten(i) = -2.0f + 0.1f * static_cast<float>(i);
  }
}

void expect_near(const State& a, const State& b, double tol, bool with_poten) {
  ASSERT_EQ(a.q.size(), b.q.size());
  for (std::size_t k = 0; k < a.q.size(); ++k) EXPECT_NEAR(a.q[k], b.q[k], tol * (1 + std::abs(b.q[k]))) << k;
  for (std::size_t k = 0; k < a.rho.size(); ++k) {
    EXPECT_NEAR(a.rho[k], b.rho[k], 2e-7f * b.rho[k]) << k;
    if (with_poten) {
      EXPECT_EQ(a.poten[k], b.poten[k]) << k;
    }
  }
}

class Frame : public ::testing::Test {
 protected:
  void TearDown() override {
    typef.icoriolis = 0;
    rotat.omega = 0;
    expan.vexpan = 0;
    gtime.gt = 0;
    part.npart = 0;
  }
};

TEST_F(Frame, RoundTripAboutBothAxes) {
  for (int32_t ic : {1, 2}) {
    for (int32_t back : {2, 0, 3}) {
      SCOPED_TRACE(std::to_string(ic) + " " + std::to_string(back));
      particles();
      typef.icoriolis = ic;
      rotat.omega = 0.7;
      expan.vexpan = 0.05;
      gtime.gt = 3.0;
      const State before = state();
      chanref(1);
      const State out = state();
      const double a = 1.15;
      EXPECT_NEAR(out.q[0], a * before.q[0], 1e-15);
      chanref(back);
      const State again = state();
      expect_near(again, before, 1e-12, false);
      // The potential stays as the output frame has it: times 1/a.
      for (std::size_t k = 0; k < before.poten.size(); ++k)
        EXPECT_FLOAT_EQ(again.poten[k], static_cast<float>(before.poten[k] / a));
    }
  }
}

TEST_F(Frame, RotationOnlyAndSwitchesOff) {
  particles();
  typef.icoriolis = 1;
  rotat.omega = 0.5;
  const State before = state();
  chanref(1);
  for (int32_t i = 1; i <= part.npart; ++i) {
    const std::size_t b = 9 * static_cast<std::size_t>(i - 1);
    EXPECT_DOUBLE_EQ(part.vxyzu(1, i), before.q[b + 5] - 0.5 * before.q[b + 1]);
    EXPECT_DOUBLE_EQ(part.vxyzu(2, i), before.q[b + 6] + 0.5 * before.q[b + 0]);
    EXPECT_EQ(part.vxyzu(3, i), before.q[b + 7]);
  }
  // A particle at the origin gains no rotational velocity.
  part.npart = 1;
  for (int k = 1; k <= 3; ++k) part.xyzmh(k, 1) = part.vxyzu(k, 1) = 0;
  chanref(1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(part.vxyzu(k, 1), 0.0);
  for (int32_t ic : {0, 3, 4}) {
    particles();
    typef.icoriolis = ic;
    expan.vexpan = 0.05;
    gtime.gt = 3;
    const State s = state();
    chanref(1);
    expect_near(state(), s, 0, true);
  }
}

// A dump written in the output frame, read back and taken into the working
// frame, gives the working-frame state it was written from.
TEST_F(Frame, DumpInTheOutputFrameRestartsInTheWorkingFrame) {
  testutil::TempDir dir;
  setuptest::begin_dialogue({});
  particles();
  typef.icoriolis = 2;
  rotat.omega = 0.3;
  expan.vexpan = 0.02;
  gtime.gt = 5.0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    ener1.poten(i) = 0;
    sort.idumpslot(i) = sort.idumporder(i) = i;
    unique.iunique(i) = i;
  }
  unique.iuniquemax = part.npart;
  const State working = state();
  chanref(1);
  files.dumpfile1 = "frm0000";
  file();
  tming.nfullstep = 1;
  wdump_wrapper(logun.iudump1);
  part.npart = 0;
  fio::open_or_die(30, "frm0001", {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read});
  int32_t iend = 0;
  rdump(30, iend, 0);
  fio::close(30);
  ASSERT_EQ(iend, 0);
  ASSERT_EQ(part.npart, 5);
  EXPECT_EQ(gtime.gt, 5.0);
  chanref(2);
  expect_near(state(), working, 1e-12, false);
}

TEST_F(Frame, HomexpAndModif) {
  expan.vexpan = 0.5;
  const double v[8] = {1, 2, 3, 9, 0.5, 0.25, 0, 9};
  double ax = 8, ay = 16, az = 0;
  homexp(2, 2, 2.0, v, ax, ay, az);  // a = 2
  EXPECT_DOUBLE_EQ(ax, 1 - 0.5 * 0.5);
  EXPECT_DOUBLE_EQ(ay, 2 - 0.5 * 0.25);
  EXPECT_DOUBLE_EQ(az, 0.0);
  homexp(3, 2, 2.0, v, ax, ay, az);
  EXPECT_DOUBLE_EQ(ax, 0.75);

  // Ten particles at radii 0.1 ... 1: the inner fraction 0.3 asks for 4
  // particles strictly inside rsup; their energy rises by ufactor.
  expan.vexpan = 0;
  part.npart = 10;
  for (int32_t i = 1; i <= 10; ++i) {
    part.xyzmh(1, i) = 0.1 * i;
    part.xyzmh(2, i) = part.xyzmh(3, i) = 0;
    part.xyzmh(4, i) = 1;
    part.vxyzu(4, i) = 1;
  }
  trans = trans_t{};
  trans.fracinner = 0.3;
  trans.ufactor = 0.5;
  trans.ichange = 1;
  modif();
  int raised = 0;
  for (int32_t i = 1; i <= 10; ++i) raised += part.vxyzu(4, i) == 1.5;
  EXPECT_GE(raised, 4);
  EXPECT_LE(raised, 5);
  trans.fracinner = 1.0;  // 11 of 10: the search could never end
  auto r = testutil::run_child([] { modif(); });
  EXPECT_TRUE(testutil::failed_with(r, "modif: the inner fraction asks for more particles than npart"));
  trans = trans_t{};
}

}  // namespace
