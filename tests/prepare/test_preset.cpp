// Pre-run set-up: the per-run state of both calls, the start dump and the
// run's files of an evolution call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/initpt.h"
#include "commons/ptdump.h"
#include "commons/varet.h"
#include "commons/astrcon.h"
#include "commons/boundheight.h"
#include "commons/diskbd.h"
#include "commons/btree.h"
#include "commons/dusttbl.h"
#include "commons/eostbl.h"
#include "commons/optbl.h"
#include "commons/cumradtab.h"
#include "commons/gaptbl.h"
#include "commons/delay.h"
#include "commons/mirelo.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/ptsoft.h"
#include "commons/stop.h"
#include "commons/table.h"
#include "commons/updated.h"
#include "commons/useles.h"
#include "driver/startup.h"
#include "dump/dumpfixture.h"
#include "prepare/prepfix.h"
#include "prepare/preset.h"
#include "prepare/presetdoubles.h"
#include "prepare/tablegen.h"

namespace fs = std::filesystem;

namespace {

// A set-up of six slots: slot 1 a point mass, slot 3 removed (its tiny mass
// counts nowhere), identities 1..6 with object 1 the first three.
void six_slots() {
  dumptest::reset_state();
  lunit();  // the file numbers of start-up
  logun.iuprint = 6;
  physcon.pi = 3.141592653589;
  cgas.encal = "a";
  varet.varet = "intener";
  part.npart = 6;
  // Slot 6 holds the smallest live mass, 1e-3, and slot 3 a far smaller 1e-9. A minimum or a sum
  // that forgot to skip removed slots would therefore show up at once in dmpiece or bmass1.
  const double m[6] = {0.5, 2e-3, 1e-9, 3e-3, 4e-3, 1e-3};
  for (int i = 1; i <= 6; ++i) {
    part.xyzmh(4, i) = m[i - 1];
    unique.iunique(i) = i;
    sort.idumpslot(i) = i;
    phase.iphase(i) = 0;
  }
  // A negative phase marks the slot as removed, although it keeps its mass, its identity and its
  // place within npart.
  phase.iphase(3) = -1;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  // Phase 1 is only the starting value: preset is expected to replace it with initialptm, here 3,
  // so the two must differ for the change to be visible.
  phase.iphase(1) = 1;
  initpt.initialptm = 3;
  bodys.n1 = 3;
  polyk2.rhozero = 2e-3;
  ptmass.critdens = 50.0;
  actio.runname = "myrun";
  logun.iuprint = 6;
}

}  // namespace

// Stale values are planted in the counters, flags, softening and file names first, so each
// expectation after the call proves that preset wrote the field or, for the file names, left it
// alone.
TEST(Preset, SetupCallResetsTheRunState) {
  prepfix::TableHome h;  // empty SPH_HOME: a plain run reads no table
  six_slots();
  typef.iartvisc = 6;
  numpa.alpha = 0.1;
  numpa.beta = 2.0;
  gtime.gt = 0.0;
  // An odd value at time zero, which the uniform start must overwrite. The restart test below
  // relies on the opposite, that non-zero values survive once gt is above zero.
  numpa.alphaMM(2) = 0.7f;
  stop.istop = 1;
  ptsoft.psoft = 0.3;
  ptsoft.iptsoft = 2;
  useles.hmin = 5.0;
  delay.notacc(5) = 1;
  updated.iupdated(7) = 1;
  mirelo.pheatpart(10) = 7.0;
  ptdump.ptfile = "Pold";
  binfile.kfile = "Kold";
  presetdoubles::reset();

  // Mode 1 is the set-up call and mode 0 the evolution call, which also reads the start dump and
  // opens the run's files.
  int32_t mode = 1;
  preset(mode);

  EXPECT_EQ(btree.treeacc, 0.5);
  EXPECT_EQ(stop.istop, 0);
  EXPECT_EQ(nlim.nlmin, 30);
  EXPECT_EQ(nlim.nlmax, 70);
  EXPECT_EQ(nlim.nlmargin, 12);
  // Object 1 is identities 1 to n1 = 3, so slots 1 to 3, but slot 3 is removed and adds nothing;
  // object 2 is slots 4 to 6.
  EXPECT_DOUBLE_EQ(bodys.bmass1, 0.5 + 2e-3);
  EXPECT_DOUBLE_EQ(bodys.bmass2, 3e-3 + 4e-3 + 1e-3);
  // A hundredth of the smallest live mass: 1e-3 / 100 = 1e-5. Counting the removed slot would give
  // 1e-11.
  EXPECT_DOUBLE_EQ(nextmpt.dmpiece, 1e-3 / 100.0);
  // critdens is given in units of rhozero, so the code value is 2e-3 * 50 = 0.1.
  EXPECT_DOUBLE_EQ(nextmpt.critdenscode, 2e-3 * 50.0);
  EXPECT_EQ(phase.iphase(1), 3);
  EXPECT_EQ(phase.iphase(3), -1);
  EXPECT_EQ(delay.notacc(5), 0);
  EXPECT_EQ(updated.iupdated(7), 0);
  EXPECT_EQ(ptsoft.iptsoft, 1);
  EXPECT_EQ(ptsoft.psoft, 1.0e-6);
  EXPECT_EQ(useles.hmin, 0.0);
  EXPECT_EQ(mirelo.pheatpart(10), 0.0);
  // a start at time zero with the viscosity switch: every particle at alpha
  EXPECT_EQ(numpa.alphamin, 0.1);
  EXPECT_EQ(numpa.alphamax, 2.0);
  // The loop includes the removed slot 3 and the point mass in slot 1: the start value goes to
  // every slot up to npart.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(numpa.alphaMM(i), 0.1f) << i;
  // the kernel tables
  EXPECT_EQ(table.wtab(0), 1.0);
  // a set-up call names no file and opens none
  EXPECT_EQ(ptdump.ptfile.str(), "Pold");
  EXPECT_EQ(binfile.kfile.str(), "Kold");
  EXPECT_TRUE(fs::is_empty(h.dir.path()));
  EXPECT_EQ(presetdoubles::zeus_calls, 0);
  EXPECT_EQ(presetdoubles::planet_calls, 0);
}

// With gt above zero the coefficients belong to a run in progress and must not be reset to alpha.
TEST(Preset, RestartKeepsTheViscosityCoefficients) {
  prepfix::TableHome h;
  six_slots();
  typef.iartvisc = 6;
  numpa.alpha = 0.1;
  numpa.beta = 2.0;
  gtime.gt = 3.0;
  for (int i = 1; i <= 6; ++i) numpa.alphaMM(i) = 0.25f * i;
  // Zero counts as not set: this one slot is filled with alpha = 0.1 while its neighbours keep
  // 0.25 times their index.
  numpa.alphaMM(4) = 0.0f;
  int32_t mode = 1;
  preset(mode);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(numpa.alphaMM(i), i == 4 ? 0.1f : 0.25f * i) << i;
}

// Without particles both object masses are zero and there is no smallest mass to divide, so
// dmpiece comes out as the large value 1e8 and not as zero.
TEST(Preset, EmptyProcess) {
  prepfix::TableHome h;
  six_slots();
  part.npart = 0;
  ptmass.nptmass = 0;
  int32_t mode = 1;
  preset(mode);
  EXPECT_EQ(bodys.bmass1, 0.0);
  EXPECT_EQ(bodys.bmass2, 0.0);
  EXPECT_EQ(nextmpt.dmpiece, 1.0e8);
}

TEST(Preset, PointMassesNeedTheirSinkType) {
  prepfix::TableHome h;
  // Values on both sides of the accepted range, plus zero for a type that was not set. The refusal
  // ends the process, hence the child.
  for (int t : {0, 7, -1}) {
    six_slots();
    initpt.initialptm = t;
    auto r = testutil::run_child([] {
      int32_t mode = 1;
      preset(mode);
    });
    EXPECT_NE(r.status, 0) << t;
    EXPECT_NE(r.out.find("Point Masses without initialptm set"), std::string::npos) << r.out;
  }
  // without point masses any sink type passes
  six_slots();
  // Both the count and the phase of slot 1 have to be cleared, otherwise the slot would still be a
  // point mass to one of the two checks.
  ptmass.nptmass = 0;
  phase.iphase(1) = 0;
  initpt.initialptm = 0;
  int32_t mode = 1;
  preset(mode);
  EXPECT_EQ(phase.iphase(1), 0);
}

TEST(Preset, RunFilesByBoundary) {
  struct Case {
    int ibound, irotpot;
    bool kfile, rfile;
  };
  // Boundaries 8, 90 to 95 and 100 open both files, with 9 and 89 as the neighbours that must not.
  // A rotating potential alone opens the K file but not the R file, as the case {0, 1} shows.
  for (const Case& c : {Case{8, 0, true, true}, Case{95, 0, true, true}, Case{90, 0, true, true},
                        Case{100, 0, true, true}, Case{9, 0, false, false}, Case{89, 0, false, false},
                        Case{0, 0, false, false}, Case{0, 1, true, false}, Case{8, 1, true, true}}) {
    // A fresh directory for each case, because the existence checks below would otherwise see the
    // files of the case before.
    testutil::TempDir d;
    six_slots();
    ptmass.nptmass = 0;
    // Either existing point masses or leave to create them is enough to open the A file, so both
    // must be off here.
    ptmass.iptcreate = 0;
    typef.ibound = c.ibound;
    typef.irotpot = c.irotpot;
    preset_run_files();
    EXPECT_EQ(fio::is_open(binfile.iukfile), c.kfile) << c.ibound << " " << c.irotpot;
    EXPECT_EQ(fio::is_open(binfile.iurfile), c.rfile) << c.ibound;
    EXPECT_EQ(fs::exists("Kmyrun"), c.kfile);
    EXPECT_EQ(fs::exists("Rmyrun"), c.rfile);
    EXPECT_FALSE(fs::exists("Amyrun"));  // no point masses, none may form
    EXPECT_TRUE(fio::is_open(binfile.iunotify));
    // The names are composed for every boundary, including those for which the file itself stays
    // closed.
    EXPECT_EQ(binfile.kfile.str(), "Kmyrun");
    EXPECT_EQ(binfile.rfile.str(), "Rmyrun");
    // Units left open would make the is_open checks of the next case meaningless.
    for (int u : {binfile.iuaccfile, binfile.iukfile, binfile.iurfile, binfile.iunotify}) fio::close(u);
  }
}

TEST(Preset, PointMassFilesAreKeptAcrossRestarts) {
  testutil::TempDir d;
  six_slots();
  testutil::write_file("Amyrun", "earlier records");
  testutil::write_file("Pmyrun", "earlier point masses");
  preset_run_files();
  EXPECT_EQ(ptdump.ptfile.str(), "Pmyrun");
  EXPECT_EQ(binfile.accfile.str(), "Amyrun");
  EXPECT_TRUE(fio::is_open(binfile.iuaccfile));
  // Only the A file stays open after the call; the unit of the P file is released again.
  EXPECT_FALSE(fio::is_open(ptdump.iuptmass));
  // Closing comes before the contents are compared, so that anything written through the unit has
  // reached the disk.
  fio::close(binfile.iuaccfile);
  fio::close(binfile.iunotify);
  EXPECT_EQ(testutil::read_file("Amyrun"), "earlier records");
  EXPECT_EQ(testutil::read_file("Pmyrun"), "earlier point masses");
  // and a run that may only create point masses makes the files too
  testutil::TempDir d2;
  six_slots();
  ptmass.nptmass = 0;
  ptmass.iptcreate = 1;
  preset_run_files();
  fio::close(binfile.iuaccfile);
  fio::close(binfile.iunotify);
  EXPECT_TRUE(fs::exists("Amyrun"));
  EXPECT_TRUE(fs::exists("Pmyrun"));
  EXPECT_TRUE(fs::exists("notify"));
}

TEST(Preset, StartDumpIsInput) {
  testutil::TempDir d;
  six_slots();
  files.dumpfile1 = "nodump1";
  recor.ifilepos = 1;
  auto r = testutil::run_child([] { preset_start_dump(); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("nodump1"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists("nodump1"));  // never created by the attempt

  // a position beyond the end of the file
  tablegen::write_records("short01", {{1.0, 2.0}});  // one record
  files.dumpfile1 = "short01";
  recor.ifilepos = 3;
  r = testutil::run_child([] { preset_start_dump(); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" EOF on disk, check record number !"), std::string::npos) << r.out;
}

TEST(Preset, EvolutionReadsTheStartDump) {
  testutil::TempDir d;
  dumptest::reset_state();
  dumptest::make_state(12, 0, {}, 0);
  dumptest::write_next_dump();  // tst0001
  // Clearing the state between writing and reading means that the particle number and the time
  // checked below can only come from the dump.
  dumptest::reset_state();
  stepopt.dtmax = 0.125;  // as the run-parameter file gives it
  files.dumpfile1 = "tst0001";
  recor.ifilepos = 1;
  preset_start_dump();
  EXPECT_EQ(part.npart, 12);
  EXPECT_EQ(recor.nimage, 1);
  EXPECT_FALSE(fio::is_open(logun.iudump1));
  EXPECT_EQ(gtime.gt, 2.5);
}

TEST(Preset, EvolutionOfAPlanetInADiscSection) {
  prepfix::TableHome h;
  tablegen::make_dirs(h.path("tables"));
  std::vector<std::string> gap;
  // Seven rows of nine values: the first row is an increasing axis 0.1 to 0.9, the first column
  // counts the rows, and the rest is a constant 0.5.
  for (int i = 1; i <= 7; ++i) {
    std::vector<double> v;
    for (int c = 1; c <= 9; ++c) v.push_back(i == 1 ? 0.1 * c : c == 1 ? 1.0 * i : 0.5);
    gap.push_back(tablegen::values_line(v));
  }
  tablegen::write_lines(h.path("tables/gaptbl"), gap);

  dumptest::reset_state();
  dumptest::make_state(12, 0, {}, 0);
  dumptest::write_next_dump();  // tst0001
  dumptest::reset_state();
  lunit();
  logun.iuprint = 6;
  physcon.pi = 3.141592653589;
  stepopt.dtmax = 0.125;
  files.dumpfile1 = "tst0001";
  recor.ifilepos = 1;
  actio.runname = "disc";
  cgas.encal = "i";
  typef.ibound = 100;
  typef.iexf = 7;
  planet2.radvar = 0.5;
  presetdoubles::reset();
  // Zeroed so that the 0.9 found in row 1, column 9 must have been read from the file.
  gaptbl.gaptbl.zero();
  int32_t mode = 0;
  preset(mode);
  EXPECT_EQ(part.npart, 12);
  EXPECT_EQ(presetdoubles::zeus_calls, 2);  // the grid read, then the table built
  EXPECT_EQ(cumradtab.cumradtab(0), 0.5);
  EXPECT_EQ(gaptbl.gaptbl(1, 9), 0.9);
  EXPECT_TRUE(fio::is_open(binfile.iukfile));
  EXPECT_TRUE(fio::is_open(binfile.iurfile));
  EXPECT_TRUE(fio::is_open(binfile.iunotify));
  for (int u : {binfile.iukfile, binfile.iurfile, binfile.iunotify}) fio::close(u);
  EXPECT_TRUE(fs::exists("Kdisc"));
  EXPECT_TRUE(fs::exists("notify"));

  // the set-up call of the same run builds no disc-grid table
  presetdoubles::reset();
  // Same boundary and force settings as before, so the mode alone decides that no disc grid is
  // built.
  mode = 1;
  preset(mode);
  EXPECT_EQ(presetdoubles::zeus_calls, 0);
}

TEST(Preset, PlanetPlacedInTheRotatingFrame) {
  prepfix::TableHome h;
  six_slots();
  typef.irotpot = 1;
  pxpy.rorbit_orig = 2.0;
  gtime.gt = 0.5;
  presetdoubles::reset();
  // The child serves to capture the printed position. It works on its own copy of the state, which
  // is why the call is repeated here and planet_calls is 1, not 2.
  auto r = testutil::run_child([] {
    int32_t mode = 1;
    preset(mode);
  });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("PX PY PZ"), std::string::npos) << r.out;
  int32_t mode = 1;
  preset(mode);
  EXPECT_EQ(presetdoubles::planet_calls, 1);
  // The planet has turned through an angle equal to the time: 2 cos(0.5) = 1.755.
  EXPECT_DOUBLE_EQ(pxpy.px, 2.0 * std::cos(0.5));
}

TEST(Preset, RadiativeDiscSetUpReadsItsTablesAndSetsTheBoundary) {
  prepfix::TableHome h;
  tablegen::write_lowt_opacity_set(h.home, [](double, double) { return 1.0; });
  tablegen::write_ideal_gas_tables(h.home, 1.5e8, 0.42);
  six_slots();
  prepfix::set_units();
  // This is 1 / 0.42, which matches the 0.42 handed to the gas table writer above.
  astrcon.molweight = 2.380952380952381;
  cgas.encal = "r";
  cgas.gamma = 1.0;
  typef.ibound = 102;
  rbnd.iopmodel = 0;
  rbnd.opdivisor = 1.0;
  rbnd.metallicity = 1.0;
  planet2.HoverR = 0.05;
  planet2.signorm = 4.0 / 75.0;  // kappa Sigma = 4 at r = 1: an optically thin column
  diskbd.rmind = 0.5;
  rbnd.rcyl = 2.0;
  boundheight.drbound = 0.0;
  int32_t mode = 1;
  preset(mode);
  EXPECT_EQ(optbl.optbl(50, 5), 1.0);
  EXPECT_EQ(dusttbl.dusttbl(1001, 1), 0.0);
  // The first entry is 7.73 - 8.176 = -0.446, the logarithm of an energy divided by the constant
  // 1.5e8 used to write the tables.
  EXPECT_NEAR(tgtbl.tgtbl(1, 1), 1546 * 0.005 - std::log10(1.5e8), 1e-12);
  // The radial range from rmind = 0.5 to rcyl = 2.0 is cut into 1000 steps between 1001 nodes: 1.5
  // / 1000 = 1.5e-3.
  EXPECT_DOUBLE_EQ(boundheight.drbound, 1.5e-3);
  for (int k : {1, 500, 1001}) EXPECT_EQ(boundheight.boundheight(k), 1.5) << k;
}
