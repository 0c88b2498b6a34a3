// The printed reports of one process: the set-up report, the dump-copy
// report and the conditional lines of the summary.
#include <gtest/gtest.h>

#include <algorithm>

#include "report/report.h"
#include "report/reportfix.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts from cleared blocks, fills in the fields its report reads, and compares the
// captured text. As a member, dir is built before SetUp runs, so it exists by the time
// capture_print creates print.txt.
class Prout : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    reporttest::reset_state();
    reporttest::capture_print();
  }
  // Prints one report and returns what reached the file since the last capture_print. The word is
  // seven characters long, padded with blanks. Because printed closes the unit, a test that calls
  // run twice must call capture_print again in between.
  Lines run(const char* word) {
    prout(FText<7>(word));
    return reporttest::printed();
  }
  // Compares whole lines, blanks and column widths included, but not their position. Tests that
  // also care about order or extra lines use expect_lines instead.
  static bool has(const Lines& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }
  testutil::TempDir dir;
};

void expect_lines(const Lines& got, const Lines& want) {
  // The size check guards got[k] in the loop below. A fatal failure leaves only this helper, so
  // the calling test carries on after it.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
}

TEST_F(Prout, SetUpReportFromScratch) {
  task.inittype = "scratch";
  newset.idist = 2;
  newset.uinit = 0.05;
  cgas.encal = "p";
  cgas.gamma = 1.4;
  // The values go in as maximum then minimum for each axis, the order in which the report prints
  // them; six different numbers make a swapped pair visible.
  latti = latti_t{1.0, -1.0, 0.5, -0.5, 0.25, -0.25};
  expect_lines(run("newrun "), {
                                   " New initial conditions defined from scratch",
                                   " Particles distributed according to distribution no : 2",
                                   " Value of specific internal energy :  5.00000E-02",
                                   " Polytropic equation of state gamma is  1.40000E+00",
                                   "",
                                   " Particles are in volume given by :",
                                   " xmax :  1.00000E+00 xmin : -1.00000E+00",
                                   " ymax :  5.00000E-01 ymin : -5.00000E-01",
                                   " zmax :  2.50000E-01 zmin : -2.50000E-01",
                               });
}

TEST_F(Prout, SetUpReportFromScratchShortForms) {
  // "s" is the short answer; no lattice box without a distribution; a
  // letter without its own line prints none.
  task.inittype = "s";
  // Changes the label of the uinit line from specific internal energy to specific entropy. The
  // number still comes from newset.uinit.
  varet.varet = "entropy";
  newset.uinit = 2.0;
  cgas.encal = "q";
  expect_lines(run("newrun "), {
                                   " New initial conditions defined from scratch",
                                   " Particles distributed according to distribution no : 0",
                                   " Value of specific entropy         :  2.00000E+00",
                               });
}

TEST_F(Prout, SetUpReportFromExistingDumps) {
  task.inittype = "exist";
  // Only the first seven characters of a dump name are printed, so the trailing x and y letters
  // must not appear in the expected line.
  files.dumpfile1 = "bodyA01xxxx";
  files.dumpfile2 = "bodyB02yyyy";
  bodys.n1 = 100;
  bodys.n2 = 50;
  // Elements 1 to 3 are the position and 4 to 6 the velocity of each object. For k = 2 the first
  // object gets y = 2 and vy = 0.2, the second y = -2 and vy = -0.2, so mixing up objects, axes or
  // halves changes a printed value. The negative values also fix the width of the z column, where
  // the sign takes the place of the blank after the colon.
  for (int k = 1; k <= 3; ++k) {
    newset.body1cm(k) = k;
    newset.body1cm(k + 3) = 0.1 * k;
    newset.body2cm(k) = -k;
    newset.body2cm(k + 3) = -0.1 * k;
  }
  angm.angmtot = 2.5;
  expect_lines(run("newrun "), {
                                   "",
                                   "",
                                   " new initial conditions made from file bodyA01 and bodyB02",
                                   "",
                                   " first   object is made of  100 particles : ",
                                   "  x :  1.00000E+00   y :  2.00000E+00   z : 3.00000E+00",
                                   " vx :  1.00000E-01  vy :  2.00000E-01  vz : 3.00000E-01",
                                   "",
                                   " second  object is made of   50 particles : ",
                                   "  x : -1.00000E+00   y : -2.00000E+00   z :-3.00000E+00",
                                   " vx : -1.00000E-01  vy : -2.00000E-01  vz :-3.00000E-01",
                                   "",
                                   " total angular momentum of the system :  2.50000E+00",
                               });
}

TEST_F(Prout, DumpCopyReport) {
  files.dumpfile1 = "bodyA01xxxx";
  files.dumpfile2 = "bodyB02yyyy";
  // The third value is a radius in code units: 3 times udist 1e16 gives the printed 3e16 cm. The
  // velocity is vexpan times udist / utime, 0.5 * 1e16 / 1e12 = 5e3 cm/s.
  trans = trans_t{0.25, 2.0, 3.0, 1, 12, 2};
  expan.vexpan = 0.5;
  units.udist = 1e16;
  units.utime = 1e12;
  expect_lines(run("trans  "),
               {
                   "",
                   "",
                   " dumps no    1 to   12 copied from file bodyA01 to file bodyB02",
                   "",
                   " the inner 0.250 of the total number of particles have had their internal energy multiplied by:  "
                   "2.00000E+00",
                   " a homologous expansion of  5.00000E+03 cm/s at  3.00000E+16 cm has been added",
               });
  // The first run closed the unit, so it is opened again here. The file is replaced, which keeps
  // the lines of the first report out of the second count.
  reporttest::capture_print();
  trans.ichange = 0;
  const Lines l = run("trans  ");
  // Two blank lines, the copy line, another blank and the closing message make five. The check
  // must stop the test before l[4] is read from a shorter list.
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[4], " no change done. ");
}

TEST_F(Prout, OtherWordsPrintNothing) {
  // Turning tracing on makes the routine leave one line, which shows that it was entered and that
  // the unknown word then printed nothing more.
  debug.debugmode = "all";
  expect_lines(run("xyz    "), {" entry subroutine prout"});
}

TEST_F(Prout, SummaryConditionalLines) {
  // Dead-particle boundary: the three counters; the planet table of the
  // external force 7; no gravity: the energy ratios print 0; no reference
  // density: the time in free-fall units is 0.
  tming.nstep = 1;
  gtime.gt = 3.0;
  typef.ibound = 95;
  typef.iexf = 7;
  binary.nreassign = 3;
  binary.naccrete = 4;
  binary.nkill = 5;
  rbnd.hmass = 1e-3;
  // The printed surface radius is the product of planetradius and rplanet(1), 2.0 * 0.5 = 1.0.
  planet2.planetradius = 2.0;
  planet2.rplanet(1) = 0.5;
  planet2.gapfac = 1.5;
  // Both energies are non-zero while the gravitational energy stays cleared, so alpha and beta
  // would be divisions by zero if the report did not print 0 for them.
  ener2.tterm = 1.0;
  ener2.trotz = 1.0;
  const Lines l = run("inform ");
  EXPECT_TRUE(has(l, " Free Fall Time  : 0.0000000000E+00"));
  EXPECT_TRUE(has(l, "                        alpha  :    0.00000E+00"));
  EXPECT_TRUE(has(l, "       (z)       beta parallel :    0.00000E+00"));
  EXPECT_TRUE(has(l, "                 Jeans number  :    0.00000E+00"));
  EXPECT_TRUE(has(l, " number of reassigned part.    :        3"));
  EXPECT_TRUE(has(l, " number of accreted part.      :        4"));
  EXPECT_TRUE(has(l, " number of killed particles    :        5"));
  EXPECT_TRUE(has(l, " mass for zeus table           :    1.00000E-03"));
  EXPECT_TRUE(has(l, " radius of planet surface      :    1.00000E+00"));
  EXPECT_TRUE(has(l, " injection adjustment factor   :    1.50000E+00"));
  // One object: the summary ends with its temperature line.
  EXPECT_EQ(l.back().substr(0, 20), " temperature  mean :");
  // An object with no particle anywhere prints 0 for its centre and means.
  EXPECT_TRUE(has(l, " center of mass  x :   0.00000E+00  y :   0.00000E+00  z :   0.00000E+00"));
}

TEST_F(Prout, SummaryPlanetLines) {
  tming.nstep = 4;
  // With nstep 4, the expected count of 3 in the cycle line is 6 mod 4 plus 1. The 0 before the
  // slash is the cleared image number.
  tming.icountstep = 6;
  typef.ibound = 102;
  typef.irotpot = 1;
  planet2.planetradius = 2.0;
  planet2.rplanet(1) = 0.25;
  pxpy.imigrate = 1;
  // Two migration lines are expected, both starting from rorbit_orig. The pair (3, 4) lies at
  // distance 5 from the origin, and the point mass at (0.6, 0.8) at distance 1.
  pxpy.px = 3;
  pxpy.py = 4;
  pxpy.rorbit_orig = 6;
  reporttest::P sink;
  sink.kind = 5;
  sink.x = 0.6;
  sink.y = 0.8;
  reporttest::put(1, sink);
  ptmass.nptmass = 1;
  // The list holds slot numbers counted from 1, so this names the particle just put into slot 1.
  ptmass.listpm(1) = 1;
  const Lines l = run("inform ");
  EXPECT_TRUE(has(l, " ------> C Y C L E   N O  :    0/ 3 <------"));
  EXPECT_TRUE(has(l, " radius of planet    5.00000E-01"));
  EXPECT_TRUE(has(l, " migrated to    5.00000E+00 from    6.00000E+00"));
  EXPECT_TRUE(has(l, " migrated to    1.00000E+00 from    6.00000E+00"));
  // The boundary counters are left out for ibound 102. HillMassLines expects this same zero line
  // for ibound 100, so its absence here comes from the case and not from the zero.
  EXPECT_FALSE(has(l, " number of killed particles    :        0"));
}

TEST_F(Prout, HillMassLines) {
  // The planet of the disc section (at x = 1 about a unit central mass)
  // with the gas inside its Hill sphere: r_H = (m/3)^(1/3) grows from 0.1
  // to 0.110 by the particle at 0.05; the one at 0.2 lies outside.
  tming.nstep = 1;
  typef.ibound = 100;
  typef.iexf = 7;
  xforce.xmass = 1.0;
  xforce.planetmass = 3e-3;
  reporttest::P near, far;
  near.x = 1.05;
  near.m = 1e-3;
  far.x = 1.2;
  far.m = 1e-3;
  reporttest::put(1, near);
  reporttest::put(2, far);
  Lines l = run("inform ");
  // The planet's 3e-3 plus the 1e-3 of the near particle; counting the far one too would give
  // 5e-3.
  EXPECT_TRUE(has(l, " mass within planet( 1) hill radius :    4.00000E-03"));
  EXPECT_TRUE(has(l, " number of killed particles    :        0"));

  // The whole disc with planets as point masses: each planet's surface and
  // its Hill-sphere mass.
  reporttest::capture_print();
  typef.ibound = 102;
  typef.iexf = 0;
  initpt.initialptm = 5;
  // The expected surface of 0.05 is this factor times the smoothing length of the point mass, 0.5
  // * 0.1, which is why sink.h is written out.
  planet2.rplanet(1) = 0.5;
  reporttest::P sink, gas;
  sink.kind = 5;
  sink.x = 2;
  sink.m = 3e-3;
  sink.h = 0.1;
  gas.x = 2.1;
  gas.m = 1e-3;
  far.x = 2.5;
  // Slots 1 and 2 are overwritten, so the particles of the disc section are gone. For a central
  // mass of 1 the Hill radius at x = 2 is 2 * (3e-3 / 3)^(1/3) = 0.2. The gas at distance 0.1 lies
  // inside, and far, at 0.5, stays outside even after the gas has raised the radius to about 0.22.
  reporttest::put(1, sink);
  reporttest::put(2, gas);
  reporttest::put(3, far);
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  l = run("inform ");
  EXPECT_TRUE(has(l, " radius of planet ( 1) surface :    5.00000E-02"));
  EXPECT_TRUE(has(l, " mass within planet( 1) hill radius :    4.00000E-03"));
}

TEST_F(Prout, WriteFailureEndsTheRun) {
  // The failed write ends the process, so the report runs in a child and the test itself survives
  // to look at the result.
  auto r = testutil::run_child([] {
    tming.nstep = 1;
    // On Linux a write to /dev/full fails as if the disk had no space left. The device already
    // exists, hence the status Old.
    fio::open_or_die(8, "/dev/full", fio::OpenMode{fio::Status::Old});
    logun.iuprint = 8;
    prout(FText<7>("inform "));
  });
  // Two messages are expected: one naming the unit that failed, and one from the report about the
  // output file.
  EXPECT_TRUE(testutil::failed_with(r, "write error on unit 8"));
  EXPECT_TRUE(testutil::failed_with(r, " error in writing dump on output file !"));
}

}  // namespace
