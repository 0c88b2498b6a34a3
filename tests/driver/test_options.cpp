// The run-parameter file: round trips over option sets that switch every
// conditional line on and off, a full file against hand-written text, the
// next run name and the rounding of the point-mass dump cadence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/runparams.h"
#include "driver/test_options_support.h"
#include "support/testutil.h"

using testutil::read_file;
using testutil::read_lines;
using testutil::TempDir;
using testutil::write_file;

namespace {

// One option set: the switches that decide which lines are present.
struct Cfg {
  // Without the padding the file gives it. A reread turns it into the current run name and derives
  // the next one, so rotexp09 comes back on rewriting as rotexp10, while hmax, which has no
  // trailing digit, stays as it is.
  const char* name;  // run name written on line 1
  const char* command;
  // Also decides the heating switches in set_values: 'a' and 'c' turn on shock heating and PdV
  // work, 't' only PdV work, and the other letters neither.
  char encal;
  // With 'f' the Roche lobe fraction has no line in the file; 'v' and 's' both bring it in.
  char accradtype;
  // The codes of ibound fall into groups that share lines: 7; 8 and 90 to 99; 100; 102 and 103.
  // The matrix needs a row from each group, or check_values has branches that nothing reaches.
  int icoriolis, iexpansion, ibound, ltprof, imigrate, iexf, initialptm, iptcreate;
  int ntypes;  // planetesimal types, 0: no planetesimal section
  int lgasdrag, rordrag;
  // Makes rcyl equal to rmax (both 2.0) instead of 3.0, the case in which the writer puts -1.0 in
  // front of the radius.
  bool rmax_is_rcyl;
  // Not expected back from the file, so the round trip sets it again by hand before the second
  // write. The row with 3 here and no point masses at set-up still expects the accretion radii to
  // be absent.
  int nptmasstot;
};

// Other tests pick rows by index (0, 3, 5, 6, 9 and 14), so a new row belongs at the end;
// inserting one earlier silently moves those tests to another option set. Each conditional label
// must also stay absent from at least one row.
const Cfg matrix[] = {
    // name        command      eos accr cor exp  ib  ltp mig exf ipt cre nty gas pr  rmax=rcyl ntot
    {"plain01", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {"rotexp09", "evolution", 'i', 'v', 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {"rot2a", "extract", 'x', 's', 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {"hmax", "evolution", 't', 'f', 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {"dead8", "evolution", 'a', 'f', 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0, false, 0},
    {"shell95", "evolution", 'a', 'v', 0, 0, 95, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {"sect100", "evolution", 'i', 'f', 0, 0, 100, 0, 0, 7, 0, 0, 0, 0, 0, false, 0},
    {"disc102", "evolution", 'a', 'f', 0, 0, 102, 1, 1, 0, 0, 0, 0, 0, 0, false, 0},
    {"disc103", "evolution", 'a', 'f', 0, 0, 103, 0, 0, 0, 5, 0, 0, 0, 0, false, 0},
    {"ext5", "evolution", 'p', 'f', 0, 0, 1, 0, 0, 5, 0, 0, 0, 0, 0, false, 0},
    {"ext7", "evolution", 'a', 'f', 0, 0, 2, 0, 0, 7, 0, 0, 0, 0, 0, false, 0},
    {"create1", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, false, 0},
    {"createm1", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, false, 0},
    {"cool", "evolution", 'c', 'f', 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, false, 1},
    {"plan2", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, false, 0},
    {"plan1", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0},
    {"sphere", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, 0},
    {"added", "evolution", 'a', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 3},
};

// Puts the option set and a value for every member of the file into the
// blocks.  Values have few digits, so that the file holds them exactly.
void set_values(const Cfg& c) {
  // The members are filled whether or not their line will be present. A value that belongs to an
  // absent line must therefore not turn up after the read, which is what the zeros in check_values
  // test.
  actio.command = c.command;
  actio.nextrunname = c.name;
  files.dumpfile1 = "mtx0001";
  varet.varet = "intener";
  cgas.encal = std::string(1, c.encal);
  const bool heat = c.encal == 'a' || c.encal == 'c';
  // For 'c' both switches are 1, for 't' this one is 1 and ishockheat 0, and for 'i' both are 0.
  // check_values repeats the same rule from the letter alone, so the two must change together.
  typef.ipdvwork = heat || c.encal == 't' ? 1 : 0;
  typef.ishockheat = heat ? 1 : 0;
  // Damping is nonzero only in rows without PdV work, so both a zero and a nonzero damping line
  // pass through the file.
  dissi.damp = typef.ipdvwork == 1 ? 0.0 : 0.02;
  mpichar.mpitype = "c";
  mpireal.xcentre = 0.125;
  mpireal.ycentre = -2.5;
  mpireal.zcentre = 3.75;
  mpireal.rhocentre = 1.0e-3;
  initpt.initialptm = c.initialptm;
  ptbin.accradtype = std::string(1, c.accradtype);
  ptbin.rochefrac = 0.375;
  ptmass.iptcreate = c.iptcreate;
  ptmass.nptmasstot = c.nptmasstot;
  typef.ipresgrad = 1;
  typef.iselfgrav = 2;
  typef.iartvisc = 1;
  numpa.alpha = 0.75;
  numpa.beta = 1.5;
  typef.icoriolis = c.icoriolis;
  typef.ibound = c.ibound;
  typef.iexf = c.iexf;
  typef.iexpansion = c.iexpansion;
  tming.nstep = 7;
  tming.nfullstep = 3;
  ptdump.nptdumps = 8;
  integ.tolgas = 1e-2;
  integ.tolptm = 2e-2;
  integ.tolh = 3e-3;
  recor.ifilepos = 12;
  tming.tmax = 90;
  tming.tstop = 50;
  stepopt.dtmax = 0.0625;
  init.dtinit = 1e-5;
  // The file holds rad/s, so this is divided by the time unit on writing and multiplied back on
  // reading. Rounding to six digits in between is why it is compared with a tolerance.
  rotat.omega = 0.5;  // code units
  expan.vexpan = 0.25;
  useles.hmax = 0.0125;
  presb.pext = 2.5e-3;
  binary.deadrad = 0.4;
  binary.fractan = 0.2;
  binary.fracrad = 0.3;
  binary.nstop = 5000;
  binary.nfastdump = 50;
  crpart.Nshell = 300;
  crpart.Rshell = 1.25;
  planet2.radvar = 0.3;
  planet2.phirange = 0.6;
  planet2.flowrate = 12.5;
  planet2.signorm = 1.75;
  planet2.HoverR = 0.05;
  planet2.partmass = 1e-9;
  planetl.ltprof = c.ltprof;
  planet2.tprof = -0.5;
  pxpy.imigrate = c.imigrate;
  pxpy.pmrate = 1e-3;  // code units
  pxpy.rorbit_orig = 1.0;
  // With the starting orbit 1.0 and the rate 1e-3, the writer's radius is 1.0 + 40 * 1e-3 = 1.04.
  pxpy.tmigstop = 40;  // a time: the stopping radius is 1.04
  xforce.xmass = 1.0;
  // Nine significant digits on purpose: the planet mass line has eight decimals where most real
  // lines have five, so a narrower layout would lose the last digits and fail the exact
  // comparison.
  xforce.planetmass = 1.23456789e-3;
  planet2.planetradius = 1e-4;
  typef.iplanheat = 1;
  planetesimal.eccmax = 0.01;
  planetesimal.incmax = 0.005;
  planet2.uniformtsrad = 0.5;
  ptmass.raccout = 0.02;
  ptmass.raccin = 0.01;
  ptmass.critrad = 0.005;
  ptmass.critdens = 1e7;
  cgas.coolrate = 2.5;
  diskbd.rmind = 0.1;
  rbnd.rmax = 2.0;
  // Keeping rcyl apart from rmax lets check_values tell which of the two radii the boundary line
  // carried: 2.0 means rmax, 3.0 means rcyl.
  rbnd.rcyl = c.rmax_is_rcyl ? 2.0 : 3.0;
  rbnd.xmin = -1;
  rbnd.xmax = 1;
  rbnd.ymin = -2;
  rbnd.ymax = 2;
  rbnd.zmin = -0.5;
  rbnd.zmax = 0.5;
  planetesimal_c.cplanetesimal = c.ntypes > 0 ? "p" : " ";
  planetesimal_i.n_planetesimal_types = c.ntypes;
  for (int k = 1; k <= c.ntypes; ++k) {
    // Chosen so that the file shows round numbers in cm and g/cm^3: type 2 is written as
    // 2.00000E+05 and 3.00000E+00 whatever the units are. The index starts at 1.
    planetesimal.prad(k) = 1e5 * k / units.udist;
    planetesimal.prho(k) = 1.5 * k / units.udens;
  }
  planetesimal_l.lgasdrag = c.lgasdrag;
  prdrag.rordrag = c.rordrag;
  prdrag.grainbeta = 0.125;
}

// For values that pass through a unit conversion as well as the file. Five decimals in exponent
// form round by at most 5e-6 of the value, which the relative part 1e-5 covers; the small absolute
// part keeps the test meaningful when the wanted value is 0. For 0.5 the allowed difference is
// about 5e-6.
void expect_rel(double got, double want, const char* what, const char* cfg) {
  EXPECT_NEAR(got, want, 1e-12 + 1e-5 * std::fabs(want)) << what << " in " << cfg;
}

// What options must give back: every member of a present line, the
// cleared members of absent lines 0, the derived members as the reader
// makes them.  The conditions are those of the file's line table.
void check_values(const Cfg& c) {
  const char* n = c.name;
  EXPECT_EQ(actio.runname.str(), c.name);
  // The name comes back padded with blanks to the 11 characters of its block member, so the full
  // text is compared here and not the trimmed one.
  EXPECT_EQ(files.dumpfile1.full(), "mtx0001    ");
  EXPECT_EQ(varet.varet.str(), "intener");
  EXPECT_EQ(cgas.encal[0], c.encal);
  EXPECT_EQ(mpichar.mpitype.str(), "c");
  EXPECT_EQ(mpireal.xcentre, 0.125);
  EXPECT_EQ(mpireal.ycentre, -2.5);
  EXPECT_EQ(mpireal.zcentre, 3.75);
  EXPECT_EQ(mpireal.rhocentre, 1.0e-3);
  EXPECT_EQ(initpt.initialptm, c.initialptm);
  EXPECT_EQ(ptbin.accradtype[0], c.accradtype);
  // An exact comparison works here because 0.375 has fewer digits than the field and takes no unit
  // conversion.
  EXPECT_EQ(ptbin.rochefrac, c.accradtype == 'f' ? 0.0 : 0.375) << n;
  EXPECT_EQ(ptmass.iptcreate, c.iptcreate);
  EXPECT_EQ(typef.ipresgrad, 1);
  EXPECT_EQ(typef.iselfgrav, 2);
  EXPECT_EQ(typef.iartvisc, 1);
  EXPECT_EQ(numpa.alpha, 0.75);
  EXPECT_EQ(numpa.beta, 1.5);
  // set_values never sets these two limits: they are derived, the lower equal to alpha and the
  // upper to beta.
  EXPECT_EQ(numpa.alphamin, 0.75);
  EXPECT_EQ(numpa.alphamax, 1.5);
  EXPECT_EQ(divbcontrol.nsubcycle, 0);
  EXPECT_EQ(divbcontrol.overclean_fac, 1.0);
  EXPECT_EQ(typef.icoriolis, c.icoriolis);
  EXPECT_EQ(typef.ishockheat, c.encal == 'a' || c.encal == 'c' ? 1 : 0);
  EXPECT_EQ(typef.ipdvwork, c.encal == 'a' || c.encal == 'c' || c.encal == 't' ? 1 : 0);
  EXPECT_EQ(dissi.damp, typef.ipdvwork == 1 ? 0.0 : 0.02);
  EXPECT_EQ(typef.ibound, c.ibound);
  EXPECT_EQ(typef.iexf, c.iexf);
  EXPECT_EQ(typef.iexpansion, c.iexpansion);
  EXPECT_EQ(tming.nstep, 7);
  EXPECT_EQ(tming.nfullstep, 3);
  EXPECT_EQ(ptdump.nptdumps, 8);
  EXPECT_EQ(integ.tolgas, 1e-2);
  EXPECT_EQ(integ.tolptm, 2e-2);
  EXPECT_EQ(integ.tolh, 3e-3);
  EXPECT_EQ(recor.ifilepos, 12);
  EXPECT_EQ(tming.tmax, 90.0);
  EXPECT_EQ(tming.tstop, 50.0);
  EXPECT_EQ(stepopt.dtmax, 0.0625);
  EXPECT_EQ(init.dtinit, 1e-5);
  // Any nonzero code brings the line in, so the row with icoriolis 2 expects a rate just as the
  // row with 1 does.
  expect_rel(rotat.omega, c.icoriolis ? 0.5 : 0.0, "omega", n);
  expect_rel(expan.vexpan, c.iexpansion ? 0.25 : 0.0, "vexpan", n);
  const int ib = c.ibound;
  EXPECT_EQ(useles.hmax, ib == 7 ? 0.0125 : 0.0) << n;
  EXPECT_EQ(presb.pext, ib == 7 ? 2.5e-3 : 0.0) << n;
  // The dead-particle group. Its radius and velocity lines are shared, but the velocity line ends
  // in one of two ways: Nstop and the fast-dump count for code 8, Nshell and Rshell for 90 to 99.
  // The members of the other form must be 0.
  const bool dead = ib == 8 || (ib >= 90 && ib <= 99);
  EXPECT_EQ(binary.deadrad, dead ? 0.4 : 0.0) << n;
  EXPECT_EQ(binary.fractan, dead ? 0.2 : 0.0) << n;
  EXPECT_EQ(binary.fracrad, dead ? 0.3 : 0.0) << n;
  EXPECT_EQ(binary.nstop, ib == 8 ? 5000 : 0) << n;
  EXPECT_EQ(binary.nfastdump, ib == 8 ? 50 : 0) << n;
  EXPECT_EQ(crpart.Nshell, dead && ib != 8 ? 300 : 0) << n;
  EXPECT_EQ(crpart.Rshell, dead && ib != 8 ? 1.25 : 0.0) << n;
  const bool disc = ib == 102 || ib == 103;
  EXPECT_EQ(planet2.radvar, ib == 100 ? 0.3 : 0.0) << n;
  EXPECT_EQ(planet2.phirange, ib == 100 ? 0.6 : 0.0) << n;
  EXPECT_EQ(planet2.flowrate, ib == 100 ? 12.5 : 0.0) << n;
  // These three come from two different lines: the long sector line for code 100, and a line of
  // their own for the disc codes 102 and 103.
  EXPECT_EQ(planet2.signorm, ib == 100 || disc ? 1.75 : 0.0) << n;
  EXPECT_EQ(planet2.HoverR, ib == 100 || disc ? 0.05 : 0.0) << n;
  EXPECT_EQ(planet2.partmass, ib == 100 || disc ? 1e-9 : 0.0) << n;
  EXPECT_EQ(planetl.ltprof, disc ? c.ltprof : 0) << n;
  // Needs the profile switch as well as a disc code. The row disc103 has the switch off and so
  // expects 0 although set_values stored -0.5.
  EXPECT_EQ(planet2.tprof, disc && c.ltprof ? -0.5 : 0.0) << n;
  EXPECT_EQ(pxpy.imigrate, disc ? c.imigrate : 0) << n;
  const bool mig = disc && c.imigrate == 1;
  expect_rel(pxpy.pmrate, mig ? 1e-3 : 0.0, "pmrate", n);
  // After the read this member holds the stopping radius from the file, not the time that
  // set_values stored: 40 went in and 1.04 comes out. The caller has to turn it back into a time
  // before writing again.
  expect_rel(pxpy.tmigstop, mig ? 1.04 : 0.0, "stopping radius", n);
  EXPECT_EQ(xforce.xmass, c.iexf >= 5 && c.iexf <= 7 ? 1.0 : 0.0) << n;
  // Two ways lead to the planet lines: external force 7 with any boundary, or a disc without point
  // masses at set-up. So disc102 has them with force code 0, while disc103, with initialptm 5, has
  // the uniform timestep radius instead.
  const bool planet = c.iexf == 7 || (disc && c.initialptm == 0);
  EXPECT_EQ(xforce.planetmass, planet ? 1.23456789e-3 : 0.0) << n;
  EXPECT_EQ(planet2.planetradius, planet ? 1e-4 : 0.0) << n;
  EXPECT_EQ(typef.iplanheat, c.iexf == 7 ? 1 : 0) << n;
  EXPECT_EQ(planetesimal.eccmax, c.iexf == 7 ? 0.01 : 0.0) << n;
  EXPECT_EQ(planetesimal.incmax, c.iexf == 7 ? 0.005 : 0.0) << n;
  // The second member is the square of the first, made by the reader: 0.5 in the file gives 0.25.
  const bool uni = disc && c.initialptm == 5;
  EXPECT_EQ(planet2.uniformtsrad, uni ? 0.5 : 0.0) << n;
  EXPECT_EQ(planet2.uniformtsrad2, uni ? 0.25 : 0.0) << n;
  // The creation switch counts when it is nonzero, so -1 brings the accretion radii in as 1 does.
  // The critical radius and density depend on creation alone; point masses placed at set-up do not
  // bring them in.
  const bool accr = c.initialptm != 0 || c.iptcreate != 0;
  EXPECT_EQ(ptmass.raccout, accr ? 0.02 : 0.0) << n;
  EXPECT_EQ(ptmass.raccin, accr ? 0.01 : 0.0) << n;
  EXPECT_EQ(ptmass.critrad, c.iptcreate != 0 ? 0.005 : 0.0) << n;
  EXPECT_EQ(ptmass.critdens, c.iptcreate != 0 ? 1e7 : 0.0) << n;
  EXPECT_EQ(cgas.coolrate, c.encal == 'c' ? 2.5 : 0.0) << n;
  // Line 59.
  EXPECT_EQ(rbnd.xmin, -1.0);
  EXPECT_EQ(rbnd.xmax, 1.0);
  EXPECT_EQ(rbnd.ymin, -2.0);
  EXPECT_EQ(rbnd.ymax, 2.0);
  EXPECT_EQ(rbnd.zmin, -0.5);
  EXPECT_EQ(rbnd.zmax, 0.5);
  // The line has a single place for the outer radius, and the boundary code decides whether it
  // belongs to rmax or rcyl. The member that was not written must read as 0, even though
  // set_values gave both a value.
  if (ib == 1 || ib == 3 || dead) {
    EXPECT_EQ(diskbd.rmind, 0.1) << n;
    EXPECT_EQ(rbnd.rmax, 2.0) << n;
    EXPECT_EQ(rbnd.rcyl, 0.0) << n;
  } else if (ib == 2 || !c.rmax_is_rcyl) {
    EXPECT_EQ(diskbd.rmind, 0.1) << n;
    EXPECT_EQ(rbnd.rmax, 0.0) << n;
    EXPECT_EQ(rbnd.rcyl, 3.0) << n;
  } else {
    // Written with -1.0 in front: only the sphere radius comes back.
    EXPECT_EQ(diskbd.rmind, 0.0) << n;
    EXPECT_EQ(rbnd.rmax, 2.0) << n;
    EXPECT_EQ(rbnd.rcyl, 0.0) << n;
  }
  EXPECT_EQ(planetesimal_i.n_planetesimal_types, c.ntypes) << n;
  // Runs past the number of types in use, so that entries beyond it are also seen to be 0. With
  // one type, entries 2 to 10 must be empty.
  for (int k = 1; k <= 10; ++k) {
    expect_rel(planetesimal.prad(k), k <= c.ntypes ? 1e5 * k / units.udist : 0.0, "prad", n);
    expect_rel(planetesimal.prho(k), k <= c.ntypes ? 1.5 * k / units.udens : 0.0, "prho", n);
  }
  // Without planetesimal types the whole section is absent and the switches in it read as 0. The
  // grain beta line further needs the PR-drag switch, which is why plan1 expects 0 for it and
  // plan2 expects 0.125.
  EXPECT_EQ(planetesimal_l.lgasdrag, c.ntypes ? c.lgasdrag : 0) << n;
  EXPECT_EQ(prdrag.rordrag, c.ntypes ? c.rordrag : 0) << n;
  EXPECT_EQ(prdrag.grainbeta, c.ntypes && c.rordrag ? 0.125 : 0.0) << n;
}

// Fixture of the tests that write or read runopts. The parameter blocks and file units are global
// and outlive a test, so each test calls optest::start before it fills them, and the units are
// closed afterwards.
class Options : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the units are closed while the temporary
  // directory is still there. Unit 9 is the print file.
  void TearDown() override {
    fio::close(logun.iuoptions);
    fio::close(9);
  }
  TempDir dir;
};

TEST_F(Options, RoundTripOverEveryConditionalLine) {
  // Writes, reads, checks and writes again for each row. The second file must equal the first
  // apart from the run name and one boundary line, which also catches a member that the reader
  // fills in a form the writer cannot use.
  for (const Cfg& c : matrix) {
    optest::start(c.command, std::string(c.command) == "evolution");
    set_values(c);
    wrinsph();
    const std::vector<std::string> first = read_lines("runopts");
    EXPECT_FALSE(std::filesystem::exists("runopts.tmp")) << c.name;

    // Started afresh between write and read, without set_values, so that the checks judge the
    // result of options and not the values just written.
    optest::start(c.command, std::string(c.command) == "evolution");
    options();
    check_values(c);
    // The dump reader turns the stopping radius into the stopping time.
    pxpy.rorbit_orig = 1.0;
    // Gives (1.04 - 1.0) / 1e-3 = 40 again, up to rounding. Rows without migration read a rate of
    // 0 and must skip the division. The starting orbit is set by hand above, as the writer needs
    // it to form the radius.
    if (pxpy.pmrate != 0) pxpy.tmigstop = (pxpy.tmigstop - pxpy.rorbit_orig) / pxpy.pmrate;
    ptmass.nptmasstot = c.nptmasstot;
    wrinsph();
    const std::vector<std::string> second = read_lines("runopts");

    // The loop below indexes the second file by the length of the first, so a difference in length
    // has to stop the test here.
    ASSERT_EQ(first.size(), second.size()) << c.name;
    EXPECT_EQ(second[0], runparams::next_run_name(FText<20>(c.name)).full()) << c.name;
    for (std::size_t i = 1; i < first.size(); ++i) {
      // The boundary line of a sphere that is also the cylinder starts with
      // -1.0, and reading it keeps only the sphere radius: the one line
      // that a rewrite changes.
      if (c.rmax_is_rcyl && first[i].rfind(" -1.00000E+00  2.00000E+00 ", 0) == 0) {
        // After the read rmind and rcyl are both 0 while rmax is 2.0; the radii now differ, so the
        // writer uses its ordinary form with rmind and rcyl. The 27 characters are two fields of
        // 13 and the blank that opens the third.
        EXPECT_EQ(second[i].substr(0, 27), "  0.00000E+00  0.00000E+00 ");
        continue;
      }
      EXPECT_EQ(first[i], second[i]) << c.name << " line " << i + 1;
    }
  }
}

// Guards the matrix itself: the round trip proves nothing about a conditional line that all rows
// have or that none has.
TEST_F(Options, EveryConditionalLineIsSwitchedOnAndOff) {
  // Each label of a conditional line must appear in some file of the
  // matrix and be missing from another.
  const char* labels[] = {"Fraction of Roche lobe size", "  Omega", "Expansion Velocity",
                          "Maximum h", "Const. External Pressure", "Dead Particle Boundary",
                          "Nstop", "Nshell, and Rshell", "Rad variation", "t-profile switch",
                          "Temperature profile", "  sigma, HoverR, partmass", "prescribed migration",
                          "applied migration rate", "stopping radius", "External Forces Mass",
                          "Planet Mass", "Planet Radius", "Include planetesimal heating",
                          "eccentricity max", "inclination max", "Uniform Timestep radius",
                          "Outer Accretion Radius", "Inner Accretion Radius", "Critical Radius",
                          "Critical Density", "Cooling Rate", "Number of planetesimal types",
                          "planetesimal radius", "Explicit planetesimal-gas drag", "PR-drag",
                          "grain beta"};
  // Counts the files that contain a label, not its occurrences, so the upper limit below can be
  // the number of rows.
  std::vector<int> seen(std::size(labels), 0);
  for (const Cfg& c : matrix) {
    optest::start(c.command);
    set_values(c);
    wrinsph();
    const std::string text = read_file("runopts");
    // The blanks inside a label matter. With two in front of sigma the text is found only in the
    // disc line, because the sector line has ", sigma" with a single blank.
    for (std::size_t k = 0; k < std::size(labels); ++k)
      if (text.find(labels[k]) != std::string::npos) ++seen[k];
  }
  for (std::size_t k = 0; k < std::size(labels); ++k) {
    EXPECT_GT(seen[k], 0) << labels[k];
    EXPECT_LT(seen[k], static_cast<int>(std::size(matrix))) << labels[k];
  }
}

// A complete file of a set-up with a point-mass boundary, sink creation,
// cooling and one planetesimal type, written out by hand from the layouts.
const char* const golden =
    "golden01            \n"
    "gold001\n"
    "intener\n"
    "Brho\n"
    "c\n"
    "d  0.000000000E+00  0.000000000E+00  0.000000000E+00  1.500000000E+00  Type of MPI "
    "decomposition (s)phere, (d)isc, (c)artesian with origin\n"
    "   0  Point Masses Initially\n"
    "v  Variable:Roche,Sep/Fixed Accretion Radii (v/s/f)\n"
    "   5.00000E-01  Fraction of Roche lobe size\n"
    "   1  Point Mass Creation\n"
    "   1  Pressure\n"
    "   1  Gravity\n"
    "   1  1.000  2.000  0.000  0.000 Artificial Viscosity & Resistivity\n"
    "   0  1.000  0  0.000  MHD: DivB-Subcycles, DivB-Overclean, Real Resistivity "
    "(1=const,2=func),eta\n"
    "   1  Coriolis Forces\n"
    "   1  Heating from Shocks\n"
    "   1  PdV\n"
    "   0.00000E+00  Damping\n"
    "   8  Boundry\n"
    "   0  External Forces\n"
    "   0  Expansion\n"
    "   150  Binary Dump Every N Max Time Steps\n"
    "   5  Full Binary Dump Every N Binary Dumps\n"
    "    16  N Ptmass Dumps Per Max Timestep\n"
    "   1.00000E-01  1.00000E-02  1.00000E-03 Tolerance (Gas, Ptmass, Smooth Len)\n"
    "   9999  File Position\n"
    "   6.00000E+02  Max Time (min) (Status Written)\n"
    "   1.00000E+02  Max Dynamic Time\n"
    "   1.2500000E-01  Max Timestep\n"
    "   1.00000E-04  Initial Timestep\n"
    "   2.50000E-13  Omega\n"
    "   2.50000E-01  Dead Particle Boundary\n"
    "   5.00000E-01 -7.50000E-01   1000     20  New Particle Velocities And Nstop\n"
    "   1.00000E-02  Outer Accretion Radius\n"
    "   5.00000E-03  Inner Accretion Radius\n"
    "   2.00000E-03  Critical Radius\n"
    "   1.00000E+06  Critical Density\n"
    "   3.00000E+00  Cooling Rate for encal.EQ.c\n"
    "  1.00000E-01  2.00000E+00 -1.00000E+00  1.00000E+00 -2.00000E+00  2.00000E+00 "
    "-5.00000E-01  5.00000E-01\n"
    "p\n"
    "    1 Number of planetesimal types\n"
    "      1.00000E+05  3.00000E+00 planetesimal radius (cm), density (g/cm^3)\n"
    "   T Explicit planetesimal-gas drag\n"
    "   T PR-drag & rad. pres. switch\n"
    "   2.50000E-01 grain beta (Burns et al. 1979)\n";

// The block values behind the text of golden; the two must be changed together. Members that are
// not set here, such as the origin of the decomposition, appear in that text with the values left
// by optest::start or fixed by the writer.
void set_golden() {
  actio.nextrunname = "golden01";
  files.dumpfile1 = "gold001";
  varet.varet = "intener";
  cgas.encal = "c";
  mpichar.mpitype = "d";
  mpireal.rhocentre = 1.5;
  ptbin.accradtype = "v";
  ptbin.rochefrac = 0.5;
  ptmass.iptcreate = 1;
  typef.ipresgrad = 1;
  typef.iselfgrav = 1;
  typef.iartvisc = 1;
  numpa.alpha = 1.0;
  numpa.beta = 2.0;
  typef.icoriolis = 1;
  typef.ishockheat = 1;
  typef.ipdvwork = 1;
  typef.ibound = 8;
  tming.nstep = 150;  // too wide for its two columns
  tming.nfullstep = 5;
  ptdump.nptdumps = 16;
  integ.tolgas = 0.1;
  integ.tolptm = 0.01;
  integ.tolh = 0.001;
  recor.ifilepos = 9999;  // the last image: too wide for three columns
  tming.tmax = 600;
  tming.tstop = 100;
  stepopt.dtmax = 0.125;
  init.dtinit = 1e-4;
  // The file shows this number unchanged because the test writes under the command initial. In an
  // evolution the writer would divide it by the time unit set below.
  rotat.omega = 2.5e-13;  // rad/s as the set-up holds it
  binary.deadrad = 0.25;
  binary.fractan = 0.5;
  binary.fracrad = -0.75;
  binary.nstop = 1000;
  binary.nfastdump = 20;
  ptmass.raccout = 0.01;
  ptmass.raccin = 0.005;
  ptmass.critrad = 0.002;
  ptmass.critdens = 1e6;
  cgas.coolrate = 3;
  diskbd.rmind = 0.1;
  rbnd.rmax = 2;
  rbnd.xmin = -1;
  rbnd.xmax = 1;
  rbnd.ymin = -2;
  rbnd.ymax = 2;
  rbnd.zmin = -0.5;
  rbnd.zmax = 0.5;
  planetesimal_c.cplanetesimal = "p";
  planetesimal_i.n_planetesimal_types = 1;
  // With these units the planetesimal values come out as 1e-8 * 1e13 = 1e5 cm and 3e9 * 1e-9 = 3
  // g/cm^3, the numbers in golden.
  units.udist = 1e13;
  units.udens = 1e-9;
  units.utime = 1e7;
  planetesimal.prad(1) = 1e-8;
  planetesimal.prho(1) = 3e9;
  planetesimal_l.lgasdrag = 1;
  prdrag.rordrag = 1;
  prdrag.grainbeta = 0.25;
}

TEST_F(Options, FullFileMatchesTheLayoutsCharacterForCharacter) {
  optest::start("initial");
  set_golden();
  // An existing file shows that the write replaces the contents and neither appends to them nor
  // refuses.
  write_file("runopts", "old contents\n");
  wrinsph();
  EXPECT_EQ(read_file("runopts"), golden);
  EXPECT_FALSE(std::filesystem::exists("runopts.tmp"));
}

TEST_F(Options, HandWrittenFileReadsBackUnderEvolution) {
  optest::start("evolution");
  write_file("runopts", golden);
  // The units must be in place before options runs, because it converts the rotation rate and the
  // planetesimal sizes while reading.
  units.udist = 1e13;
  units.udens = 1e-9;
  units.utime = 1e7;
  options();
  EXPECT_EQ(actio.runname.full(), "golden01            ");
  // Reading under evolution also prepares the name for the next rewrite, from golden01 to
  // golden02.
  EXPECT_EQ(actio.nextrunname.str(), "golden02");
  EXPECT_EQ(tming.nstep, 150);
  EXPECT_EQ(recor.ifilepos, 9999);
  EXPECT_EQ(ptdump.nptdumps, 16);
  // 2.5e-13 rad/s times the time unit of 1e7 s gives 2.5e-6 in code units.
  EXPECT_DOUBLE_EQ(rotat.omega, 2.5e-13 * 1e7);
  EXPECT_EQ(binary.fracrad, -0.75);
  EXPECT_EQ(binary.nstop, 1000);
  EXPECT_EQ(ptmass.critdens, 1e6);
  EXPECT_EQ(cgas.coolrate, 3.0);
  EXPECT_EQ(diskbd.rmind, 0.1);
  EXPECT_EQ(rbnd.rmax, 2.0);
  EXPECT_DOUBLE_EQ(planetesimal.prad(1), 1e-8);
  EXPECT_DOUBLE_EQ(planetesimal.prho(1), 3e9);
  EXPECT_EQ(prdrag.grainbeta, 0.25);
}

TEST_F(Options, PrintFileOpensUnderTheRunNameDuringEvolution) {
  optest::start("evolution", true);
  write_file("runopts", golden);
  options();
  // Held until the start checks have passed, then under the run name.
  fio::flush_all();
  // Reading the options alone must not create the print file, so a run that fails its start checks
  // leaves none under the run name.
  EXPECT_FALSE(std::filesystem::exists("golden01"));
  keep_print_files();
  // Closed before reading, so that text still held in the buffer reaches the file.
  fio::close(9);
  const std::string print = read_file("golden01");
  // The run name fills 20 characters and one more blank follows, hence 13 blanks after golden01.
  EXPECT_NE(print.find(" SPH run golden01             is running option : evolution  "),
            std::string::npos);
  EXPECT_NE(print.find("Tarku - 3 D - RT - MHD"), std::string::npos);
}

TEST_F(Options, ValuesTooWideForTheirFieldsWidenThemAndReadBack) {
  optest::start("evolution");
  set_values(matrix[0]);
  actio.nextrunname = "wide";
  // Row 0 has no boundary code; code 8 is needed to bring in the line with nstop and nfastdump,
  // which are widened below.
  typef.ibound = 8;
  tming.nstep = 150;
  tming.nfullstep = 1000;
  ptdump.nptdumps = 16384;
  recor.ifilepos = 9999;
  binary.nstop = 1234567;
  binary.nfastdump = -123456;
  numpa.alpha = 123.5;
  wrinsph();
  const std::string text = read_file("runopts");
  const char* want[] = {
      "\n   1  123.500  1.500  0.000  0.000 Artificial Viscosity & Resistivity\n",
      "\n   8  Boundry\n",
      "\n   150  Binary Dump Every N Max Time Steps\n",
      "\n   1000  Full Binary Dump Every N Binary Dumps\n",
      "\n   16384  N Ptmass Dumps Per Max Timestep\n",
      "\n   9999  File Position\n",
      "  1234567  -123456  New Particle Velocities And Nstop\n",
  };
  // Most of the wanted texts begin and end with a line break, so they match whole lines and also
  // fix the number of leading blanks.
  for (const char* w : want) EXPECT_NE(text.find(w), std::string::npos) << w << text;
  // A Fortran layout fills a field that is too narrow with asterisks, and such a number could not
  // be read back. None may appear anywhere in the file.
  EXPECT_EQ(text.find('*'), std::string::npos) << text;

  optest::start("evolution");
  options();
  EXPECT_EQ(tming.nstep, 150);
  EXPECT_EQ(tming.nfullstep, 1000);
  EXPECT_EQ(ptdump.nptdumps, 16384);
  EXPECT_EQ(recor.ifilepos, 9999);
  EXPECT_EQ(binary.nstop, 1234567);
  EXPECT_EQ(binary.nfastdump, -123456);
  EXPECT_EQ(numpa.alpha, 123.5);
}

// The reader refuses the radiative equation of state (this build holds no
// radiative transfer), so the writer refuses it too and keeps the old file.
TEST_F(Options, RadiativeEquationOfStateIsRefusedByTheWriterToo) {
  write_file("runopts", "the old file\n");
  // Run in a child because the refusal is expected to end the run with an error; the old file is
  // then examined from here.
  auto r = testutil::run_child([] {
    optest::start("initial");
    set_values(matrix[0]);
    // The one difference from a set that other tests write without trouble, so the failure can
    // come only from this letter.
    cgas.encal = "r";
    wrinsph();
  });
  EXPECT_TRUE(testutil::failed_with(r, " ERROR - iradtrans.NE.idim"));
  // The refusal has to come before the old file is touched, otherwise a rejected write would cost
  // the user the last good parameters.
  EXPECT_EQ(read_file("runopts"), "the old file\n");
}

TEST_F(Options, DebugSwitchPrintsTheSwitches) {
  optest::start("evolution");
  // Its equation of state 'p' has no PdV work, so the damping is 0.02, the 2.0E-02 expected in the
  // printed line.
  set_values(matrix[9]);  // boundary code 1
  wrinsph();
  auto r = testutil::run_child([] {
    optest::start("evolution");
    debug.debugname = "options";
    debug.debugmode = "all";
    options();
  });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" entry subroutine options"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" entry subroutine chekopt"), std::string::npos) << r.out;
  // The first seven switches, damp and varet; the dump, its position and
  // nstep; the boundary values of code 1.
  EXPECT_NE(r.out.find(" 1 2 1 0 0 0 1 2.0E-02 intener"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" mtx0001     12 7"), std::string::npos) << r.out;
}

// A disc run with a planet potential, migration and point masses placed at
// set-up, rewritten during an evolution, written out by hand.
const char* const golden_disc =
    "disc0099            \n"
    "disc001\n"
    "entropy\n"
    "Brho\n"
    "a\n"
    "s  0.000000000E+00  0.000000000E+00  0.000000000E+00  0.000000000E+00  Type of MPI "
    "decomposition (s)phere, (d)isc, (c)artesian with origin\n"
    "   5  Point Masses Initially\n"
    "s  Variable:Roche,Sep/Fixed Accretion Radii (v/s/f)\n"
    "   2.50000E-01  Fraction of Roche lobe size\n"
    "   0  Point Mass Creation\n"
    "   1  Pressure\n"
    "   0  Gravity\n"
    "   2  0.100  0.200  0.000  0.000 Artificial Viscosity & Resistivity\n"
    "   0  1.000  0  0.000  MHD: DivB-Subcycles, DivB-Overclean, Real Resistivity "
    "(1=const,2=func),eta\n"
    "   1  Coriolis Forces\n"
    "   1  Heating from Shocks\n"
    "   1  PdV\n"
    "   0.00000E+00  Damping\n"
    " 102  Boundry\n"
    "   7  External Forces\n"
    "   1  Expansion\n"
    "  10  Binary Dump Every N Max Time Steps\n"
    "   1  Full Binary Dump Every N Binary Dumps\n"
    "  1024  N Ptmass Dumps Per Max Timestep\n"
    "   1.00000E-01  1.00000E-01  1.00000E-01 Tolerance (Gas, Ptmass, Smooth Len)\n"
    "    3  File Position\n"
    "   1.00000E+00  Max Time (min) (Status Written)\n"
    "   2.00000E+00  Max Dynamic Time\n"
    "   1.0000000E-02  Max Timestep\n"
    "   1.00000E-03  Initial Timestep\n"
    "   5.00000E-01  Omega\n"
    "   1.00000E+00  Expansion Velocity\n"
    "   T t-profile switch\n"
    "  -5.00000E-01  Temperature profile\n"
    "   1.00000E+00  5.00000E-02  1.00000E-06   sigma, HoverR, partmass\n"
    "   1 prescribed migration\n"
    "   2.00000E+00 applied migration rate (AU/Myr)\n"
    "   1.50000E+00 stopping radius (code units)\n"
    "   1.00000E+00  External Forces Mass\n"
    "   1.00000000E-03  Planet Mass\n"
    "   5.00000E-05  Planet Radius\n"
    "   1  Include planetesimal heating\n"
    "   1.00000E-01  Planetesimal eccentricity max\n"
    "   5.00000E-02  Planetesimal inclination max\n"
    "   5.00000E-01  Uniform Timestep radius\n"
    "   1.00000E-01  Outer Accretion Radius\n"
    "   5.00000E-02  Inner Accretion Radius\n"
    "  4.00000E-01  5.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00 "
    " 0.00000E+00  0.00000E+00\n";

TEST_F(Options, DiscFileMatchesTheLayoutsCharacterForCharacter) {
  optest::start("evolution");
  // Small units that keep the conversions easy to follow: the rotation rate is 5 / 10 = 0.5 rad/s
  // and the expansion velocity 5 * 2 / 10 = 1 cm/s.
  units.udist = 2;
  units.utime = 10;
  actio.nextrunname = "disc0099";
  files.dumpfile1 = "disc001";
  varet.varet = "entropy";
  cgas.encal = "a";
  mpichar.mpitype = "s";
  // Nonzero together with a disc code, so the uniform timestep radius and the accretion radii
  // appear. The planet lines are still present, through external force 7.
  initpt.initialptm = 5;
  ptbin.accradtype = "s";
  ptbin.rochefrac = 0.25;
  typef.ipresgrad = 1;
  typef.iartvisc = 2;
  numpa.alpha = 0.1;
  numpa.beta = 0.2;
  typef.icoriolis = 1;
  typef.ishockheat = 1;
  typef.ipdvwork = 1;
  typef.ibound = 102;
  typef.iexf = 7;
  typef.iexpansion = 1;
  tming.nstep = 10;
  tming.nfullstep = 1;
  ptdump.nptdumps = 1024;
  integ.tolgas = integ.tolptm = integ.tolh = 0.1;
  recor.ifilepos = 3;
  tming.tmax = 1;
  tming.tstop = 2;
  stepopt.dtmax = 0.01;
  init.dtinit = 1e-3;
  rotat.omega = 5;   // code units: 0.5 rad/s
  expan.vexpan = 5;  // code units: 1 cm/s
  planetl.ltprof = 1;
  planet2.tprof = -0.5;
  planet2.signorm = 1;
  planet2.HoverR = 0.05;
  planet2.partmass = 1e-6;
  pxpy.imigrate = 1;
  // The constant is 1 AU/Myr in cm/s; utime / udist = 5 brings it to code units, about 4.74 for 2
  // AU/Myr. The writer has to undo this to show 2.00000E+00.
  pxpy.pmrate = 2 * 0.47437214611872147 * units.utime / units.udist;  // 2 AU/Myr
  pxpy.rorbit_orig = 1;
  pxpy.tmigstop = 0.5 / pxpy.pmrate;  // stops at radius 1.5
  xforce.xmass = 1;
  xforce.planetmass = 1e-3;
  planet2.planetradius = 5e-5;
  typef.iplanheat = 1;
  planetesimal.eccmax = 0.1;
  planetesimal.incmax = 0.05;
  planet2.uniformtsrad = 0.5;
  ptmass.raccout = 0.1;
  ptmass.raccin = 0.05;
  diskbd.rmind = 0.4;
  // Code 102 takes the second number of the boundary line from rcyl, so the 5.00000E+00 in the
  // text comes from here and rmax is left unset.
  rbnd.rcyl = 5;
  wrinsph();
  EXPECT_EQ(read_file("runopts"), golden_disc);
}

TEST_F(Options, BoundaryLinesMatchTheLayouts) {
  struct Row {
    // An index into matrix, so these rows depend on its order.
    int cfg;  // entry of the matrix
    std::vector<std::string> lines;
  } rows[] = {
      {3,
       {"   1.25000E-02  Maximum h (0 to disable)", "   2.50000E-03  Const. External Pressure"}},
      {5,
       {"   4.00000E-01  Dead Particle Boundary",
        "   2.00000E-01  3.00000E-01    300  1.25000E+00  New Part. Vels., Nshell, and Rshell"}},
      {6,
       {"   3.00000E-01  6.00000E-01  1.25000E+01  1.75000E+00  5.00000E-02  1.00000E-09   Rad "
        "variation, Phi, flowrate, sigma, HoverR, partmass"}},
      {14,
       {"p", "    2 Number of planetesimal types",
        "      1.00000E+05  1.50000E+00 planetesimal radius (cm), density (g/cm^3)",
        "      2.00000E+05  3.00000E+00 planetesimal radius (cm), density (g/cm^3)",
        "   T Explicit planetesimal-gas drag", "   T PR-drag & rad. pres. switch",
        "   1.25000E-01 grain beta (Burns et al. 1979)"}},
  };
  // The first wanted line is looked up as a whole line, and the others must follow it directly.
  // This fixes their order and shows that nothing stands between them, which a search for each
  // line alone would miss.
  for (const Row& row : rows) {
    optest::start("evolution");
    set_values(matrix[row.cfg]);
    wrinsph();
    const auto lines = read_lines("runopts");
    // The lines follow each other in the file.
    auto at = std::find(lines.begin(), lines.end(), row.lines[0]);
    ASSERT_NE(at, lines.end()) << matrix[row.cfg].name << "\n" << read_file("runopts");
    for (std::size_t k = 0; k < row.lines.size(); ++k, ++at) {
      // Stops before the iterator is read past the last line when the file ends too early.
      ASSERT_NE(at, lines.end());
      EXPECT_EQ(*at, row.lines[k]) << matrix[row.cfg].name;
    }
  }
}

// Adds one to the digits at the end of the name without ever lengthening it. A carry stops at the
// first character that is not a digit and is then lost: x199 becomes x200, but x99 becomes x00 and
// a1b9999 becomes a1b0000. Names without trailing digits stay the same, trailing blanks do not
// count, and the 20-digit name fills the whole field.
TEST(OptionsNames, NextRunName) {
  struct Row {
    const char* name;
    const char* next;
  } rows[] = {
      {"run01", "run02"},   {"run09", "run10"},     {"ab9", "ab0"},     {"abc", "abc"},
      {"x199", "x200"},     {"x99", "x00"},         {"9", "0"},         {"run0999", "run1000"},
      {"a1b9999", "a1b0000"}, {"12345678901234567899", "12345678901234567900"},
      {"name5   ", "name6"}, {"", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(runparams::next_run_name(FText<20>(r.name)).str(), r.next) << r.name;
}

TEST(OptionsNames, PointMassDumpCadenceBecomesAPowerOfTwo) {
  // Up to 4096 a count is rounded up, so 5 becomes 8 and 9 becomes 16; above that it is rounded
  // down, so 4097 becomes 4096 and 8193 becomes 8192. Powers of two stay as they are, except that
  // 1 becomes 2, the smallest result.
  const int rows[][2] = {{1, 2},      {2, 2},       {3, 4},       {4, 4},        {5, 8},
                         {7, 8},      {8, 8},       {9, 16},      {4096, 4096},  {4097, 4096},
                         {8193, 8192}, {1 << 20, 1 << 20}, {536870912, 536870912}};
  for (const auto& r : rows) EXPECT_EQ(runparams::power_of_two_dumps(r[0]), r[1]) << r[0];
}

// The function returns the text of the problem, so an empty result means the name can be used.
// Blanks inside or after a name are accepted; an empty or blank name, the two dot names, a name
// with a slash and one with a tab are not.
TEST(OptionsNames, PlainNames) {
  EXPECT_EQ(runparams::plain_name_problem("run01"), "");
  EXPECT_EQ(runparams::plain_name_problem("run 01   "), "");
  EXPECT_NE(runparams::plain_name_problem(""), "");
  EXPECT_NE(runparams::plain_name_problem("    "), "");
  EXPECT_NE(runparams::plain_name_problem("."), "");
  EXPECT_NE(runparams::plain_name_problem(".."), "");
  EXPECT_NE(runparams::plain_name_problem("../x"), "");
  EXPECT_NE(runparams::plain_name_problem("/etc/x"), "");
  EXPECT_NE(runparams::plain_name_problem("a\tb"), "");
}

// Two names belong together when they differ only in their closing digits; blanks after the name
// do not count. The rejected names are one that is too short, one with other letters in front, and
// one with a letter among the digits.
TEST(OptionsNames, DumpSeries) {
  EXPECT_TRUE(runparams::in_dump_series("run0042", "run0041    "));
  EXPECT_TRUE(runparams::in_dump_series("abcde77", "abcde09"));
  EXPECT_TRUE(runparams::in_dump_series("rund999", "rund099"));
  EXPECT_FALSE(runparams::in_dump_series("run00", "run0041"));
  EXPECT_FALSE(runparams::in_dump_series("rux0042", "run0041"));
  EXPECT_FALSE(runparams::in_dump_series("run00x2", "run0041"));
}

}  // namespace
