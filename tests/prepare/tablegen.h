// Generators of physics-table files in their exact layouts, for the tests.
// Nothing here comes from elsewhere: the gas tables follow from the Saha
// model of the program itself, the opacity, dust, gap and planetesimal tables
// are synthetic with values known in closed form.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tablegen {

// Unformatted sequential file: each record a run of doubles framed by its
// byte length as a 4-byte integer before and after.
void write_records(const std::string& path, const std::vector<std::vector<double>>& records);
// Appends records to a stream-like writer, one at a time (large tables).
class RecordWriter {
 public:
  explicit RecordWriter(const std::string& path);
  ~RecordWriter();
  void record(const double* v, std::size_t n);

 private:
  void* f_;
};

// Text lines, each written as given.
void write_lines(const std::string& path, const std::vector<std::string>& lines);
// One record of values on one line, free format.
std::string values_line(const std::vector<double>& v);

// Axes of the low-temperature opacity table: log10 T of rows 2..95 (index 0
// is row 2) and log10 rho of columns 2..16.
std::vector<double> lowt_logt_axis();
std::vector<double> lowt_logrho_axis();

// The low-temperature table with row 1 the density axis, column 1 the
// temperature axis and opacities kappa(logT, logrho) inside, as 95 records.
std::vector<std::vector<double>> lowt_table(const std::function<double(double, double)>& kappa);

// The opacity files of the low-temperature model (both tables, the second
// equal to the first) and a dust table with evaporation between log T 3.0
// and 3.2, under home + "tables/".
void write_lowt_opacity_set(const std::string& home, const std::function<double(double, double)>& kappa);

// Makes dir and its parents.
void make_dirs(const std::string& dir);

// Gas tables of an ideal gas with constant heat capacity cv (cgs) and
// inverse molecular weight rmu, written under home + "tables/".
void write_ideal_gas_tables(const std::string& home, double cv, double rmu);
// Gas tables from the Saha model (X = 0.7, Y = 0.28), generated once per
// machine into a cache directory whose path (ending in '/') is returned; it
// serves as SPH_HOME.
std::string saha_gas_home();

}  // namespace tablegen
