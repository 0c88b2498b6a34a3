// Run-parameter files that must be refused, files that end early in the
// planetesimal section, the reader's own rules (nstep, nptdumps), lines 54
// to 57 written under either condition, and the option checks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/runparams.h"
#include "driver/test_options_support.h"
#include "support/testutil.h"

using testutil::read_file;
using testutil::run_child;
using testutil::TempDir;
using testutil::write_file;

namespace {

// A small valid file: an adiabatic run without point masses, with every
// line that is always present.
std::vector<std::string> base_lines() {
  // The order is fixed, since the L_ constants below and the bare index 5 in
  // BlankDecompositionLetterReadsBack address entries by position. Entries that span two source
  // lines are single strings, so the list has 30 entries. A line added or removed here shifts the
  // constants after it.
  return {
      "bad01               ",
      "bad0001",
      "intener",
      "Brho",
      "a",
      "s  0.000000000E+00  0.000000000E+00  0.000000000E+00  0.000000000E+00  Type of MPI "
      "decomposition (s)phere, (d)isc, (c)artesian with origin",
      "   0  Point Masses Initially",
      "f  Variable:Roche,Sep/Fixed Accretion Radii (v/s/f)",
      "   0  Point Mass Creation",
      "   1  Pressure",
      "   1  Gravity",
      "   1  1.000  2.000  0.000  0.000 Artificial Viscosity & Resistivity",
      "   0  1.000  0  0.000  MHD: DivB-Subcycles, DivB-Overclean, Real Resistivity "
      "(1=const,2=func),eta",
      "   0  Coriolis Forces",
      "   1  Heating from Shocks",
      "   1  PdV",
      "   0.00000E+00  Damping",
      "   1  Boundry",
      "   0  External Forces",
      "   0  Expansion",
      "   5  Binary Dump Every N Max Time Steps",
      "   2  Full Binary Dump Every N Binary Dumps",
      "     4  N Ptmass Dumps Per Max Timestep",
      "   1.00000E-01  1.00000E-02  1.00000E-03 Tolerance (Gas, Ptmass, Smooth Len)",
      "  9999  File Position",
      "   6.00000E+02  Max Time (min) (Status Written)",
      "   1.00000E+02  Max Dynamic Time",
      "   1.2500000E-01  Max Timestep",
      "   1.00000E-04  Initial Timestep",
      "  0.00000E+00  2.00000E+00 -1.00000E+00  1.00000E+00 -2.00000E+00  2.00000E+00 "
      "-5.00000E-01  5.00000E-01",
  };
}
// Line numbers of base_lines (1-based) used below.
constexpr int L_RUN = 1, L_DUMP = 2, L_ENCAL = 5, L_CREATE = 9, L_PRESSURE = 10, L_NSTEP = 21,
              L_NFULL = 22, L_NPTD = 23, L_TOL = 24, L_DTMAX = 28, L_BOUND = 30;

// Ends each line with a newline, the last one included. An entry replaced by an empty string
// therefore still takes up a line, and the lines after it keep their positions.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Cases that expect a refusal go through run_child, because a refusal ends the process. Cases that
// expect values call options() in the test process, where the common blocks can be inspected
// afterwards.
class BadOptions : public ::testing::Test {
 protected:
  // Tests that call options() directly work on the units of the test process itself, so both the
  // run-parameter unit and print unit 9 are closed before the next test.
  void TearDown() override {
    fio::close(logun.iuoptions);
    fio::close(9);
  }
  // Writes the file, reads it in a child running "evolution" with the
  // print file on unit 9, and returns what the child did.
  testutil::ChildResult read_in_child(const std::vector<std::string>& lines) {
    // Kept in the member rather than in a local, so that a test can later compare the file on disk
    // with exactly what was written.
    text = join(lines);
    write_file("runopts", text);
    return run_child([] {
      optest::start("evolution", true);
      options();
    });
  }
  TempDir dir;
  std::string text;
};

// Control case for the refusal tests: they change one thing in base_lines(), so their failures
// mean something only while the unchanged list is accepted.
TEST_F(BadOptions, TheBaseFileIsGood) {
  // The steps of read_in_child are spelled out here because keep_print_files() has to run in the
  // same child after options(). The print file bad01, named by the first entry, is expected only
  // after that call.
  text = join(base_lines());
  write_file("runopts", text);
  auto r = run_child([] {
    optest::start("evolution", true);
    options();
    keep_print_files();
  });
  EXPECT_EQ(r.status, 0) << r.out;
  // The base list stops after the boundary values, so the reader meets the end of the file before
  // the planetesimal section and reports all three defaults it assumes.
  EXPECT_NE(r.out.find("NOTE: No planetesimal information has been given"), std::string::npos);
  EXPECT_NE(r.out.find("NOTE: Explicit gasdrag is assumed to be FALSE"), std::string::npos);
  EXPECT_NE(r.out.find("NOTE: Poynting-Robertson is assumed to be OFF"), std::string::npos);
  EXPECT_NE(r.out.find("Opacity model"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("bad01"));
}

TEST_F(BadOptions, RefusedFilesStopWithAMessageAndTouchNothing) {
  // Each row spoils one thing. For example, bad00001 has 8 characters where 7 are allowed, and the
  // run name bad0007 has the form of the dump name bad0001 in the second entry: the same letters
  // and four digits.
  struct Row {
    const char* what;
    int line;          // line replaced (0: the file is cut after line `cut`)
    const char* text;  // the new line
    int cut;
    const char* message;
  } rows[] = {
      {"missing line", 0, "", L_DTMAX, "runopts"},
      {"unreadable number", L_PRESSURE, "   x  Pressure", 0, "runopts"},
      {"radiative equation of state", L_ENCAL, "r", 0, "ERROR - iradtrans.NE.idim"},
      {"over-long run name", L_RUN, "averyveryverylongrunname", 0, "longer than 20 characters"},
      {"path in run name", L_RUN, "../victim", 0, "contains '/'"},
      {"absolute run name", L_RUN, "/tmp/victim", 0, "contains '/'"},
      {"empty run name", L_RUN, "", 0, "empty name"},
      {"dot run name", L_RUN, "..", 0, "not a file name"},
      {"run name of the file itself", L_RUN, "runopts", 0, "run-parameter file"},
      {"run name of a control file", L_RUN, "message", 0, "run-control file"},
      {"run name in the dump series", L_RUN, "bad0007", 0, "dump-file name"},
      {"path in dump name", L_DUMP, "../d01", 0, "contains '/'"},
      {"over-long dump name", L_DUMP, "bad00001", 0, "longer than 7 characters"},
      {"dump name of a control file", L_DUMP, "secret", 0, "run-control file"},
      {"full dumps never", L_NFULL, "   0  Full Binary Dump Every N Binary Dumps", 0,
       "ERROR - nfullstep.LT.1"},
      {"point-mass dumps never", L_NPTD, "     0  N Ptmass Dumps Per Max Timestep", 0,
       "ERROR - nptdumps.LT.1"},
  };
  // Serves two purposes: it exists while the row that uses "message" as a run name is tried, and
  // its content is compared after each row to show that no refused start altered it.
  write_file("message", "stop\n");
  for (const Row& row : rows) {
    std::vector<std::string> lines = base_lines();
    // Constants count from 1 and the vector from 0, so L_PRESSURE = 10 replaces element 9. In the
    // cut row, L_DTMAX = 28 keeps entries 1 to 28 and drops the initial timestep and the boundary
    // values.
    if (row.line > 0) lines[row.line - 1] = row.text;
    if (row.cut > 0) lines.resize(row.cut);
    auto r = read_in_child(lines);
    EXPECT_TRUE(testutil::failed_with(r, row.message)) << row.what;
    EXPECT_EQ(read_file("runopts"), text) << row.what;
    EXPECT_EQ(read_file("message"), "stop\n") << row.what;
    EXPECT_FALSE(std::filesystem::exists("../victim")) << row.what;
    // No print file is started by a start that fails.
    EXPECT_FALSE(std::filesystem::exists("bad01")) << row.what;
  }
  // Target of the absolute run name row. It lies outside the test directory, so a file left there
  // by something else would also fail this check.
  EXPECT_FALSE(std::filesystem::exists("/tmp/victim"));
}

TEST_F(BadOptions, DumpNameOfTheTemporaryCopyIsRefused) {
  // A short run-parameter file name leaves room for its temporary copy in
  // the seven characters of the dump name.
  std::vector<std::string> lines = base_lines();
  // The temporary name is the file name plus ".tmp". For "ro" that makes 6 characters, which fits
  // the 7 of a dump name, whereas "runopts.tmp" has 11 and could not be given as one.
  lines[L_DUMP - 1] = "ro.tmp";
  const std::string text = join(lines);
  write_file("ro", text);
  // Stands in for an existing start dump. Writing a temporary copy under this name would destroy
  // it, hence the comparison of its content at the end.
  write_file("ro.tmp", "start dump");
  auto r = run_child([] {
    optest::start("evolution", true);
    // Must follow optest::start, which sets optfile back to "runopts".
    actio.optfile = "ro";
    options();
  });
  EXPECT_TRUE(testutil::failed_with(r, "temporary copy of the run-parameter file")) << r.out;
  EXPECT_EQ(read_file("ro"), text);
  EXPECT_EQ(read_file("ro.tmp"), "start dump");
}

TEST_F(BadOptions, DumpSeriesThatReachesTheRunParameterFileIsRefused) {
  // The start dump is ser0001: the run writes ser0002, ser0003, ...
  struct Row {
    // Refused are names with the same letters and a four-digit number the series has yet to reach,
    // here 0002 and 0005 after 0001. Accepted are 0000, which lies behind the start, names with a
    // letter among the digits, and ser00051, which has one digit too many.
    const char* optfile;
    bool refused;
  } rows[] = {{"ser0005", true}, {"ser0002", true}, {"ser0000", false}, {"ser00x5", false},
              {"serx005", false}, {"ser00051", false}};
  for (const Row& row : rows) {
    std::vector<std::string> lines = base_lines();
    lines[L_DUMP - 1] = "ser0001";
    const std::string text = join(lines);
    write_file(row.optfile, text);
    const std::string name = row.optfile;
    auto r = run_child([name] {
      optest::start("evolution", true);
      actio.optfile = name;
      options();
    });
    if (row.refused) {
      EXPECT_TRUE(testutil::failed_with(r, "series reaches the name of the run-parameter file"))
          << row.optfile << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << row.optfile << r.out;
    }
    // Holds for accepted rows too: reading the options does not rewrite the file.
    EXPECT_EQ(read_file(row.optfile), text) << row.optfile;
  }
}

TEST_F(BadOptions, CadencesAsTheReaderTakesThem) {
  // The rows show nstep raised to at least 1 (0 and -3 both give 1, 12 stays) and nptdumps moved
  // to a power of two: 1 gives 2, 3 gives 4, 5 gives 8, while 4097 comes down to 4096.
  struct Row {
    const char* nstep;
    const char* nptdumps;
    int want_nstep, want_nptdumps;
  } rows[] = {{"   0", "     1", 1, 2}, {"  -3", "     3", 1, 4}, {"   1", "  4097", 1, 4096},
              {"  12", "     5", 12, 8}};
  for (const Row& row : rows) {
    std::vector<std::string> lines = base_lines();
    lines[L_NSTEP - 1] = std::string(row.nstep) + "  Binary Dump Every N Max Time Steps";
    lines[L_NPTD - 1] = std::string("  ") + row.nptdumps + "  N Ptmass Dumps Per Max Timestep";
    write_file("runopts", join(lines));
    // Clears the blocks for each row, so a value left by the previous row cannot pass for one just
    // read. No child is needed, as these values are adjusted rather than refused.
    optest::start("evolution");
    options();
    EXPECT_EQ(tming.nstep, row.want_nstep) << row.nstep;
    EXPECT_EQ(ptdump.nptdumps, row.want_nptdumps) << row.nptdumps;
  }
}

TEST_F(BadOptions, PlanetesimalSectionEndingEarly) {
  struct Row {
    // Appended after the boundary values. Each further line of the section removes one note: with
    // no tail all three appear, with the type count and its one row two remain, with the gas drag
    // line one, and with the last line none.
    std::vector<std::string> tail;
    std::vector<const char*> notes;  // the notes expected, in order
    int status;
    const char* message;
  } rows[] = {
      {{}, {"No planetesimal", "Explicit gasdrag", "Poynting-Robertson"}, 0, ""},
      {{" "}, {}, 0, ""},
      {{"p", "    1 Number of planetesimal types", "      1.0E+05  3.0E+00 x"},
       {"Explicit gasdrag", "Poynting-Robertson"}, 0, ""},
      {{"p", "    1 Number", "      1.0E+05  3.0E+00 x", "   T Explicit"},
       {"Poynting-Robertson"}, 0, ""},
      {{"p", "    1 Number", "      1.0E+05  3.0E+00 x", "   T Explicit", "   F PR"}, {}, 0, ""},
      {{"p", "    0 Number of planetesimal types"}, {}, 1, "ERROR - n_planetesimal_types.LT.1"},
      {{"p", "   11 Number of planetesimal types"}, {}, 1,
       "ERROR - n_planetesimal_types.GT.nplanetesimal_maxtype"},
  };
  const char* all[] = {"No planetesimal", "Explicit gasdrag", "Poynting-Robertson"};
  for (const Row& row : rows) {
    std::vector<std::string> lines = base_lines();
    lines.insert(lines.end(), row.tail.begin(), row.tail.end());
    auto r = read_in_child(lines);
    // Only zero against non-zero is compared, so the 1 in the rows does not fix the exact exit
    // status.
    EXPECT_EQ(r.status != 0, row.status != 0) << r.out;
    if (row.status) {
      EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
      continue;
    }
    // Goes through all the notes, not just those of the row, so an unexpected note fails as well
    // as a missing one.
    for (const char* note : all) {
      bool want = false;
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      for (const char* n : row.notes) want = want || std::string(n) == note;
      EXPECT_EQ(r.out.find(note) != std::string::npos, want) << note << "\n" << r.out;
    }
  }
}

TEST_F(BadOptions, AccretionLinesWrittenUnderEitherRuleAreReadInStep) {
  // Point masses added to a run that placed none and creates none: an older
  // writer put the accretion radii in; a run with a negative creation switch
  // got the radii but not the creation thresholds.
  struct Row {
    const char* create;
    std::vector<std::string> extra;
    // A value whose line is absent from extra is expected to be 0, because optest::start clears
    // these fields before each read.
    double raccout, raccin, critrad, critdens;
  } rows[] = {
      {"   0  Point Mass Creation",
       {"   1.00000E-02  Outer Accretion Radius", "   5.00000E-03  Inner Accretion Radius"},
       0.01, 0.005, 0, 0},
      {"  -1  Point Mass Creation",
       {"   1.00000E-02  Outer Accretion Radius", "   5.00000E-03  Inner Accretion Radius"},
       0.01, 0.005, 0, 0},
      {"  -1  Point Mass Creation",
       {"   1.00000E-02  Outer Accretion Radius", "   5.00000E-03  Inner Accretion Radius",
        "   2.00000E-03  Critical Radius", "   1.00000E+06  Critical Density"},
       0.01, 0.005, 0.002, 1e6},
      {"   0  Point Mass Creation", {"   2.00000E-03  Critical Radius"}, 0, 0, 0.002, 0},
  };
  for (const Row& row : rows) {
    std::vector<std::string> lines = base_lines();
    lines[L_CREATE - 1] = row.create;
    // Inserts in front of entry 30, that is, between the initial timestep and the boundary values.
    lines.insert(lines.begin() + (L_BOUND - 1), row.extra.begin(), row.extra.end());
    write_file("runopts", join(lines));
    optest::start("evolution");
    options();
    EXPECT_EQ(ptmass.raccout, row.raccout) << row.create;
    EXPECT_EQ(ptmass.raccin, row.raccin);
    EXPECT_EQ(ptmass.critrad, row.critrad);
    EXPECT_EQ(ptmass.critdens, row.critdens);
    // Line 59 comes after them, in step.
    EXPECT_EQ(rbnd.rmax, 2.0) << row.create;
    // rmax and zmax are the second and the last of the eight boundary values. If the reader took
    // one accretion line too few or too many, it would not find them here.
    EXPECT_EQ(rbnd.zmax, 0.5) << row.create;
  }
}

TEST_F(BadOptions, BlankDecompositionLetterReadsBack) {
  optest::start("evolution");
  std::vector<std::string> lines = base_lines();
  // The first column, where the letter stands, is blank while the four numbers follow as usual.
  // The letter must read as a blank and must not shift the numbers: the first is still 1.0 and the
  // fourth 4.0.
  lines[5] = "   1.000000000E+00  2.000000000E+00  3.000000000E+00  4.000000000E+00  Type of MPI "
             "decomposition (s)phere, (d)isc, (c)artesian with origin";
  write_file("runopts", join(lines));
  options();
  EXPECT_EQ(mpichar.mpitype.full(), " ");
  EXPECT_EQ(mpireal.xcentre, 1.0);
  EXPECT_EQ(mpireal.rhocentre, 4.0);
}

TEST_F(BadOptions, ValuesMayRunOnToTheNextLine) {
  optest::start("evolution");
  std::vector<std::string> lines = base_lines();
  lines[L_TOL - 1] = "   1.0E-01  2.0E-02";
  // L_TOL counts from 1, so begin() + L_TOL is the place just after the tolerance entry, which now
  // holds two of its three values.
  lines.insert(lines.begin() + L_TOL, "   3.0E-03 Tolerance");
  write_file("runopts", join(lines));
  options();
  EXPECT_EQ(integ.tolgas, 0.1);
  EXPECT_EQ(integ.tolptm, 0.02);
  EXPECT_EQ(integ.tolh, 0.003);
  // Comes from the entry after the tolerances, and so shows that the reader went on from the right
  // line after the continued one.
  EXPECT_EQ(recor.ifilepos, 9999);
}

// The checks of the heating options against the equation of state.
struct CheckRow {
  char encal;
  int ipdvwork, ishockheat;
  double damp;
  int code;  // 0: passes
};
// A damping of NAN counts as set and is refused like 0.001. For 'i' the switches may be 0 or 2 but
// not 1, for 'a' both must be on, and 't' passes with only one of them on.
const CheckRow check_rows[] = {
    {'a', 1, 1, 0.001, 2}, {'t', 1, 0, 0.001, 2}, {'i', 0, 0, 0.001, 0}, {'a', 1, 1, NAN, 2},
    {'i', 0, 0, 0.0, 0},   {'i', 0, 1, 0.0, 3},   {'i', 1, 0, 0.0, 3},   {'i', 2, 2, 0.0, 0},
    {'a', 1, 0, 0.0, 4},   {'a', 1, 1, 0.0, 0},   {'c', 0, 1, 0.0, 4},   {'r', 1, 0, 0.0, 4},
    {'a', 2, 2, 0.0, 0},   {'x', 0, 0, 0.0, 0},   {'x', 1, 0, 0.0, 5},   {'p', 0, 1, 0.0, 5},
    {'v', 1, 1, 0.0, 5}, {'t', 0, 1, 0.0, 0}, {'m', 1, 1, 0.0, 0},
};
// Indexed by CheckRow::code. The texts begin at index 2 because the codes that refuse run from 2
// to 5.
const char* check_messages[] = {
    "", "", " general damping incompatible with total energy conservation",
    " isothermal eos cannot have shock or work contributions",
    " adiabatic eos must have shock and work contributions",
    " polytropic eos cannot have shock or work contributions"};

void set_check(const CheckRow& row) {
  // Has to come first, since it clears the blocks that the next lines fill.
  optest::start("initial");
  cgas.encal = std::string(1, row.encal);
  typef.ipdvwork = row.ipdvwork;
  typef.ishockheat = row.ishockheat;
  dissi.damp = row.damp;
}

TEST_F(BadOptions, ChekoptTable) {
  for (const CheckRow& row : check_rows) {
    auto r = run_child([&] {
      set_check(row);
      chekopt();
    });
    if (row.code == 0) {
      EXPECT_EQ(r.status, 0) << row.encal << row.ipdvwork << row.ishockheat << "\n" << r.out;
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_TRUE(testutil::failed_with(r, " ERROR DETECTED IN ROUTINE : chekopt")) << row.encal << row.ipdvwork << row.ishockheat;
    EXPECT_NE(r.out.find(" incompatible options defined in input !"), std::string::npos);
    EXPECT_NE(r.out.find(check_messages[row.code]), std::string::npos)
        << row.encal << row.ipdvwork << row.ishockheat << "\n" << r.out;
    // Exactly one reason may be given, so the messages of the other codes must be absent.
    for (int k = 2; k <= 5; ++k)
      if (k != row.code) {
        EXPECT_EQ(r.out.find(check_messages[k]), std::string::npos);
      }
  }
}

TEST_F(BadOptions, InconsistentOptionsLeaveTheOldFileWhole) {
  write_file("runopts", "the old file\n");
  auto r = run_child([] {
    optest::start("evolution");
    // The names and dump cadences get usable values because start leaves the names blank and the
    // cadences 0, and a cadence of 0 is refused by itself. That leaves the heating conflict, 'i'
    // with ipdvwork = 1, as the reason for the refusal.
    actio.nextrunname = "next01";
    files.dumpfile1 = "dmp0001";
    tming.nfullstep = 1;
    ptdump.nptdumps = 1;
    cgas.encal = "i";
    typef.ipdvwork = 1;
    wrinsph();
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" isothermal eos cannot have shock or work contributions"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file("runopts"), "the old file\n");
  EXPECT_FALSE(std::filesystem::exists("runopts.tmp"));
}

// The writer refuses every value that the reader would refuse, with the
// reader's message, before the old file is touched: a file the program
// writes is always one it reads.
TEST_F(BadOptions, TheWriterRefusesWhatTheReaderRefuses) {
  struct Row {
    const char* what;
    // Runs in the child between options() and wrinsph(), so each row begins with the good values
    // just read and spoils them in one respect. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    void (*spoil)();
    const char* message;  // nullptr: the file is written
  } rows[] = {
      {"good values", [] {}, nullptr},
      {"full dumps never", [] { tming.nfullstep = -1; }, "ERROR - nfullstep.LT.1"},
      {"full dumps at 0", [] { tming.nfullstep = 0; }, "ERROR - nfullstep.LT.1"},
      {"point-mass dumps never", [] { ptdump.nptdumps = 0; }, "ERROR - nptdumps.LT.1"},
      {"point-mass dumps too many", [] { ptdump.nptdumps = 1 << 30; }, "ERROR - nptdumps.GT.imax"},
      {"radiative equation of state", [] { cgas.encal = "r"; }, "ERROR - iradtrans.NE.idim"},
      {"path in the next run name", [] { actio.nextrunname = "../victim"; }, "contains '/'"},
      {"next run name of a control file", [] { actio.nextrunname = "message"; }, "run-control file"},
      {"next run name in the dump series", [] { actio.nextrunname = "bad0007"; }, "dump-file name"},
      {"dump name of the file itself", [] { files.dumpfile1 = "runopts"; }, "run-parameter file"},
      {"no planetesimal types",
       [] {
         // The base file has no planetesimal section, so the row sets the letter as well as the
         // count it wants refused.
         planetesimal_c.cplanetesimal = "p";
         planetesimal_i.n_planetesimal_types = 0;
       },
       "ERROR - n_planetesimal_types.LT.1"},
      {"too many planetesimal types",
       [] {
         planetesimal_c.cplanetesimal = "p";
         planetesimal_i.n_planetesimal_types = nplanetesimal_maxtype + 1;
       },
       "ERROR - n_planetesimal_types.GT.nplanetesimal_maxtype"},
      {"heating against the equation of state", [] { typef.ipdvwork = 0; },
       " adiabatic eos must have shock and work contributions"},
  };
  const std::string old = join(base_lines());
  for (const Row& row : rows) {
    // Written anew for each row, because the row with good values replaces the file and every
    // child begins by reading it.
    write_file("runopts", old);
    auto r = run_child([&] {
      optest::start("evolution");
      options();
      row.spoil();
      wrinsph();
    });
    EXPECT_FALSE(std::filesystem::exists("runopts.tmp")) << row.what;
    if (!row.message) {
      EXPECT_EQ(r.status, 0) << r.out;
      // The writer puts the next run name in the first line: bad01 was read, so bad02 is written.
      // The blank as sixth character shows that the name ends there.
      EXPECT_EQ(read_file("runopts").substr(0, 6), "bad02 ");
      continue;
    }
    EXPECT_TRUE(testutil::failed_with(r, row.message)) << row.what << "\n" << r.out;
    EXPECT_EQ(read_file("runopts"), old) << row.what;
  }
  EXPECT_FALSE(std::filesystem::exists("../victim"));
}

TEST_F(BadOptions, OnlyTheRootWrites) {
  optest::start("evolution");
  // Makes this process a non-root one. The refusal would end the process on the root, yet
  // wrinsph() is called here without a child, so returning at all shows that the checks did not
  // stop it.
  mpi.iproc = 1;
  cgas.encal = "i";
  typef.ipdvwork = 1;  // would be refused on the root
  wrinsph();
  EXPECT_FALSE(std::filesystem::exists("runopts"));
}

}  // namespace
