// Helpers of the fuzz targets of the physics tables, the set-up dialogues and
// the sink and tool files: files written at a path of the working directory
// (parent directories made), and well-formed tables in their exact layouts
// for the files that a target does not vary.
#pragma once
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace fuzzb {

// Makes the directories of a relative path's parents.
inline void make_parents(const std::string& path) {
  for (std::size_t p = path.find('/'); p != std::string::npos; p = path.find('/', p + 1))
    ::mkdir(path.substr(0, p).c_str(), 0755);
}

inline void write_bytes(const std::string& path, const void* data, std::size_t size) {
  make_parents(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, text.data(), text.size());
}

// A value in free format, short enough that whole tables stay small.
inline std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

inline std::string line(const std::vector<double>& v) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) s += (k ? " " : "") + num(v[k]);
  return s + "\n";
}

// One framed binary record (4-byte length, body, length).
inline void put_record(std::string& out, const void* body, int32_t len) {
  out.append(reinterpret_cast<const char*>(&len), 4);
  out.append(static_cast<const char*>(body), static_cast<std::size_t>(len));
  out.append(reinterpret_cast<const char*>(&len), 4);
}

// ---------------------------------------------------------------- tables
// The low-temperature opacity table: row 1 the log density axis -14 .. 0,
// column 1 the log temperature axis, a smooth opacity law inside.
inline std::vector<std::vector<double>> lowt_rows() {
  std::vector<double> lt;
  lt.push_back(std::log10(5.0));
  for (int k = 1; k <= 49; ++k) lt.push_back(std::log10(10.0 * k));
  for (int k = 0; k < 20; ++k) lt.push_back(std::log10(500.0 + 50.0 * k));
  for (int k = 0; k < 10; ++k) lt.push_back(std::log10(1500.0 + 100.0 * k));
  lt.push_back(std::log10(2500.0));
  for (int k = 0; k < 13; ++k) lt.push_back(3.40 + 0.05 * k);
  std::vector<std::vector<double>> r(95, std::vector<double>(16, 0.0));
  for (int c = 2; c <= 16; ++c) r[0][c - 1] = c - 16;
  for (int i = 2; i <= 95; ++i) {
    r[i - 1][0] = lt[i - 2];
    for (int c = 2; c <= 16; ++c) r[i - 1][c - 1] = std::pow(10.0, 0.5 * lt[i - 2] + 0.1 * (c - 16) - 1.0);
  }
  return r;
}

inline std::string lowt_table() {
  std::string s;
  for (const auto& r : lowt_rows()) s += line(r);
  return s;
}

// The second low-temperature table: a title line, then rows 62 to 95.
inline std::string second_lowt_table() {
  std::string s = "second table\n";
  const auto r = lowt_rows();
  for (int i = 62; i <= 95; ++i) s += line(r[i - 1]);
  return s;
}

inline std::string dust_table() {
  std::string s;
  for (int i = 1; i <= 1001; ++i) s += line({-14.0 + 0.014 * (i - 1), 3.2, 1e-2, 3.0, 0.0});
  return s;
}

// One file of the metallicity grid: three title lines, the header of 19
// log R values in columns 7 onwards (F7.3), then 85 rows from the highest
// log T down, each log T followed by 19 log opacities.
inline std::string ferguson_file() {
  std::string s = "grid file\n\n\n";
  char b[16];
  s += "logR  ";
  for (int c = 0; c < 19; ++c) {
    std::snprintf(b, sizeof b, "%7.3f", -8.0 + 0.5 * c);
    s += b;
  }
  s += "\n";
  for (int r = 1; r <= 85; ++r) {
    // row r holds entry 87 - r of the temperature column (2 .. 86)
    const int i = 87 - r;
    const double logt = i <= 66 ? 3.0 + 0.01 * (i - 16) : 3.5 + 0.05 * (i - 66);
    std::vector<double> v{logt};
    for (int c = 0; c < 19; ++c) v.push_back(-2.0 + 0.1 * c - 0.2 * (logt - 3.0));
    s += line(v);
  }
  return s;
}

inline const char* const ferguson_names[16] = {
    "g7.0.tron",  "g7.00001.tron", "g7.00003.tron", "g7.0001.tron", "g7.0003.tron", "g7.001.tron",
    "g7.002.tron", "g7.004.tron",  "g7.01.tron",    "g7.02.tron",   "g7.03.tron",   "g7.04.tron",
    "g7.05.tron",  "g7.06.tron",   "g7.08.tron",    "g7.1.tron"};

// The gap table: log-linear factors on a 6 x 8 grid.
inline std::string gap_table() {
  std::string s = "0 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.7\n";
  const double ms[6] = {3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3};
  for (int i = 0; i < 6; ++i) {
    std::vector<double> v{ms[i]};
    for (int j = 0; j < 8; ++j) v.push_back(1.0 - 0.1 * i - 0.05 * j);
    s += line(v);
  }
  return s;
}

}  // namespace fuzzb

namespace fuzzb {

// Seed corpora: with FUZZ_SEED_DIR set, a target's initialisation writes its
// seeds there (made by the program's own writers where it has them) and the
// target then runs no input of its own.
inline const char* seed_dir() { return std::getenv("FUZZ_SEED_DIR"); }

// A target's initialisation: every file of the target lives in the scratch
// directory; with FUZZ_SEED_DIR set the target writes its seeds and ends.
inline void start_target(void (*write_seeds)()) {
  (void)fuzz::scratch_dir();
  if (seed_dir()) {
    write_seeds();
    std::exit(0);
  }
}

inline void seed(const std::string& name, const std::string& bytes) {
  if (const char* d = seed_dir()) write_bytes(std::string(d) + "/" + name, bytes.data(), bytes.size());
}

inline std::string lines(std::initializer_list<const char*> recs) {
  std::string s;
  for (const char* r : recs) s += std::string(r) + "\n";
  return s;
}

}  // namespace fuzzb
