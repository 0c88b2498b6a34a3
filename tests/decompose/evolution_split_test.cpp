// The program under mpirun: a start dump written by one process (one
// section, a gas cube about the origin) evolved for two intervals on 1, 2
// and 4 processes under the disc decomposition and on 2 and 4 under the
// sphere: every process reads the whole section and keeps its own share,
// the balances move the particles on, and the last dump holds every
// particle once, each within the iteration tolerance of the one-process run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

std::string sibling(const std::string& name) {
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + name;
}

std::string mpirun(int np) {
  return std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np " + std::to_string(np) +
         " ";
}

// x, y, z, vx, vy, vz, u of every live particle of a dump, by identity.
std::map<int64_t, std::vector<double>> by_identity(const std::string& file) {
  const std::string b = testutil::read_file(file);
  std::vector<std::string> recs;
  std::size_t p = 0;
  while (p + 4 <= b.size()) {
    int32_t len = 0;
    std::memcpy(&len, b.data() + p, 4);
    if (len < 0 || p + 8 + static_cast<std::size_t>(len) > b.size()) break;
    recs.push_back(b.substr(p + 4, static_cast<std::size_t>(len)));
    p += 8 + static_cast<std::size_t>(len);
  }
  // Per section, the value records after each tag, in order.
  std::vector<std::map<std::string, std::vector<std::string>>> sections;
  for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
    const std::string& t = recs[k];
    bool tag = t.size() == 16;
    for (char c : t) tag = tag && c >= 32 && c < 127;
    if (!tag) continue;
    const std::string name = t.substr(0, t.find_last_not_of(' ') + 1);
    if (name == "isteps") sections.emplace_back();
    if (!sections.empty()) sections.back()[name].push_back(recs[k + 1]);
  }
  std::map<int64_t, std::vector<double>> v;
  for (auto& s : sections) {
    const char* names[7] = {"x", "y", "z", "vx", "vy", "vz", "u"};
    bool complete = !s["iunique"].empty() && !s["iphase"].empty();
    for (const char* nm : names) complete = complete && !s[nm].empty();
    if (!complete) continue;
    const std::string& ids = s["iunique"][0];
    const std::string& kinds = s["iphase"][0];
    const std::size_t n = ids.size() / 8;
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<int8_t>(kinds[i]) < 0) continue;
      int64_t id = 0;
      std::memcpy(&id, ids.data() + 8 * i, 8);
      std::vector<double> q(7);
      for (int c = 0; c < 7; ++c) std::memcpy(&q[c], s[names[c]][0].data() + 8 * i, 8);
      EXPECT_EQ(v.count(id), 0u) << file << " identity " << id << " twice";
      v[id] = q;
    }
  }
  return v;
}

// A fresh copy of the start in dir with the decomposition letter type, and
// the evolution on np processes.
testutil::ChildResult evolve(const std::string& start, const std::string& dir, const char* type, int np) {
  EXPECT_EQ(system(("mkdir -p '" + dir + "' && cp '" + start + "/cub0001' '" + dir + "/'").c_str()), 0);
  std::string opts = testutil::read_file(start + "/runopts");
  const std::size_t at = opts.find("\nd  0.0");
  EXPECT_NE(at, std::string::npos) << opts;
  opts[at + 1] = type[0];
  testutil::write_file(dir + "/runopts", opts);
  return testutil::run_command("cd '" + dir + "' && " + mpirun(np) + TARKU_EXE_PATH +
                               " evolution runopts </dev/null 2>&1");
}

TEST(EvolutionSplit, OneSectionDumpEvolvesOnSeveralProcessesAsOnOne) {
  testutil::TempDir dir;
  const std::string start = dir.path() + "/start";
  ASSERT_EQ(system(("mkdir -p '" + start + "'").c_str()), 0);
  // 512 particles written by one process; the run stops after two intervals.
  const auto w = testutil::run_command("TARKU_EVOL_FIXTURE='" + start + " 8 0.09375' " + mpirun(1) +
                                       sibling("mpitest_driver_evol_fixture") + " 2>&1");
  ASSERT_EQ(w.status, 0) << w.out;
  auto r = evolve(start, dir.path() + "/one", "d", 1);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto ref = by_identity(dir.path() + "/one/cub0003");
  ASSERT_EQ(ref.size(), 512u);
  struct Case {
    const char* type;
    int np;
  };
  for (const Case& c : {Case{"d", 2}, Case{"d", 4}, Case{"s", 2}, Case{"s", 4}}) {
    const std::string d = dir.path() + "/" + c.type + std::to_string(c.np);
    r = evolve(start, d, c.type, c.np);
    ASSERT_EQ(r.status, 0) << c.type << " " << c.np << "\n" << r.out.substr(0, 4000);
    // Every process kept a share of the section, not all of it.
    EXPECT_EQ(r.out.find(" FINISHED READ  512"), std::string::npos) << c.type << " " << c.np;
    const auto got = by_identity(d + "/cub0003");
    ASSERT_EQ(got.size(), ref.size()) << c.type << " " << c.np;
    double dx = 0, dv = 0, du = 0;
    for (const auto& [id, q] : ref) {
      auto it = got.find(id);
      ASSERT_NE(it, got.end()) << "identity " << id;
      for (int k = 0; k < 3; ++k) {
        dx = std::max(dx, std::fabs(it->second[k] - q[k]));
        dv = std::max(dv, std::fabs(it->second[3 + k] - q[3 + k]));
      }
      du = std::max(du, std::fabs(it->second[6] - q[6]) / q[6]);
    }
    // Spacing 1/8, speeds up to 0.05: differences only from sums taken in
    // another order.
    EXPECT_LT(dx, 1e-7) << c.type << " " << c.np;
    EXPECT_LT(dv, 1e-6) << c.type << " " << c.np;
    EXPECT_LT(du, 1e-6) << c.type << " " << c.np;
    std::printf("  %s on %d processes: largest differences x %.1e v %.1e u %.1e\n", c.type, c.np, dx, dv, du);
  }
}

}  // namespace
