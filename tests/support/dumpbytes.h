// The arrays of a dump file as raw bytes, read straight from its framed
// records, for tests that compare the files the program writes.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace testutil {

// Every section of the dump: tag -> the bytes of the record after the tag.
// A tag record (16 printable characters) is followed by its values; each
// section starts with "isteps".  A tag that appears twice in one section keeps
// its first record when first_wins, else its last.
inline std::vector<std::map<std::string, std::string>> dump_sections(const std::string& file,
                                                                     bool first_wins = false) {
  const std::string b = read_file(file);
  std::vector<std::string> recs;
  std::size_t p = 0;
  while (p + 4 <= b.size()) {
    int32_t len = 0;
    std::memcpy(&len, b.data() + p, 4);
    if (len < 0 || p + 8 + static_cast<std::size_t>(len) > b.size()) break;
    recs.push_back(b.substr(p + 4, static_cast<std::size_t>(len)));
    p += 8 + static_cast<std::size_t>(len);
  }
  std::vector<std::map<std::string, std::string>> sections;
  for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
    const std::string& t = recs[k];
    bool tag = t.size() == 16;
    for (char c : t) tag = tag && c >= 32 && c < 127;
    if (!tag) continue;
    const std::string name = t.substr(0, t.find_last_not_of(' ') + 1);
    if (name == "isteps") sections.emplace_back();
    if (sections.empty() || (first_wins && sections.back().count(name))) continue;
    sections.back()[name] = recs[k + 1];
  }
  return sections;
}

// The live particles of a dump by identity: for every per-particle array of
// a section, the bytes of each particle's element.
using DumpValues = std::map<int64_t, std::map<std::string, std::string>>;

inline DumpValues dump_by_identity(const std::string& file) {
  DumpValues v;
  for (auto& s : dump_sections(file)) {
    const std::string& ids = s["iunique"];
    const std::string& kinds = s["iphase"];
    const std::size_t n = ids.size() / 8;
    if (kinds.size() != n) continue;
    for (const auto& [name, data] : s) {
      if (name == "listinactive" || n == 0 || data.size() % n != 0) continue;
      const std::size_t w = data.size() / n;
      for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<int8_t>(kinds[i]) < 0) continue;
        int64_t id = 0;
        std::memcpy(&id, ids.data() + 8 * i, 8);
        v[id][name] = data.substr(i * w, w);
      }
    }
  }
  return v;
}

}  // namespace testutil
