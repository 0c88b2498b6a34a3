// Readers of the physics tables on generated files in the exact layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/dusttbl.h"
#include "commons/eostbl.h"
#include "commons/gaptbl.h"
#include "commons/mirelo.h"
#include "commons/optbl.h"
#include "commons/planetl.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "io/fio.h"
#include "prepare/prepfix.h"
#include "prepare/tablegen.h"
#include "base/tables.h"

using prepfix::TableHome;
using tablegen::values_line;

namespace {

// A smooth positive function that changes along both axes, so an entry stored in the wrong row or
// column does not match. At lt = 3 and lr = 0 it gives 10^0.5 = 3.16.
double kappa_lowt(double lt, double lr) { return std::pow(10.0, 0.5 * lt + 0.1 * lr - 1.0); }

void write_lowt(const TableHome& h, const std::vector<std::vector<double>>& rec) {
  std::vector<std::string> lines;
  for (const auto& r : rec) lines.push_back(values_line(r));
  tablegen::write_lines(h.path("tables/opacitytbl_Pollacketal1985"), lines);
}

// Rows 62..95 of the second low-temperature table: the first table's values
// doubled in even columns and halved in odd ones (the axis column unchanged).
std::vector<std::vector<double>> second_lowt(const std::vector<std::vector<double>>& first) {
  std::vector<std::vector<double>> rec;
  for (int r = 1; r <= 34; ++r) {
    // Maps record r to table row 61 + r with a 0-based index: r = 1 takes first[61], which is row
    // 62, and r = 34 takes first[94], which is row 95.
    std::vector<double> v = first[61 + r - 1];
    // Starting at column 2 leaves the axis alone. Doubling and halving by turns makes each of the
    // two tables hold the larger value in some columns, so a merge that simply copies one of them
    // fails.
    for (int c = 2; c <= 16; ++c) v[c - 1] *= (c % 2 == 0) ? 2.0 : 0.5;
    rec.push_back(v);
  }
  return rec;
}

void write_dust(const TableHome& h) {
  std::vector<std::string> lines;
  // The axis runs from -14 to 0 in 1000 steps of 0.014. Column 3 grows with the row number, which
  // exposes a shifted row.
  for (int i = 1; i <= 1001; ++i) lines.push_back(values_line({-14.0 + 0.014 * (i - 1), 3.2, 1e-2 * i, 3.0, 0.0}));
  tablegen::write_lines(h.path("tables/dusttbl2"), lines);
}

// log T of row i of the metallicity grid (rows 2..86).
double ferg_logt(int i) { return i <= 66 ? 3.00 + 0.01 * (i - 16) : 3.50 + 0.05 * (i - 66); }
// Column 2 is -8.0 and column 20 is 1.0; column 1 belongs to the temperatures.
double ferg_logr(int c) { return -8.0 + 0.5 * (c - 2); }  // columns 2..20
// The term in k gives every slice its own values, so two files read in the wrong order would be
// noticed.
double ferg_value(int k, double lt, double lr) { return 0.01 * k + 0.1 * lt - 0.2 * lr; }

// The order is that of rising metallicity and fixes the slice number: entry k - 1 is slice k, so
// g7.02.tron is slice 10, the one expected for log10(0.02).
const char* const kFerg[16] = {"g7.0.tron",  "g7.00001.tron", "g7.00003.tron", "g7.0001.tron",
                               "g7.0003.tron", "g7.001.tron", "g7.002.tron",   "g7.004.tron",
                               "g7.01.tron", "g7.02.tron",    "g7.03.tron",    "g7.04.tron",
                               "g7.05.tron", "g7.06.tron",    "g7.08.tron",    "g7.1.tron"};

void write_ferguson(const TableHome& h) {
  tablegen::make_dirs(h.path("tables/Fergusonetal2005"));
  for (int k = 1; k <= 16; ++k) {
    std::vector<std::string> lines = {"grid of opacities", "X=0.7", "  logT  logR"};
    // label, then 19 fields of 7 columns; the first without a decimal point
    // (three implied decimals)
    std::string header = "logT  ";
    char buf[16];
    for (int c = 2; c <= 20; ++c) {
      if (c == 2)
        std::snprintf(buf, sizeof buf, "%7d", static_cast<int>(std::lround(ferg_logr(c) * 1000)));
      else
        std::snprintf(buf, sizeof buf, "%7.3f", ferg_logr(c));
      header += buf;
    }
    lines.push_back(header);
    for (int r = 1; r <= 85; ++r) {  // temperatures listed downward
      // The first record is row 86 with log T = 4.5 and the last is row 2 with log T = 2.86, so
      // the reader has to fill the table from the bottom up.
      const int row = 87 - r;
      std::vector<double> v = {ferg_logt(row)};
      for (int c = 2; c <= 20; ++c) v.push_back(ferg_value(k, ferg_logt(row), ferg_logr(c)));
      lines.push_back(values_line(v));
    }
    tablegen::write_lines(h.path(std::string("tables/Fergusonetal2005/") + kFerg[k - 1]), lines);
  }
}

// By default a complete table is written. Fewer records give a truncated file, and decreasing_axis
// makes the first row run 8, 7, ... 1 in columns 2 to 9.
void write_gap(const TableHome& h, int nrec = 7, bool decreasing_axis = false) {
  std::vector<std::string> lines;
  for (int i = 1; i <= nrec; ++i) {
    std::vector<double> v;
    for (int c = 1; c <= 9; ++c) {
      // The corner at row 1, column 1 belongs to neither axis and stays zero. Body entries carry
      // their own position: row 7, column 9 is 709.
      double x = 0.0;
      if (i == 1 && c > 1) x = decreasing_axis ? 10.0 - c : 0.1 * c;
      else if (c == 1 && i > 1) x = 1.0 * i;
      else if (i > 1) x = 100.0 * i + c;
      v.push_back(x);
    }
    lines.push_back(values_line(v));
  }
  tablegen::write_lines(h.path("tables/gaptbl"), lines);
}

// Every switch that needs_gas_tables is tested on goes back to a value that asks for no table. The
// structs are global, so without this a setting from an earlier case or test would leak into the
// next.
void set_plain_run() {
  cgas.encal = "a";
  typef.ibound = 0;
  typef.iresist = 0;
  typef.idragscheme = 0;
  planetl.ltprof = 0;
}

}  // namespace

TEST(Tables, LowTemperatureTablesMergeAndDust) {
  TableHome h;
  tablegen::make_dirs(h.path("tables"));
  const auto first = tablegen::lowt_table(kappa_lowt);
  write_lowt(h, first);
  // The second table opens with a line of text which the reader has to skip; the first one starts
  // directly with numbers.
  std::vector<std::string> lines = {"second table, one line of text"};
  for (const auto& r : second_lowt(first)) lines.push_back(values_line(r));
  tablegen::write_lines(h.path("tables/opacitytbl_Alexander1975_Model_KingIVa"), lines);
  write_dust(h);

  for (int model : {0, 1}) {
    // Zeroed in each pass, since otherwise the entries merged for model 0 would still be there to
    // satisfy the checks for model 1.
    optbl.optbl.zero();
    rbnd.iopmodel = model;
    read_opacity_tables();
    for (int i = 1; i <= 95; ++i)
      for (int c = 1; c <= 16; ++c) {
        // Exact comparison works because the scaling is by powers of two and the text carries
        // enough digits to read back the same double. In odd columns the second table holds half
        // the value, so the first one's entry remains.
        double expect = first[i - 1][c - 1];
        if (i >= 62 && c >= 2 && c % 2 == 0) expect *= 2.0;  // the larger entry wins
        EXPECT_EQ(optbl.optbl(i, c), expect) << "row " << i << " column " << c;
      }
  }
  for (int i : {1, 2, 500, 1001}) {
    EXPECT_DOUBLE_EQ(dusttbl.dusttbl(i, 1), -14.0 + 0.014 * (i - 1));
    EXPECT_DOUBLE_EQ(dusttbl.dusttbl(i, 3), 1e-2 * i);
    EXPECT_EQ(dusttbl.dusttbl(i, 4), 3.0);
  }
  // The unit shared by the table readers must be free again, or the next table could not be opened
  // on it.
  EXPECT_FALSE(fio::is_open(8));
}

TEST(Tables, MetallicityGridReadUpward) {
  TableHome h;
  tablegen::make_dirs(h.path("tables"));
  const auto first = tablegen::lowt_table(kappa_lowt);
  write_lowt(h, first);
  write_ferguson(h);
  write_dust(h);
  struct Case {
    double metallicity, logzmet;
    int izmet;
  };
  // Zero metallicity has no logarithm and maps to the floor -10. The value 1.0 means 0.02, and 5.0
  // means 0.1, the last slice. 50.0 is held at that same limit. At the top izmet is 15, not 16, so
  // that slice izmet + 1 still exists.
  for (const Case& c : {Case{0.0, -10.0, 1}, Case{1.0, std::log10(0.02), 10}, Case{5.0, -1.0, 15}, Case{50.0, -1.0, 15}}) {
    // The tens digit selects the metallicity grid, while the units digit 0 still chooses the first
    // low-temperature model.
    rbnd.iopmodel = 10;
    rbnd.metallicity = c.metallicity;
    read_opacity_tables();
    EXPECT_NEAR(opvals.logzmet, c.logzmet, 1e-12) << c.metallicity;
    EXPECT_EQ(opvals.izmet, c.izmet) << c.metallicity;
  }
  EXPECT_EQ(optbl.zgrid(1), -10.0);
  EXPECT_NEAR(optbl.zgrid(16), -1.0, 1e-15);
  for (int k : {1, 9, 16}) {
    EXPECT_NEAR(optbl.fergtbl(2, 1, k), ferg_logt(2), 1e-12);    // from the last record
    EXPECT_NEAR(optbl.fergtbl(86, 1, k), ferg_logt(86), 1e-12);  // from the first record
    EXPECT_NEAR(optbl.fergtbl(1, 2, k), -8.0, 1e-12);            // implied decimals
    EXPECT_NEAR(optbl.fergtbl(1, 20, k), 1.0, 1e-12);
    // The rows are the two ends, row 16 at log T = 3.00, and row 66 at 3.50, where the spacing
    // changes from 0.01 to 0.05.
    for (int i : {2, 16, 66, 86})
      for (int col : {2, 11, 20})
        EXPECT_NEAR(optbl.fergtbl(i, col, k), ferg_value(k, ferg_logt(i), ferg_logr(col)), 1e-12);
  }
  EXPECT_NEAR(opvals.logrmax, 1.0, 1e-12);
  EXPECT_NEAR(opvals.logrmin, -8.0, 1e-12);
  EXPECT_NEAR(opvals.dlogr, 0.5, 1e-12);
  EXPECT_NEAR(opvals.logtmax, 4.5, 1e-12);
  EXPECT_NEAR(opvals.logtmin, ferg_logt(2), 1e-12);
  // This is the fine spacing of the lower rows; above row 66 the rows are 0.05 apart.
  EXPECT_NEAR(opvals.dlogt, 0.01, 1e-12);
  // the grid mode keeps the first low-temperature table unmerged
  for (int i : {62, 80, 95}) EXPECT_EQ(optbl.optbl(i, 4), first[i - 1][3]);
}

TEST(Tables, MetallicitySlicesMustShareTheirAxes) {
  // One slice with a log R header, or a temperature, of its own is refused
  // with the path of that slice.
  struct Case {
    const char* name;
    int line;  // 0-based line of the file that is changed
    const char* message;
  };
  for (const Case& c : {Case{"log R", 3, "the log R header differs"}, Case{"log T", 10, "the log temperature column differs"}}) {
    TableHome h;
    tablegen::make_dirs(h.path("tables"));
    write_lowt(h, tablegen::lowt_table(kappa_lowt));
    write_ferguson(h);
    write_dust(h);
    const std::string file = h.path("tables/Fergusonetal2005/g7.00003.tron");
    std::vector<std::string> lines = testutil::read_lines(file);
    if (c.line == 3) {
      // Only the last seven-column field is exchanged, so the header keeps its width and the other
      // fields still agree.
      lines[3].replace(lines[3].size() - 7, 7, "  1.100");  // last log R 1.1 instead of 1.0
    } else {
      // A shift of 0.001 is enough to be refused: row 80 has log T = 4.200 and is written as
      // 4.201.
      std::vector<double> v = {ferg_logt(87 - (c.line - 3)) + 0.001};
      for (int col = 2; col <= 20; ++col) v.push_back(1.0);
      lines[c.line] = values_line(v);
    }
    tablegen::write_lines(file, lines);
    rbnd.iopmodel = 10;
    rbnd.metallicity = 1.0;
    auto r = testutil::run_child([] { read_opacity_tables(); });
    EXPECT_TRUE(testutil::failed_with(r, "ERROR - table " + file)) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
  }
}

TEST(Tables, OpacityModelDigitsAreCheckedInOrder) {
  struct Case {
    int model;
    bool with_lowt;
    const char* message;
  };
  // The units digit is the low-T model and the tens digit the low-H model. The first two cases
  // have no table at all and must still report the model, so that check comes before any file is
  // read. The last two need the low-T table because it is read before the tens digit is examined.
  for (const Case& c : {Case{2, false, "ERROR - unknown low-T opacity model"},
                        Case{-1, false, "ERROR - unknown low-T opacity model"},
                        Case{20, true, "ERROR - unknown low-H opacity model"},
                        Case{-10, true, "ERROR - unknown low-H opacity model"}}) {
    TableHome h;
    tablegen::make_dirs(h.path("tables"));
    if (c.with_lowt) write_lowt(h, tablegen::lowt_table(kappa_lowt));
    rbnd.iopmodel = c.model;
    auto r = testutil::run_child([] { read_opacity_tables(); });
    EXPECT_TRUE(testutil::failed_with(r, c.message)) << c.model;
  }
}

TEST(Tables, GapAndPlanetesimalTables) {
  TableHome h;
  tablegen::make_dirs(h.path("tables"));
  write_gap(h);
  read_gap_table();
  EXPECT_DOUBLE_EQ(gaptbl.gaptbl(1, 2), 0.2);
  EXPECT_EQ(gaptbl.gaptbl(3, 1), 3.0);
  EXPECT_EQ(gaptbl.gaptbl(7, 9), 709.0);

  // every record of 1000 values spread over ten lines
  std::vector<std::string> lines = {"1.5 2.5", "1.0, 10.0"};
  for (int r = 1; r <= 100; ++r)
    for (int part = 0; part < 10; ++part) {
      std::vector<double> v;
      // Each value encodes its record and column without overlap: record 1 ends at 2000 and record
      // 2 begins at 2001.
      for (int c = part * 100 + 1; c <= part * 100 + 100; ++c) v.push_back(r * 1000.0 + c);
      lines.push_back(values_line(v));
    }
  tablegen::write_lines(h.path("tables/planetesimals"), lines);
  read_planetesimal_table();
  EXPECT_EQ(mirelo.pheatrange(1), 1.5);
  EXPECT_EQ(mirelo.pheatrange(2), 2.5);
  EXPECT_DOUBLE_EQ(mirelo.pheatmass(1), 5.9742e27 / units.umass);
  EXPECT_DOUBLE_EQ(mirelo.pheatmass(2), 10.0 * 5.9742e27 / units.umass);
  // Column 101 is the first value on the second line of a record, which checks that reading
  // carries on across line ends.
  for (int r : {1, 50, 100})
    for (int c : {1, 101, 1000})
      EXPECT_DOUBLE_EQ(mirelo.pheattbl(r, c), (r * 1000.0 + c) * units.utime / units.uenerg);
}

TEST(Tables, DamagedOrMissingTablesNameTheirPath) {
  struct Case {
    const char* name;
    int nrec;
    bool decreasing;
    bool present;
    const char* message;
  };
  // Six records instead of seven make the truncated case. The axis case is complete, so only the
  // order of its first row can be the cause of the refusal.
  for (const Case& c : {Case{"missing", 7, false, false, "cannot be opened"},
                        Case{"truncated", 6, false, true, "truncated"},
                        Case{"axis", 7, true, true, "does not increase"}}) {
    TableHome h;
    tablegen::make_dirs(h.path("tables"));
    if (c.present) write_gap(h, c.nrec, c.decreasing);
    auto r = testutil::run_child([] { read_gap_table(); });
    EXPECT_TRUE(testutil::failed_with(r, "ERROR - table " + h.path("tables/gaptbl"))) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    // an input table is never created by the attempt to read it
    EXPECT_EQ(std::filesystem::exists(h.path("tables/gaptbl")), c.present) << c.name;
  }
}

TEST(Tables, BadValueInATextTable) {
  TableHome h;
  tablegen::make_dirs(h.path("tables"));
  write_gap(h);
  std::vector<std::string> lines = testutil::read_lines(h.path("tables/gaptbl"));
  // The line still has nine fields, so it is the unreadable fourth one that must stop the reader
  // and not a wrong count.
  lines[3] = "1 2 3 x5 6 7 8 9 10";
  tablegen::write_lines(h.path("tables/gaptbl"), lines);
  auto r = testutil::run_child([] { read_gap_table(); });
  EXPECT_TRUE(testutil::failed_with(r, h.path("tables/gaptbl")));
}

TEST(Tables, DamagedGasTable) {
  TableHome h;
  tablegen::make_dirs(h.path("tables"));
  struct Case {
    const char* name;
    int nrec, nval;
    const char* message;
  };
  // The first case has full records but too few of them. In the second every record is one value
  // short, and this must be reported for record 1 before the missing records are noticed.
  for (const Case& c : {Case{"truncated", 5, 6601, "truncated"}, Case{"short record", 3, 6600, "record 1"}}) {
    std::vector<std::vector<double>> rec(static_cast<std::size_t>(c.nrec), std::vector<double>(c.nval, 3.0));
    tablegen::write_records(h.path("tables/gasttbl_lowdens"), rec);
    auto r = testutil::run_child([] { read_gas_tables(); });
    EXPECT_TRUE(testutil::failed_with(r, h.path("tables/gasttbl_lowdens"))) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
  }
}

TEST(Tables, PlainRunOpensNoTable) {
  TableHome h;  // an empty SPH_HOME
  for (const char* letter : {"i", "t", "a", "c", "p", "v", "x"}) {
    set_plain_run();
    cgas.encal = letter;
    EXPECT_FALSE(needs_gas_tables()) << letter;
    read_physics_tables();
    EXPECT_FALSE(fio::is_open(8));
  }
  // An empty directory afterwards also shows that no reader created a file while looking for one.
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
}

TEST(Tables, RunsThatNeedTheGasTables) {
  struct Case {
    const char* encal;
    int ibound, iresist, idrag, ltprof;
    bool needs;
  };
  // Boundaries 102 and 103 need the tables but 101 does not. For iresist the size counts and not
  // the sign, so 2 and -3 need them and 1 does not. Drag and ltprof ask for them only when both
  // are set.
  for (const Case& c : {Case{"m", 0, 0, 0, 0, true}, Case{"r", 0, 0, 0, 0, true}, Case{"i", 102, 0, 0, 0, true},
                        Case{"i", 103, 0, 0, 0, true}, Case{"i", 101, 0, 0, 0, false}, Case{"a", 0, 2, 0, 0, true},
                        Case{"a", 0, -3, 0, 0, true}, Case{"a", 0, 1, 0, 0, false}, Case{"i", 0, 0, 1, 1, true},
                        Case{"i", 0, 0, 2, 0, false}, Case{"i", 0, 0, 0, 1, false}}) {
    set_plain_run();
    cgas.encal = c.encal;
    typef.ibound = c.ibound;
    typef.iresist = c.iresist;
    typef.idragscheme = c.idrag;
    planetl.ltprof = c.ltprof;
    EXPECT_EQ(needs_gas_tables(), c.needs) << c.encal << " " << c.ibound << " " << c.iresist << " " << c.idrag;
  }
  // the real-gas letter "m" reads the gas tables: without them the run stops
  // naming the first one
  TableHome h;
  // Needed again because the loop leaves the switches of its last case behind; now the letter
  // alone can be what asks for the tables.
  set_plain_run();
  cgas.encal = "m";
  auto r = testutil::run_child([] { read_physics_tables(); });
  EXPECT_TRUE(testutil::failed_with(r, h.path("tables/gasttbl_lowdens")));
}

TEST(Tables, HomeIsAPlainPrefixAtFullLength) {
  testutil::TempDir d;
  // The prefix ends in "x_" without a slash, so the result must contain "x_tables/gaptbl": nothing
  // is inserted between the two parts and nothing is cut off. The directory does not have to
  // exist, as only the string is built.
  const std::string longdir = d.path() + "/" + std::string(120, 'd') + "/x_";
  setenv("SPH_HOME", longdir.c_str(), 1);
  EXPECT_EQ(table_path("tables/gaptbl"), longdir + "tables/gaptbl");
  // With the variable unset the prefix is empty and the path is relative to the working directory.
  unsetenv("SPH_HOME");
  EXPECT_EQ(table_path("tables/gaptbl"), "tables/gaptbl");
}
