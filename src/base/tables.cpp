// Reading and checking of the physics tables.
#include "base/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
#include "base/error.h"
#include "io/fio.h"

namespace {

constexpr int kTableUnit = 8;  // every table is read on unit 8, one at a time

// Closing the unit first leaves it free whatever fail does next. Being noreturn, it lets the
// callers carry on after a failed test with no return of their own, so the code below each test
// can rely on that test having passed.
[[noreturn]] void table_fail(const std::string& path, const std::string& what) {
  fio::close(kTableUnit);
  fail("ERROR - table " + path + ": " + what);
}

// Opens a table for reading only; a missing or unreadable file stops the run.
void open_table(const std::string& path, fio::Form form) {
  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.form = form;
  // Status Old together with the Read action makes a missing file an error instead of creating an
  // empty one.
  mode.action = fio::Action::Read;
  std::string msg;
  if (fio::open(kTableUnit, path, mode, &msg) != 0)
    table_fail(path, "cannot be opened for reading (" + msg + ")");
}

// One free-format record of n values into v (a record may run over several
// lines); the end of the file or a bad value stops the run.
void read_values(const std::string& path, int record, int nrecords, double* v, int n) {
  // Each Ref stands for one element of v, so read_free stores straight into the caller's array,
  // which must hold at least n doubles.
  std::vector<fio::Ref> refs;
  refs.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) refs.emplace_back(v[k]);
  fio::ReadStatus st = fio::read_free(kTableUnit, refs);
  // The end of the file is tested before the general failure so that a short table is reported as
  // truncated and not as a bad value.
  if (st.eof())
    table_fail(path, "ends at record " + std::to_string(record) + " of " + std::to_string(nrecords) +
                         " (truncated table)");
  if (!st.ok()) table_fail(path, "record " + std::to_string(record) + " cannot be read: " + st.msg);
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[k]))
      table_fail(path, "record " + std::to_string(record) + " value " + std::to_string(k + 1) + " is not finite");
}

// A formatted table of nrows records of ncols values each, record i into
// tab(i, 1..ncols).
template <class Tab>
void read_rows(const std::string& path, Tab& tab, int nrows, int ncols) {
  open_table(path, fio::Form::Formatted);
  // One row buffer serves all records: the values of a record are adjacent in v, and the copy
  // below places them through tab(i, c) whatever the storage order of the table.
  std::vector<double> v(static_cast<std::size_t>(ncols));
  for (int i = 1; i <= nrows; ++i) {
    read_values(path, i, nrows, v.data(), ncols);
    for (int c = 1; c <= ncols; ++c) tab(i, c) = v[static_cast<std::size_t>(c - 1)];
  }
  fio::close(kTableUnit);
}

void skip_line(const std::string& path, int line) {
  std::string s;
  fio::ReadStatus st = fio::read_line(kTableUnit, s);
  if (!st.ok()) table_fail(path, "ends at line " + std::to_string(line) + " (truncated table)");
}

// Checks that the values a(1..n) (with stride) increase strictly.
template <class Get>
void check_increasing(const std::string& path, const std::string& axis, int first, int last, Get get) {
  // The negated comparison refuses equal neighbours as well as falling ones. The entry reported is
  // the index in the table, so with first = 2 the first pair compared is 3 against 2. With last <=
  // first nothing is compared.
  for (int k = first + 1; k <= last; ++k)
    if (!(get(k) > get(k - 1)))
      table_fail(path, axis + " does not increase at entry " + std::to_string(k));
}

// One unformatted record of at least n doubles into dst.
void read_binary_record(const std::string& path, int record, int nrecords, double* dst, int n) {
  fio::BinStatus st = fio::read_record_into(kTableUnit, dst, static_cast<std::size_t>(n) * sizeof(double), false);
  if (st.code == fio::BinCode::Eof)
    table_fail(path, "ends at record " + std::to_string(record) + " of " + std::to_string(nrecords) +
                         " (truncated table)");
  if (!st.ok())
    table_fail(path, "record " + std::to_string(record) + " of " + std::to_string(n) +
                         " values cannot be read: " + st.msg);
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(dst[k]))
      table_fail(path, "record " + std::to_string(record) + " value " + std::to_string(k + 1) + " is not finite");
}

// The sixteen files of the metallicity-dependent opacity grid and their
// metal mass fractions.
const char* const kFergName[16] = {"g7.0.tron",  "g7.00001.tron", "g7.00003.tron", "g7.0001.tron",
                                   "g7.0003.tron", "g7.001.tron", "g7.002.tron",   "g7.004.tron",
                                   "g7.01.tron", "g7.02.tron",    "g7.03.tron",    "g7.04.tron",
                                   "g7.05.tron", "g7.06.tron",    "g7.08.tron",    "g7.1.tron"};
// Entry k belongs to file k of kFergName, so the two lists must change together. The values must
// also stay in increasing order, because the search for the metallicity slice keeps the last one
// that is not above the run's value.
const double kFergZ[16] = {0.0,   1e-5, 3e-5, 1e-4, 3e-4, 0.001, 0.002, 0.004,
                           0.01, 0.02, 0.03, 0.04, 0.05, 0.06,  0.08,  0.1};

// Row 1 holds the log densities and column 1 the log temperatures. The corner (1, 1) belongs to
// neither axis, which is why both checks start at entry 2.
void read_low_t_table() {
  const std::string path = table_path("tables/opacitytbl_Pollacketal1985");
  read_rows(path, optbl.optbl, 95, 16);
  check_increasing(path, "the log density row", 2, 16, [](int c) { return optbl.optbl(1, c); });
  check_increasing(path, "the log temperature column", 2, 95, [](int i) { return optbl.optbl(i, 1); });
}

// Must run after read_low_t_table, since it takes the larger of the value already in the table and
// the one read here.
void merge_second_low_t_table() {
  const std::string path = table_path("tables/opacitytbl_Alexander1975_Model_KingIVa");
  open_table(path, fio::Form::Formatted);
  skip_line(path, 1);
  double v[16];
  for (int r = 1; r <= 34; ++r) {
    read_values(path, r, 34, v, 16);
    // Records 1 to 34 fall on rows 62 to 95, the last rows of the table. Column 1 goes through the
    // same maximum, so the temperature axis may change and is checked again after the merge.
    for (int c = 1; c <= 16; ++c) optbl.optbl(61 + r, c) = std::max(optbl.optbl(61 + r, c), v[c - 1]);
  }
  fio::close(kTableUnit);
  check_increasing(path, "the merged log temperature column", 2, 95, [](int i) { return optbl.optbl(i, 1); });
}

void read_metallicity_grid() {
  const std::string dir = table_path("tables/Fergusonetal2005/");
  for (int k = 1; k <= 16; ++k) optbl.zgrid(k) = kFergZ[k - 1];
  // The metallicity is a multiple of 0.02: a value of 1 gives log10(0.02), about -1.699. The floor
  // of 1e-10 keeps the logarithm finite at zero metallicity, and the cap of -1 is the last grid
  // value, log10(0.1).
  opvals.logzmet = std::min(std::log10(std::max(0.02 * rbnd.metallicity, 1.0e-10)), -1.0);
  // The same floor turns the first grid value, 0, into -10, so a run of zero metallicity finds
  // slice 1.
  for (int k = 1; k <= 16; ++k) optbl.zgrid(k) = std::log10(std::max(optbl.zgrid(k), 1.0e-10));
  int32_t iz = 1;
  for (int k = 1; k <= 16; ++k)
    if (optbl.zgrid(k) <= opvals.logzmet) iz = k;
  // Slice izmet + 1 must exist for the interpolation. A metallicity of 1 selects slice 10 (0.02),
  // while one at the cap would select 16 and is held at 15.
  opvals.izmet = std::min(iz, 15);

  for (int k = 1; k <= 16; ++k) {
    const std::string path = dir + kFergName[k - 1];
    open_table(path, fio::Form::Formatted);
    for (int l = 1; l <= 3; ++l) skip_line(path, l);
    std::string header;
    if (!fio::read_line(kTableUnit, header).ok()) table_fail(path, "ends before its header line (truncated table)");
    double h[19];
    // Six columns are skipped, then come 19 fields of 7 columns each, so the header is read by
    // position and its fields need no blanks between them.
    fio::ReadStatus st = fio::read_fixed(header, "(6X,19F7.3)",
                                         {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10],
                                          h[11], h[12], h[13], h[14], h[15], h[16], h[17], h[18]});
    if (!st.ok()) table_fail(path, "header line cannot be read: " + st.msg);
    for (int c = 0; c < 19; ++c) {
      if (!std::isfinite(h[c])) table_fail(path, "header value " + std::to_string(c + 1) + " is not finite");
      // The 19 values go to columns 2 to 20 of row 1, as column 1 is kept for the log
      // temperatures.
      optbl.fergtbl(1, c + 2, k) = h[c];
    }
    double v[20];
    for (int r = 1; r <= 85; ++r) {
      read_values(path, r, 85, v, 20);
      // The file runs from high to low temperature and is stored upside down: record 1 goes to row
      // 86 and record 85 to row 2, which makes column 1 increase with the row.
      for (int c = 1; c <= 20; ++c) optbl.fergtbl(87 - r, c, k) = v[c - 1];
    }
    fio::close(kTableUnit);
    check_increasing(path, "the log R header", 2, 20, [k](int c) { return optbl.fergtbl(1, c, k); });
    check_increasing(path, "the log temperature column (read downward)", 2, 86,
                     [k](int i) { return optbl.fergtbl(i, 1, k); });
    // These limits and steps are overwritten for each file, so those of file 16 remain. Each step
    // is the first interval of its axis.
    opvals.logrmax = optbl.fergtbl(1, 20, k);
    opvals.logrmin = optbl.fergtbl(1, 2, k);
    opvals.dlogr = optbl.fergtbl(1, 3, k) - optbl.fergtbl(1, 2, k);
    opvals.logtmax = optbl.fergtbl(86, 1, k);
    opvals.logtmin = optbl.fergtbl(2, 1, k);
    opvals.dlogt = optbl.fergtbl(3, 1, k) - optbl.fergtbl(2, 1, k);
  }
  // The look-up takes its row and column from the axes of the last file and
  // interpolates in the slices on each side of the run's metallicity, so
  // every slice must have the same axes.
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1.0e-9 * std::max(1.0, std::fabs(b)); };
  // Slices 1 to 15 are compared with slice 16, the one whose limits were kept. The tolerance is
  // 1e-9 absolute for axis values up to 1 in size and relative above that.
  for (int k = 1; k <= 15; ++k) {
    const std::string path = dir + kFergName[k - 1];
    const std::string last = dir + kFergName[15];
    for (int c = 2; c <= 20; ++c)
      if (!same(optbl.fergtbl(1, c, k), optbl.fergtbl(1, c, 16)))
        table_fail(path, "the log R header differs from that of " + last + " at entry " + std::to_string(c - 1));
    for (int i = 2; i <= 86; ++i)
      if (!same(optbl.fergtbl(i, 1, k), optbl.fergtbl(i, 1, 16)))
        table_fail(path, "the log temperature column differs from that of " + last + " at row " + std::to_string(i));
  }
}

void read_dust_table() {
  const std::string path = table_path("tables/dusttbl2");
  read_rows(path, dusttbl.dusttbl, 1001, 5);
  // This table has no header row, so its axis is checked from row 1.
  check_increasing(path, "the log density column", 1, 1001, [](int i) { return dusttbl.dusttbl(i, 1); });
}

}  // namespace

std::string table_home() {
  const char* v = std::getenv("SPH_HOME");
  // getenv returns a null pointer for an unset variable, and a std::string must not be built from
  // one.
  return v ? std::string(v) : std::string();
}

std::string table_path(std::string_view relative) {
  std::string home = table_home();
  while (!home.empty() && home.back() == ' ') home.pop_back();
  // SPH_HOME has to end in its own slash: "/data/" gives "/data/tables/gaptbl", but "/data" gives
  // "/datatables/gaptbl". When it is unset or blank the path is relative to the working directory.
  return home + std::string(relative);
}

void read_opacity_tables() {
  const int32_t model = rbnd.iopmodel;
  // Model 11 splits into units digit 1 and tens digit 1. Both accepted units digits read the same
  // low-temperature table; the tens digit chooses between the merge (0) and the metallicity grid
  // (1). A model such as 110 has 11 as its tens part and is refused.
  const int32_t units_digit = model - 10 * (model / 10);
  const int32_t tens_digit = model / 10;
  if (units_digit != 0 && units_digit != 1) fail("ERROR - unknown low-T opacity model");
  read_low_t_table();
  if (tens_digit == 0) {
    merge_second_low_t_table();
  } else if (tens_digit == 1) {
    read_metallicity_grid();
  } else {
    fail("ERROR - unknown low-H opacity model");
  }
  read_dust_table();
}

void read_gas_tables() {
  {
    const std::string path = table_path("tables/gasttbl_lowdens");
    open_table(path, fio::Form::Unformatted);
    std::vector<double> rec(6601);
    for (int i = 1; i <= 1799; ++i) {
      read_binary_record(path, i, 1799, rec.data(), 6601);
      // Record i fills row i across the second index, so it passes through a buffer.
      for (int b = 1; b <= 6601; ++b) tgtbl.tgtbl(i, b) = rec[static_cast<std::size_t>(b - 1)];
    }
    fio::close(kTableUnit);
  }
  {
    const std::string path = table_path("tables/utbl_lowdens");
    open_table(path, fio::Form::Unformatted);
    // Here a record is a whole column j, with the first index running, so it is read in place
    // without a buffer.
    for (int j = 1; j <= 6601; ++j) read_binary_record(path, j, 6601, utbl.utbl.ptr(1, j), 1801);
    fio::close(kTableUnit);
  }
  {
    const std::string path = table_path("tables/molmasstbl_lowdens");
    open_table(path, fio::Form::Unformatted);
    std::vector<double> rec(6600);
    for (int i = 1; i <= 1798; ++i) {
      read_binary_record(path, i, 1798, rec.data(), 6600);
      for (int b = 1; b <= 6600; ++b) mutbl.mutbl(i, b) = rec[static_cast<std::size_t>(b - 1)];
    }
    fio::close(kTableUnit);
  }
}

// As in the opacity table, row 1 and column 1 are the axes and their shared corner is left
// unchecked.
void read_gap_table() {
  const std::string path = table_path("tables/gaptbl");
  read_rows(path, gaptbl.gaptbl, 7, 9);
  check_increasing(path, "the axis of row 1", 2, 9, [](int c) { return gaptbl.gaptbl(1, c); });
  check_increasing(path, "the axis of column 1", 2, 7, [](int i) { return gaptbl.gaptbl(i, 1); });
}

// The code units must be set before this call, because the masses and rates are converted as they
// are loaded. read_physics_tables does not call it.
void read_planetesimal_table() {
  const std::string path = table_path("tables/planetesimals");
  open_table(path, fio::Form::Formatted);
  double v2[2];
  read_values(path, 1, 102, v2, 2);
  mirelo.pheatrange(1) = v2[0];
  mirelo.pheatrange(2) = v2[1];
  read_values(path, 2, 102, v2, 2);
  // masses are given in Earth masses
  mirelo.pheatmass(1) = v2[0] * 5.9742e27 / units.umass;
  mirelo.pheatmass(2) = v2[1] * 5.9742e27 / units.umass;
  std::vector<double> rec(1000);
  for (int r = 1; r <= 100; ++r) {
    // The two leading records count towards the total, so row r is record 2 + r of 102 in the
    // messages.
    read_values(path, 2 + r, 102, rec.data(), 1000);
    for (int c = 1; c <= 1000; ++c) mirelo.pheattbl(r, c) = rec[static_cast<std::size_t>(c - 1)];
  }
  fio::close(kTableUnit);
  // heating rates per unit mass from cgs to code units
  for (int c = 1; c <= 1000; ++c)
    for (int r = 1; r <= 100; ++r) mirelo.pheattbl(r, c) = mirelo.pheattbl(r, c) * units.utime / units.uenerg;
}

bool needs_gas_tables() {
  const bool disc_isothermal = cgas.encal == "i" && (typef.ibound == 102 || typef.ibound == 103);
  // The real-gas law "m" reads the gas tables as "r" does; the drag laws of
  // planetesimals in a disc with a temperature profile read them too.
  const bool drag_profile =
      cgas.encal == "i" && planetl.ltprof != 0 && (typef.idragscheme == 1 || typef.idragscheme == 2);
  // The sign of iresist does not matter here, only a size above 1.
  return cgas.encal == "r" || cgas.encal == "m" || disc_isothermal || std::abs(typef.iresist) > 1 ||
         drag_profile;
}

// The option blocks must be filled beforehand, as they alone decide what is read. Energy law "r"
// loads both opacities and gas tables, "m" the gas tables without the opacities. The gap table
// depends on the boundary alone, whatever the energy law.
void read_physics_tables() {
  if (cgas.encal == "r") read_opacity_tables();
  if (needs_gas_tables()) read_gas_tables();
  if (typef.ibound == 100) read_gap_table();
}
