// The drag table around a planet: axes, cell indices and the drag file.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/radtran3.h"
#include "commons/xforce.h"
#include "io/fio.h"
#include "sph/dragtable.h"
#include "sphfixture.h"
#include "support/testutil.h"

namespace {

// Sets the masses, radius and units before calling dragtable(), which derives the axes from them,
// so a changed value needs another call. Its output is captured and dropped to keep the test log
// short.
void setup() {
  sphtest::reset_run();
  planet2.coremass_orig = 3.0e-5;
  planet2.planetradius = 1.0e-4;
  xforce.xmass = 1.0;
  xforce.planetmass = 3.0e-5;
  logun.iudrag = 31;
  logun.iuprint = 6;
  testing::internal::CaptureStdout();
  dragtable();
  testing::internal::GetCapturedStdout();
}

TEST(DragTable, AxesAndCellIndices) {
  setup();
  const radtran3_t& d = radtran3;
  // The outer radius is five times the cube root of planetmass / (3 xmass) = 1e-5, about 0.108;
  // the inner one is planetradius, 1e-4, hence -4.
  EXPECT_NEAR(d.draglogrmax, std::log10(5.0 * std::cbrt(1.0e-5)), 1e-14);
  EXPECT_NEAR(d.draglogrmin, -4.0, 1e-14);
  EXPECT_NEAR(d.dragdth, physcon.pi / 100.0, 1e-15);
  int ir, ip, it;
  dragcoordinates(std::pow(10.0, d.draglogrmax), 0.0, 1.0, ir, ip, it);  // at the outer edge
  // At the outer edge the angles are not looked up: azimuth 0 and polar angle 1 would otherwise
  // give cells 51 and 32, not 1 and 1.
  EXPECT_EQ(ir, 101);
  EXPECT_EQ(ip, 1);
  EXPECT_EQ(it, 1);
  dragcoordinates(1.0e-6, 0.01, 1.0, ir, ip, it);  // below the inner edge: clamped
  EXPECT_EQ(ir, 1);
  EXPECT_EQ(ip, 51);
  EXPECT_EQ(it, static_cast<int>(1.0 / (physcon.pi / 100.0) + 1.0));
  // The logarithm of zero is minus infinity, which has no valid integer conversion, so the clamp
  // has to come before the index is formed.
  for (double r : {0.0, 1.0e-300}) {  // at the planet's centre and next to it: clamped too
    ir = ip = it = 0;
    dragcoordinates(r, 0.01, 1.0, ir, ip, it);
    EXPECT_EQ(ir, 1) << r;
    EXPECT_EQ(ip, 51) << r;
  }
  // Half a cell past the tenth step: 10.5 + 1 truncates to 11, well clear of rounding at a cell
  // boundary.
  const double rmid = std::pow(10.0, d.draglogrmin + 10.5 * d.dragdlogr);
  dragcoordinates(rmid, -physcon.pi + 1e-9, 1e-9, ir, ip, it);
  EXPECT_EQ(ir, 11);
  EXPECT_EQ(ip, 1);
  EXPECT_EQ(it, 1);
  // Azimuth runs from -pi to pi, so -4 and 4 fall off either end. Each stops the process, hence
  // the child.
  auto below = testutil::run_child([] {
    int a, b, c;
    dragcoordinates(1e-3, -4.0, 1.0, a, b, c);
  });
  EXPECT_NE(below.status, 0);
  EXPECT_NE(below.out.find("Index beyond allowed range"), std::string::npos) << below.out;
  auto above = testutil::run_child([] {
    int a, b, c;
    dragcoordinates(1e-3, 4.0, 1.0, a, b, c);
  });
  EXPECT_NE(above.status, 0);
  EXPECT_NE(above.out.find("Angles beyond drag table limits"), std::string::npos);
}

TEST(DragTable, FileRoundTripAndMassChecks) {
  testutil::TempDir dir;
  setup();
  // Each cell encodes its own indices, so (7, 8, 9) holds 7.0809 and swapped axes would show.
  for (int i = 1; i <= 100; ++i)
    for (int j = 1; j <= 100; ++j)
      for (int k = 1; k <= 100; ++k) radtran3.dragtab(i, j, k) = i + 0.01 * j + 1e-4 * k;
  fio::OpenMode out;
  out.form = fio::Form::Unformatted;
  out.status = fio::Status::Replace;
  fio::open_or_die(32, "dragfile", out);
  write_dragtable(32);
  // Cleared so that the values checked below can only come from the file.
  radtran3.dragtab.zero();
  fio::OpenMode in;
  in.form = fio::Form::Unformatted;
  in.status = fio::Status::Old;
  in.action = fio::Action::Read;
  // A planet mass that differs by less than 1e-6 is taken from the file.
  xforce.planetmass = 3.0e-5 + 1e-8;
  // Unit 31 is the iudrag of setup(), from which read_dragtable() reads.
  fio::open_or_die(31, "dragfile", in);
  testing::internal::CaptureStdout();
  read_dragtable();
  const std::string msg = testing::internal::GetCapturedStdout();
  EXPECT_EQ(radtran3.dragtab(7, 8, 9), 7 + 0.08 + 9e-4);
  EXPECT_EQ(radtran3.dragtab(100, 100, 100), 100 + 1.0 + 0.01);
  EXPECT_EQ(xforce.planetmass, 3.0e-5);
  EXPECT_NE(msg.find("Drag file mass overwrites ifile"), std::string::npos);
  // A larger difference stops.
  auto r = testutil::run_child([&] {
    xforce.planetmass = 1.0e-3;
    fio::open_or_die(31, "dragfile", in);
    read_dragtable();
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR : Mass difference too large."), std::string::npos) << r.out;
}

}  // namespace
