// What the short end-to-end runs of the validation problems share: the
// problem folders, the reading of dump images and print files, and the
// run-parameter file of a run of two largest steps.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace valsupport {

// The folder of a validation problem under bench/validation.
inline std::string problem_dir(const std::string& name) {
  namespace fs = std::filesystem;
  return (fs::path(__FILE__).parent_path() / ".." / ".." / "bench" / "validation" / name).string();
}

// The arrays of every section of a dump image gathered in section order:
// records framed by 4-byte lengths, each array a 16-character tag record
// then its value record.
struct DumpArrays {
  std::map<std::string, std::vector<double>> d;  // 8-byte reals
  std::vector<int8_t> iphase;
};

inline DumpArrays read_dump(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::pair<std::size_t, std::size_t>> recs;
  for (std::size_t pos = 0; pos + 4 <= data.size();) {
    int32_t n;
    std::memcpy(&n, &data[pos], 4);
    if (n < 0 || pos + 8 + std::size_t(n) > data.size()) break;
    recs.push_back({pos + 4, std::size_t(n)});
    pos += 8 + std::size_t(n);
  }
  static const char* const reals[] = {"x", "y", "z", "m", "vx", "vy", "vz", "spinx", "spiny", "spinz"};
  DumpArrays a;
  for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
    if (recs[k].second != 16) continue;
    std::string tag(&data[recs[k].first], 16);
    tag.erase(tag.find_last_not_of(' ') + 1);
    const auto [at, len] = recs[k + 1];
    if (tag == "iphase") {
      a.iphase.insert(a.iphase.end(), &data[at], &data[at] + len);
      continue;
    }
    for (const char* r : reals)
      if (tag == r) {
        auto& v = a.d[tag];
        const std::size_t old = v.size();
        v.resize(old + len / 8);
        std::memcpy(v.data() + old, &data[at], len / 8 * 8);
      }
  }
  return a;
}

// The total energies of the summaries in the root's print file.
inline std::vector<double> total_energies(const std::string& path) {
  std::vector<double> e;
  std::ifstream f(path);
  std::string line;
  const std::regex re(R"(^\s*total energy\s*:\s*(\S+))");
  std::smatch mm;
  while (std::getline(f, line))
    if (std::regex_search(line, mm, re)) e.push_back(std::stod(mm[1].str()));
  return e;
}

// Rewrites the run-parameter file "options" to stop after two largest steps
// with a dump after each; returns the run name.
inline std::string two_intervals() {
  std::ostringstream opts;
  double dtmax = 0;
  const auto lines = testutil::read_lines("options");
  for (const auto& line : lines)
    if (line.find("Max Timestep") != std::string::npos && line.find("Ptmass") == std::string::npos)
      dtmax = std::stod(line);
  EXPECT_GT(dtmax, 0);
  for (const auto& line : lines) {
    if (line.find("Max Dynamic Time") != std::string::npos) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "  %.6E  Max Dynamic Time", 2.0 * dtmax * (1 + 1e-6));
      opts << buf << "\n";
    } else if (line.find("Binary Dump Every N Max Time Steps") != std::string::npos) {
      opts << "   1  Binary Dump Every N Max Time Steps\n";
    } else {
      opts << line << "\n";
    }
  }
  testutil::write_file("options", opts.str());
  return lines.at(0).substr(0, lines[0].find(' '));
}

}  // namespace valsupport
