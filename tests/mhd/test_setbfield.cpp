// Transcripts of the magnetic-field set-up dialogue: menus, strength forms,
// geometries and the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "commons/mhd.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/rbnd.h"
#include "commons/setbf.h"
#include "io/fio.h"
#include "setup/setbfield.h"
#include "setup/answers.h"
#include "support/testutil.h"

namespace {

struct Pt {
  double x, y, z;
};

// Runs the dialogue in a child on the given answers and particles; the
// child prints "B i b1 b2 b3 b4" for each particle and the external field.
testutil::ChildResult dialogue(const std::string& answers_text, std::vector<Pt> pts = {{0.5, 0.2, 0.1}}) {
  return testutil::run_child([&] {
    testutil::start_process(true);
    testutil::TempDir d;
    physcon.pi = 3.141592653589793;
    polyk2.rhozero = 2.0;
    newset.uinit = 1.5;
    setbf.totmas = 3.0;
    rbnd.rmax = 1.0;
    rbnd.xmin = -1.0;
    rbnd.xmax = 1.0;
    part.npart = static_cast<int32_t>(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      part.xyzmh(1, i + 1) = pts[i].x;
      part.xyzmh(2, i + 1) = pts[i].y;
      part.xyzmh(3, i + 1) = pts[i].z;
    }
    testutil::write_file("answers", answers_text);
    fio::open_or_die(20, "answers",
                     {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
    answers::attach(20, "answers");
    setbfield();
    for (int i = 1; i <= part.npart; ++i)
      std::printf("B %d %.17g %.17g %.17g %.17g\n", i, mhd.Bevol()(1, i), mhd.Bevol()(2, i),
                  mhd.Bevol()(3, i), mhd.Bevol()(4, i));
    std::printf("VAR %s EXT %.17g %.17g %.17g\n", varmhd.varmhd.full().c_str(), presb.Bextx,
                presb.Bexty, presb.Bextz);
    std::fflush(stdout);
    fio::flush_all();
    std::_Exit(0);
  });
}

bool has(const testutil::ChildResult& r, const std::string& s) { return r.out.find(s) != std::string::npos; }

int count(const std::string& s, const std::string& w) {
  int n = 0;
  for (auto p = s.find(w); p != std::string::npos; p = s.find(w, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(SetBfield, VariableMenuWords) {
  // "B" gives Bvol; "bvol", "R" are refused and the menu comes again; "Brho" typed in full
  auto r = dialogue("B\n6\nc\n2.0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, " Magnetic field variable = Bvol")) << r.out;
  EXPECT_TRUE(has(r, "VAR Bvol"));
  r = dialogue("bvol\nR\nBrho\n6\nc\n2.0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(r.out, " Which MHD variable do you want to evolve?"), 3);
  EXPECT_TRUE(has(r, "VAR Brho"));
  // end of input in a menu stops
  r = dialogue("x\n");
  EXPECT_NE(r.status, 0);
}

TEST(SetBfield, BetaZeroAndCriticalRatio) {
  auto r = dialogue("b\n1\nb\n0\n1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, " Alfven speed = 0.0000E+00")) << r.out;
  EXPECT_TRUE(has(r, " Plasma beta  = 0.0000E+00"));
  EXPECT_FALSE(has(r, "Mass to flux"));
  EXPECT_FALSE(has(r, "Angle"));
  r = dialogue("b\n1\nf\n1\n1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, " r/rcrit =    1.0000")) << r.out;
  EXPECT_TRUE(has(r, " Angle between field and x axis =   0.000 degrees"));
  // a negative beta stops
  EXPECT_TRUE(testutil::failed_with(dialogue("b\n1\nb\n-1\n"), "beta must be > 0"));
}

TEST(SetBfield, EulerPotentialsOfAUniformField) {
  auto r = dialogue("e\n1\nc\n2.0\n1 0 1\n", {{0.5, 0.2, 0.1}});
  ASSERT_EQ(r.status, 0) << r.out;
  // the z branch: (-B0 y, x, 0); the external field keeps the typed direction
  EXPECT_TRUE(has(r, "B 1 -0.40000000000000002 0.5 0 0")) << r.out;
  const double c = 2.0 / std::sqrt(2.0);
  char ext[200];
  std::snprintf(ext, sizeof ext, "EXT %.17g 0 %.17g", c, c);
  EXPECT_TRUE(has(r, ext)) << r.out;
  EXPECT_TRUE(testutil::failed_with(dialogue("e\n1\nc\n2.0\n0 0 2\n"),
                                    "mixed cartesian field NOT IMPLEMENTED for EULER POTS"));
  r = dialogue("b\n1\nc\n2.0\n-1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, " Angle between field and x axis = 180.000 degrees")) << r.out;
  EXPECT_FALSE(has(r, "Mass to flux"));
}

TEST(SetBfield, GeometriesAndTheirRefusals) {
  // tokamak field: zero on the ring, a strength from the largest Btheta
  auto r = dialogue("b\n4\n", {{1.0, 0.0, 0.0}});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r, "B 1 0 0 0 0")) << r.out;
  EXPECT_TRUE(has(r, "(0.0000E+00 in code units)"));
  // the div-B blob: value 1 vanishes on the edge sphere, value 3 is uniform
  r = dialogue("b\n3\nc\n1.0\n5.0\n", {{0, 0, 0}, {2.0, 2.0, 0.0}});
  ASSERT_EQ(r.status, 0) << r.out;
  const double bz = 5.0 / std::sqrt(4 * M_PI);
  char l0[200];
  std::snprintf(l0, sizeof l0, "B 1 %.17g 0 %.17g 0", bz, bz);
  EXPECT_TRUE(has(r, l0)) << r.out;
  EXPECT_TRUE(testutil::failed_with(dialogue("v\n3\nc\n1\n"), "not implemented for eulr or vecp"));
  EXPECT_TRUE(testutil::failed_with(dialogue("b\n2\nc\n1\n"), "not implemented for non-Euler potentials"));
  EXPECT_TRUE(testutil::failed_with(dialogue("e\n2\nc\n1\n", {{0, 0, 0}}), "origin"));
  EXPECT_TRUE(testutil::failed_with(dialogue("v\n4\n"), "not implemented for vecp"));
  EXPECT_TRUE(testutil::failed_with(dialogue("b\n5\n"), "bessel functions"));
  // the Alfven-speed form needs a positive reference density: checked with rhozero 2 it works
  r = dialogue("b\n6\na\n3.0\n", {{0.25, 0, 0}});
  ASSERT_EQ(r.status, 0) << r.out;
  char l6[200];
  std::snprintf(l6, sizeof l6, "B 1 0 %.17g 0 0", std::sqrt(2.0) * 3.0 * std::sin(2 * M_PI * 0.25 / 2.0));
  EXPECT_TRUE(has(r, l6)) << r.out;
}
