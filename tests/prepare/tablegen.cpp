/*
 * Writes the opacity, dust and gas tables that tests read, from a given opacity function, an ideal
 * gas or the Saha model. Opacity and dust go out as text lines, the gas tables as binary records
 * through RecordWriter. Both gas generators use the same index axes, so their files have the same
 * shape. The home argument is joined to the table names as it stands and must end in '/'.
 * saha_gas_home keeps its result in the temporary directory for later calls.
 */
#include "prepare/tablegen.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "prepare/ionisation.h"

namespace tablegen {

// If the file cannot be opened the constructor throws and the destructor does not run, so fclose
// never meets a null handle.
RecordWriter::RecordWriter(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
  if (!f_) throw std::runtime_error("cannot write " + path);
}
RecordWriter::~RecordWriter() { std::fclose(static_cast<FILE*>(f_)); }
void RecordWriter::record(const double* v, std::size_t n) {
  FILE* f = static_cast<FILE*>(f_);
  // The byte count goes before and after the data, the usual framing of Fortran unformatted
  // sequential records. A row of 6601 doubles is 52808 bytes.
  const int32_t len = static_cast<int32_t>(n * sizeof(double));
  std::fwrite(&len, 4, 1, f);
  std::fwrite(v, sizeof(double), n, f);
  std::fwrite(&len, 4, 1, f);
}

void write_records(const std::string& path, const std::vector<std::vector<double>>& records) {
  RecordWriter w(path);
  for (const auto& r : records) w.record(r.data(), r.size());
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream f(path);
  for (const auto& l : lines) f << l << '\n';
}

std::string values_line(const std::vector<double>& v) {
  std::ostringstream s;
  // Seventeen significant digits bring a double back unchanged from text.
  s.precision(17);
  for (std::size_t k = 0; k < v.size(); ++k) s << (k ? " " : "") << v[k];
  return s.str();
}

// Gives 94 rising values, one for each table row from 2 to 95. The last stretch starts at 3.40,
// just above log10(2500) = 3.398, and ends at 4.00.
std::vector<double> lowt_logt_axis() {
  std::vector<double> t;
  t.push_back(std::log10(5.0));                                    // row 2: below 10 K
  for (int k = 1; k <= 49; ++k) t.push_back(std::log10(10.0 * k));  // rows 3..51: 10..490 K
  for (int k = 0; k < 20; ++k) t.push_back(std::log10(500.0 + 50.0 * k));   // rows 52..71
  for (int k = 0; k < 10; ++k) t.push_back(std::log10(1500.0 + 100.0 * k)); // rows 72..81
  t.push_back(std::log10(2500.0));                                  // row 82
  for (int k = 0; k < 13; ++k) t.push_back(3.40 + 0.05 * k);        // rows 83..95
  return t;
}

std::vector<double> lowt_logrho_axis() {
  std::vector<double> r;
  for (int k = -14; k <= 0; ++k) r.push_back(k);
  return r;
}

std::vector<std::vector<double>> lowt_table(const std::function<double(double, double)>& kappa) {
  const auto lt = lowt_logt_axis();
  const auto lr = lowt_logrho_axis();
  // Row 1 holds the density axis after an unused corner, and column 1 the temperature axis. The
  // indices count from 1, hence lt[i - 2]: row 2 starts with log10(5).
  std::vector<std::vector<double>> rec(95, std::vector<double>(16, 0.0));
  for (int c = 2; c <= 16; ++c) rec[0][c - 1] = lr[c - 2];
  for (int i = 2; i <= 95; ++i) {
    rec[i - 1][0] = lt[i - 2];
    for (int c = 2; c <= 16; ++c) rec[i - 1][c - 1] = kappa(lt[i - 2], lr[c - 2]);
  }
  return rec;
}

void make_dirs(const std::string& dir) { std::filesystem::create_directories(dir); }

void write_lowt_opacity_set(const std::string& home, const std::function<double(double, double)>& kappa) {
  make_dirs(home + "tables");
  const auto rec = lowt_table(kappa);
  std::vector<std::string> lines;
  for (const auto& r : rec) lines.push_back(values_line(r));
  write_lines(home + "tables/opacitytbl_Pollacketal1985", lines);
  std::vector<std::string> second = {"second table"};
  // The second file has a title line and then repeats rows 62 to 95, from 1000 K up, so the two
  // files agree wherever they overlap.
  for (int r = 62; r <= 95; ++r) second.push_back(values_line(rec[r - 1]));
  write_lines(home + "tables/opacitytbl_Alexander1975_Model_KingIVa", second);
  std::vector<std::string> dust;
  for (int i = 1; i <= 1001; ++i) dust.push_back(values_line({-14.0 + 0.014 * (i - 1), 3.2, 1e-2, 3.0, 0.0}));
  write_lines(home + "tables/dusttbl2", dust);
}

namespace {

constexpr int kNT = 1801, kNR = 6601, kNE = 1799, kNM = 1798;
// The logarithmic axes have steps of 0.005: temperature from 0 to 9, density from -30 to 3, energy
// from 7.73 to 16.72.
inline double logt_of(int a) { return (a - 1) * 0.005; }
inline double logrho_of(int b) { return (b - 6001) * 0.005; }
inline double logu_of(int i) { return (i + 1545) * 0.005; }

// Inverts one density column: from log u(T) and log(1/mu)(T) on the
// temperature axis to log T and log(1/mu) on the energy axis, linear in the
// logarithms, extrapolating from the end segments.
void invert_column(const std::vector<double>& lu, const std::vector<double>& lrmu, std::vector<double>& lt_out,
                   std::vector<double>& lrmu_out) {
  // The targets rise with i, so the segment only moves forward and one pass serves the column. It
  // stops at the last pair of points; beyond either end f leaves the range 0 to 1 and the end
  // segment is extended. Equal neighbours in lu would divide by zero.
  int a = 0;  // segment a..a+1 of the temperature axis (0-based)
  for (int i = 1; i <= kNE; ++i) {
    const double target = logu_of(i);
    while (a < kNT - 2 && lu[a + 1] <= target) ++a;
    const double f = (target - lu[a]) / (lu[a + 1] - lu[a]);
    lt_out[i - 1] = logt_of(a + 1) + f * (logt_of(a + 2) - logt_of(a + 1));
    lrmu_out[i - 1] = lrmu[a] + f * (lrmu[a + 1] - lrmu[a]);
  }
}

void generate_saha(const std::string& home) {
  make_dirs(home + "tables");
  // log u and log(1/mu) on the (T, rho) grid, column by column.
  std::vector<double> eh2(kNT);
  // The hydrogen energy depends on temperature alone, so it is computed once and shared by all
  // densities.
  for (int a = 1; a <= kNT; ++a) eh2[a - 1] = h2energy(std::pow(10.0, logt_of(a)));
  std::vector<double> ut(static_cast<std::size_t>(kNT) * kNR);
  std::vector<double> tgd(static_cast<std::size_t>(kNE) * kNR), mud(static_cast<std::size_t>(kNM) * (kNR - 1));
  bool nonmonotone = false;
#pragma omp parallel for schedule(dynamic, 16) reduction(|| : nonmonotone)
  // Columns are independent and each writes only its own slots. An exception may not leave the
  // parallel region, so a bad column only sets the flag, and the throw waits until after the loop.
  for (int b = 1; b <= kNR; ++b) {
    const double rho = std::pow(10.0, logrho_of(b));
    std::vector<double> lu(kNT), lrmu(kNT), lt_e(kNE), lrmu_e(kNE);
    for (int a = 1; a <= kNT; ++a) {
      double u = 0, cvt = 0, m = 0, ne = 0;
      const double t = std::pow(10.0, logt_of(a));
      saha_state(rho, t, 0.7, 0.28, eh2[a - 1], u, cvt, m, ne);
      lu[a - 1] = std::log10(u);
      lrmu[a - 1] = std::log10(1.0 / m);
      ut[static_cast<std::size_t>(b - 1) * kNT + (a - 1)] = lu[a - 1];
    }
    // Written as a negated comparison so that a NaN counts as a failure too.
    for (int a = 1; a < kNT; ++a)
      if (!(lu[a] > lu[a - 1])) nonmonotone = true;
    invert_column(lu, lrmu, lt_e, lrmu_e);
    for (int i = 1; i <= kNE; ++i) tgd[static_cast<std::size_t>(i - 1) * kNR + (b - 1)] = lt_e[i - 1];
    // The molar mass table has one density fewer than the others, so the last column is left out.
    if (b < kNR)
      for (int i = 1; i <= kNM; ++i) mud[static_cast<std::size_t>(i - 1) * (kNR - 1) + (b - 1)] = lrmu_e[i - 1];
  }
  if (nonmonotone) throw std::runtime_error("Saha energy not increasing with temperature");
  {
    RecordWriter w(home + "tables/gasttbl_lowdens");
    for (int i = 1; i <= kNE; ++i) w.record(&tgd[static_cast<std::size_t>(i - 1) * kNR], kNR);
  }
  {
    RecordWriter w(home + "tables/utbl_lowdens");
    for (int b = 1; b <= kNR; ++b) w.record(&ut[static_cast<std::size_t>(b - 1) * kNT], kNT);
  }
  {
    RecordWriter w(home + "tables/molmasstbl_lowdens");
    for (int i = 1; i <= kNM; ++i) w.record(&mud[static_cast<std::size_t>(i - 1) * (kNR - 1)], kNR - 1);
  }
}

}  // namespace

void write_ideal_gas_tables(const std::string& home, double cv, double rmu) {
  make_dirs(home + "tables");
  const double lcv = std::log10(cv);
  std::vector<double> rec(kNR);
  {
    RecordWriter w(home + "tables/gasttbl_lowdens");
    for (int i = 1; i <= kNE; ++i) {
      rec.assign(kNR, logu_of(i) - lcv);
      w.record(rec.data(), kNR);
    }
  }
  {
    RecordWriter w(home + "tables/utbl_lowdens");
    std::vector<double> col(kNT);
    for (int a = 1; a <= kNT; ++a) col[a - 1] = logt_of(a) + lcv;
    for (int b = 1; b <= kNR; ++b) w.record(col.data(), kNT);
  }
  {
    RecordWriter w(home + "tables/molmasstbl_lowdens");
    rec.assign(kNR - 1, std::log10(rmu));
    for (int i = 1; i <= kNM; ++i) w.record(rec.data(), kNR - 1);
  }
}

// An existing cache is returned without comparing it with the generator, so a change to the model
// needs a new directory name. The marker is written last, before the move, so a directory under
// the cache name is never half filled by this function.
std::string saha_gas_home() {
  namespace fs = std::filesystem;
  const fs::path cache = fs::temp_directory_path() / ("tarku-saha-gastables-v1-" + std::to_string(getuid()));
  if (fs::exists(cache / "complete")) return cache.string() + "/";
  // Generate under a private name, then move into place in one step.
  const fs::path work = fs::temp_directory_path() / ("tarku-saha-gen-" + std::to_string(getpid()));
  fs::remove_all(work);
  generate_saha(work.string() + "/");
  write_lines((work / "complete").string(), {"generated from the Saha model"});
  std::error_code ec;
  // The rename fails if another process has already put a filled directory there; its tables are
  // then used and this copy is dropped.
  fs::rename(work, cache, ec);
  if (ec) fs::remove_all(work);  // another process finished first
  return cache.string() + "/";
}

}  // namespace tablegen
