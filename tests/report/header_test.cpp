// The run header: golden texts written from its layout for two option sets
// and for the short header of a new run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commons/h2.h"
#include "report/report.h"
#include "report/reportfix.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture for the header tests. Each test fills the shared common blocks, calls header() and
// compares the lines gathered by capture_print() with a golden text. Because the blocks are
// global, SetUp() resets them first and only then sets the units, and a test adds just the options
// it needs. The temporary directory member lives as long as the one test.
class Header : public ::testing::Test {
 protected:
  // reset_state() has to come before the assignments, or it would wipe them. The units fit
  // together: 1e16 / 1e12 gives the printed velocity unit 1e4, its square is uenerg 1e8, 2e33 /
  // (1e16)^3 is udens 2e-15, and 2e33 * (1e16)^2 / 1e12 is the angular momentum unit 2e53. Change
  // one and the others, as well as units_lines, must follow.
  void SetUp() override {
    testutil::start_process();
    reporttest::reset_state();
    units.umass = 2e33;
    units.udist = 1e16;
    units.udens = 2e-15;
    units.utime = 1e12;
    units.uenerg = 1e8;
    units.umagfd = 3.5e-5;
    // The free-fall time is sqrt(3 pi / (32 rho)) with G = 1, so this density gives exactly 1 in
    // code units. Times utime it becomes the 1.0000000E+12 seconds in the golden texts.
    polyk2.rhozero = 3.0 * physcon.pi / 32.0;  // free-fall time 1
    reporttest::capture_print();
  }
  // Option set 1: adiabatic gas with self-gravity in a box, 10 particles.
  void option_set_1() {
    part.npart = 10;
    // One less than npart, so the lines for the total and the active particles carry different
    // numbers and cannot be swapped unnoticed.
    active.nactive = 9;
    bodys.bmass1 = 1.0;
    bodys.n1 = 10;
    cgas.encal = "a";
    cgas.gamma = 5.0 / 3.0;
    typef.ipresgrad = 1;
    typef.iselfgrav = 1;
    typef.iartvisc = 1;
    typef.ibound = 1;
    typef.ipdvwork = 1;
    typef.ishockheat = 1;
    // The three half-widths 1, 2 and 0.5 differ, so each axis is recognisable in the boundary
    // lines.
    rbnd.xmin = -1;
    rbnd.xmax = 1;
    rbnd.ymin = -2;
    rbnd.ymax = 2;
    rbnd.zmin = -0.5;
    rbnd.zmax = 0.5;
    numpa.alpha = 1;
    numpa.beta = 2;
    btree.treeacc = 0.5;
    // All three tolerances are equal here; the sphere test gives them distinct values, which ties
    // each one to its own line.
    integ.tolgas = integ.tolptm = integ.tolh = 0.1;
    // The header shows only the first seven characters of the dump name, so this one is expected
    // as "dumpA01".
    files.dumpfile1 = "dumpA012345";
  }
  testutil::TempDir dir;
};

// Opening block of the header for the units chosen in SetUp(). The comparison is exact, so the
// blank lines at both ends count as part of the block. Velocity, energy and angular momentum are
// derived units, explained at SetUp().
const Lines units_lines = {
    "",
    "",
    " The computations are done in the following units",
    " units of :  mass       :  2.0000D+33   distance    :  1.0000E+16",
    "             density    :  2.0000E-15   time        :  1.0000E+12",
    "             velocity   :  1.0000E+04   energy/mass :  1.0000E+08",
    "             ang. mom.  :  2.0000E+53   mag field   :  3.5000E-05",
    "",
    "",
};

// Particle block for option_set_1(), shared by the full and the short header. The total mass is
// the sum of the two objects, 1 + 0. The first line is padded with blanks that the comparison
// requires, so an editor must not trim them.
Lines set1_particles() {
  return {
      " Variable of state used : density and specific internal energy           ",
      "",
      "",
      " Total number of particles used :         10",
      " Number of active particles     :          9",
      " Total mass                     :  1.0000E+00",
      " Distribution : object 1 :  number of particles :         10",
      "                            mass of object      :   1.0000E+00",
      "                object 2 :  number of particles :          0",
      "                            mass of object      :   0.0000E+00",
      "",
      "",
      " The free fall time is :  1.0000000E+12",
      " in computational units:  1.0000000E+00",
  };
}

// Appends the blocks in the order given without adding a separator, so each block has to bring its
// own blank lines.
Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void expect_lines(const Lines& got, const Lines& want) {
  for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
    const std::string g = k < got.size() ? got[k] : "<missing>";
    const std::string w = k < want.size() ? want[k] : "<none>";
    EXPECT_EQ(g, w) << "line " << k + 1;
  }
}

TEST_F(Header, AdiabaticBoxWithSelfGravity) {
  option_set_1();
  // FText<7> holds a fixed seven characters, hence the trailing blanks. This word asks for the
  // full header, while "newrun " gives the short one.
  header(FText<7>("evol   "));
  const Lines want = join({units_lines, set1_particles(),
                           {
                               "",
                               " The following options were set :",
                               " energy calculation     : a",
                               " pressure gradients     :  1   self-gravity     :  1",
                               " artificial viscosity   :  1   coriolis         :  0",
                               " boundary type          :   1   external force   :  0",
                               " energy conservation    :  1   shock heating    :  1",
                               " homologous exp.        :  0   general damping  : 0.0",
                               "",
                               " Gravity calculated using: Binary Tree",
                               "                           Kernel Softening",
                               " Partial tree revision: 1",
                               "",
                               "",
                               " Boundary type : reflective ",
                               " position :  cartesian    :  xmin :  -1.000  xmax :  1.000",
                               "                             ymin :  -2.000  ymax :  2.000",
                               "                             zmin :  -0.500  zmax :  0.500",
                               "",
                               " gamma                :    1.667E+00",
                               "",
                               " Mean molecular weight:    2.381E+00",
                               "",
                               "",
                               " Numerical constants used in this run :",
                               " artificial viscosity  alpha     :    1.000E+00",
                               "                       beta      :    2.000E+00",
                               " binary tree accuracy param.     :    5.000E-01",
                               " RK2 tolerance - gas             :    1.000E-01",
                               "               - point masses    :    1.000E-01",
                               "               - smoothing length:    1.000E-01",
                               "",
                               "",
                               " Point mass creation NOT ALLOWED",
                               "",
                               "",
                               " Name of input file : dumpA01",
                               "",
                               "",
                           }});
  expect_lines(reporttest::printed(), want);
  // Besides printing, header() stores the totals over the processes in the mpiint and mpireal
  // blocks. The counts and the mass checked here equal the local values of option_set_1().
  EXPECT_EQ(mpiint.nparttot, 10);
  EXPECT_EQ(mpiint.nactivetot, 9);
  EXPECT_EQ(mpireal.totmass1, 1.0);
}

// Second option set, chosen to reach branches the box does not: entropy as variable of state,
// variable gamma, moving frames, a dead-particle boundary, planetesimals, point masses and
// smoothing length limits. Self-gravity stays 0, so the block on how gravity is calculated is
// absent from the golden text.
TEST_F(Header, VariableGammaDeadParticleSphereWithSinks) {
  varet.varet = "entropy";
  part.npart = 4;
  active.nactive = 4;
  bodys.bmass1 = 0.75;
  bodys.bmass2 = 0.25;
  // The two objects hold 3 + 1 = 4 particles, matching npart, and their masses 0.75 + 0.25 give
  // the printed total of 1.
  bodys.n1 = 3;
  bodys.n2 = 1;
  cgas.encal = "v";
  cgas.gamma = 1.4;
  // The critical-density lines read these as a chain starting from 1.00: to 1.40, then to 1.10,
  // then to 1.67.
  vargam.vargam(1) = 1.4;
  vargam.vargam(2) = 1.1;
  vargam.vargam(3) = 5.0 / 3.0;
  // Printed in physical units, that is times udens 2e-15: 1e-13 becomes 2.000E-28, 5e-12 becomes
  // 1.000E-26 and 0.5 becomes 1.000E-15.
  polyk2.rhogam1 = 1e-13;
  polyk2.rhogam2 = 5e-12;
  polyk2.rhogam3 = 0.5;
  typef.ipresgrad = 1;
  typef.iartvisc = 2;
  typef.icoriolis = 1;
  typef.ibound = 95;
  typef.iexf = 3;
  typef.iexpansion = 1;
  typef.iplanetesimals = 1;
  dissi.damp = 0.5;
  // Times the velocity unit 1e4 this prints as 2.50000E+03 cm/s. The rotation rate below is
  // divided by utime instead: 2 / 1e12 = 2.00000E-12 per second.
  expan.vexpan = 0.25;
  rotat.omega = 2.0;
  binary.deadrad = 2.5;
  binary.specang = 0.1;
  binary.fractan = 0.5;
  binary.fracrad = 0.25;
  // 1e-11 * udist 1e16 = 1e5 cm, printed as 1 km. The density follows the same way: 1e15 * 2e-15 =
  // 2 g/cm^3.
  planetesimal.prad(1) = 1e-11;
  planetesimal.prho(1) = 1e15;
  numpa.alpha = 1;
  numpa.beta = 2;
  btree.treeacc = 0.7;
  integ.tolgas = 0.05;
  integ.tolptm = 0.01;
  integ.tolh = 0.2;
  ptmass.iptcreate = 1;
  ptmass.critrad = 0.01;
  ptmass.critdens = 100;
  // Deliberately not critdens * rhozero, which would be about 29.5: the header has to print the
  // stored code value 5, and 5 * udens = 1.000E-14 for the physical one.
  nextmpt.critdenscode = 5.0;
  ptmass.nptmass = 2;
  // This letter selects the "VARIABLE ROCHE" text, which shows rochefrac; the outer and inner
  // radii are printed as well.
  ptbin.accradtype = "v";
  ptbin.rochefrac = 0.3;
  ptmass.raccout = 0.1;
  ptmass.raccin = 0.05;
  ptsoft.iptsoft = 1;
  ptsoft.psoft = 1e-3;
  useles.hmin = 1e-4;
  useles.hmax = 2.0;
  files.dumpfile1 = "run00420000";
  header(FText<7>("evol   "));
  const Lines want = join({units_lines,
                           {
                               " Variable of state used : density and specific entropy                   ",
                               "",
                               "",
                               " Total number of particles used :          4",
                               " Number of active particles     :          4",
                               " Total mass                     :  1.0000E+00",
                               " Distribution : object 1 :  number of particles :          3",
                               "                            mass of object      :   7.5000E-01",
                               "                object 2 :  number of particles :          1",
                               "                            mass of object      :   2.5000E-01",
                               "",
                               "",
                               " The free fall time is :  1.0000000E+12",
                               " in computational units:  1.0000000E+00",
                               "",
                               " The following options were set :",
                               " energy calculation     : v",
                               " pressure gradients     :  1   self-gravity     :  0",
                               " artificial viscosity   :  2   coriolis         :  1",
                               " boundary type          :  95   external force   :  3",
                               " energy conservation    :  0   shock heating    :  0",
                               " homologous exp.        :  1   general damping  : 0.5",
                               "",
                               "",
                               " Calculations done in a frame homologously expanding at  2.50000E+03 cm/s",
                               "",
                               "",
                               " Calculations done in a frame in uniform rotation at  2.00000E-12 /s ",
                               "",
                               "",
                               " Boundary type: dead particle",
                               "            radius:   2.500",
                               "   spec. ang. mom.:   1.0000E-01",
                               "  frac. tangential:   5.0000E-01",
                               "  frac. radial    :   2.5000E-01",
                               "",
                               " Planetesimal radius (km) :   1.0000E+00",
                               " Planetesimal density (g/cm^3) :   2.0000E+00",
                               "",
                               " gamma                :    1.400E+00",
                               "",
                               " Mean molecular weight:    2.381E+00",
                               "",
                               "",
                               " Critical densities for changing gamma ",
                               "           from 1.00    to 1.40    :    2.000E-28",
                               "           from 1.40    to 1.10    :    1.000E-26",
                               "           from 1.10    to 1.67    :    1.000E-15",
                               "",
                               "",
                               "",
                               " Numerical constants used in this run :",
                               " artificial viscosity  alpha     :    1.000E+00",
                               "                       beta      :    2.000E+00",
                               " binary tree accuracy param.     :    7.000E-01",
                               " RK2 tolerance - gas             :    5.000E-02",
                               "               - point masses    :    1.000E-02",
                               "               - smoothing length:    2.000E-01",
                               "",
                               "",
                               " Point mass creation ALLOWED, type  1",
                               "  minimum creation radius      :    1.000E-02",
                               "  creation density (in rhozero):    1.000E+02",
                               "                (in code units):    5.000E+00",
                               "            (in physical units):    1.000E-14",
                               "",
                               " Point masses done in GFORSPT/TREE",
                               " Number of point masses        :    2",
                               "  Accretion radii: VARIABLE ROCHE  3.00000E-01",
                               "  Outer accretion radius       :    1.000E-01",
                               "  Inner accretion radius       :    5.000E-02",
                               "  Gravity ptmass softening     :  1",
                               "  Softening ptmass parameter   :    1.000E-03",
                               "",
                               " MINIMUM SMOOTHING LENGTH =    1.000E-04",
                               "",
                               "",
                               "",
                               " MAXIMUM SMOOTHING LENGTH =    2.000E+00",
                               "",
                               "",
                               "",
                               "",
                               " Name of input file : run0042",
                               "",
                               "",
                           }});
  expect_lines(reporttest::printed(), want);
  // header() also leaves the total number of point masses behind, here the local 2.
  EXPECT_EQ(ptmass.nptmasstot, 2);
}

// For a new run the header goes from the particle block straight to the input file name. Options,
// boundaries and numerical constants are left out although option_set_1() sets them, but the
// totals are still stored.
TEST_F(Header, NewRunHeaderIsShort) {
  option_set_1();
  header(FText<7>("newrun "));
  const Lines want = join({units_lines, set1_particles(),
                           {
                               "",
                               "",
                               " Name of input file : dumpA01",
                               "",
                               "",
                           }});
  expect_lines(reporttest::printed(), want);
  EXPECT_EQ(mpiint.nparttot, 10);
  EXPECT_EQ(mpireal.totmass1, 1.0);
}

TEST_F(Header, WholeDiscWithPlanets) {
  // Each sink of the disc run shows its mass and its smoothing length as
  // the planet radius; the migration lines follow.
  typef.ibound = 102;
  rbnd.rcyl = 5;
  diskbd.rmind = 0.5;
  planet2.signorm = 2e-3;
  planet2.sdprof = -1.5;
  planet2.tprof = -0.5;
  planet2.HoverR = 0.05;
  reporttest::P sink;
  sink.kind = 5;
  sink.m = 1e-3;
  sink.h = 0.125;
  // The slot filled here must be the one listpm(1) names below, since the planet lines show this
  // sink's mass 1e-3 and its h of 0.125.
  reporttest::put(1, sink);
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  pxpy.imigrate = 1;
  // 0.47437214611872147 cm/s is 1 au per million years.
  units.udist = 1;
  units.utime = 1;
  // With udist and utime both 1 the code velocity is in cm/s, so this is 2 au per million years.
  // Kept up until tmigstop, one million years, it gives the total distance of 2 au.
  pxpy.pmrate = 2 * 0.47437214611872147;
  pxpy.tmigstop = 3.1536e13;  // one million years
  // Both radii must be nonzero once a point mass exists, or header() ends the run, as the last
  // test shows.
  ptmass.raccout = ptmass.raccin = 0.1;
  header(FText<7>("evol   "));
  const Lines got = reporttest::printed();
  const Lines want = {
      "",
      " Boundary type: whole disc  ",
      "  outer radius           :   5.000",
      "  inner radius           :   0.500",
      "  sigma normal           :   2.0000E-03",
      "  disc density profile   :  -1.5000E+00",
      "  disc temp profile      :  -5.0000E-01",
      "  disc H/R               :   5.0000E-02",
      "",
      "",
      "  planet ( 1) mass     :   1.0000E-03",
      "  planet ( 1) radius   :   0.125",
      "",
      "Imposed migration rate (AU/Myr)  :  2.0000E+00",
      "Total migration distance (AU)    :  2.0000E+00",
      "",
  };
  auto at = std::find(got.begin(), got.end(), " Boundary type: whole disc  ");
  ASSERT_NE(at, got.end());
  // The window compared starts one line before the title, at the blank line, so the title may not
  // be the first line printed.
  ASSERT_GE(at - got.begin(), 1);
  expect_lines(Lines(at - 1, std::min(got.end(), at - 1 + static_cast<long>(want.size()))), want);
}

TEST_F(Header, InterstellarCoolingModel) {
  // Cooling type 4 adds its model between the energy equation and the point
  // masses: the three lengths in parsecs, then the five rate parameters.
  option_set_1();
  typef.ipdvwork = 4;
  // Clears the whole block, so that only the values set here can appear in the output.
  h2 = h2_t{};
  // The lengths are in cm already and are not scaled by udist: divided by 3.086e18 cm per parsec,
  // the three come out as 35, 10 and 100.
  h2.photodist = 1.0801e20;
  h2.heatdist = 3.086e19;
  h2.hicoldist = 3.086e20;
  h2.Rconst = 3e-18;
  h2.extcol = 1.5e21;
  h2.dissrate0 = 4.2e-11;
  h2.crrate = 1.8e-17;
  h2.codiss = 2.5e-10;
  h2.h2div = 7.0;  // words the header leaves out
  h2.h2add = 9.0;
  header(FText<7>("evol   "));
  // Cleared again before the checks, because a failing ASSERT leaves the test at once and the
  // block would otherwise keep these values for the tests that follow.
  h2 = h2_t{};
  const Lines got = reporttest::printed();
  // This line stands earlier in the header than the window compared below, so it is looked up on
  // its own. It shows that the cooling type itself, 4, is printed.
  EXPECT_NE(std::find(got.begin(), got.end(), " energy conservation    :  4   shock heating    :  1"), got.end());
  const Lines want = {
      "               - smoothing length:    1.000E-01",
      "",
      "",
      "Heating/cooling and H2 formation is ON",
      " photoionisation distance (pc)       :    3.500E+01",
      " dist. for heating/cooling (pc)      :    1.000E+01",
      " dist. for HI col. density (pc)      :    1.000E+02",
      " Rconst, rate of formation parameter :    3.000E-18",
      " extinction (cm-2)                   :    1.500E+21",
      " unshielded dissociation rate        :    4.200E-11",
      " cosmic ray rate                     :    1.800E-17",
      " dissociation parameter for CO       :    2.500E-10",
      "",
      "",
      " Point mass creation NOT ALLOWED",
      "",
      "",
      " Name of input file : dumpA01",
      "",
      "",
  };
  auto at = std::find(got.begin(), got.end(), want.front());
  ASSERT_NE(at, got.end());
  // Compares through to the last printed line, so anything extra after the file name fails as
  // well.
  expect_lines(Lines(at, got.end()), want);
}

// The error ends the process, so each case runs in a child and the parent examines its result. In
// case 1 both radii are 0 and the outer one is reported, which fixes the order of the two checks;
// in case 2 the outer radius is 0.1 and only the inner one is left to complain about.
TEST_F(Header, MissingAccretionRadiiEndTheRun) {
  for (int code : {1, 2}) {
    auto r = testutil::run_child([code] {
      ptmass.nptmass = 1;
      ptmass.raccout = code == 1 ? 0.0 : 0.1;
      ptmass.raccin = 0.0;
      logun.iuprint = 6;
      header(FText<7>("evol   "));
    });
    EXPECT_TRUE(testutil::failed_with(r, " ERROR DETECTED IN ROUTINE : header"));
    EXPECT_TRUE(testutil::failed_with(
        r, code == 1 ? "Outer Accretion radius not defined" : "Inner Accretion radius not defined"));
  }
}

}  // namespace
