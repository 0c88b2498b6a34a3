// A disc section made by "planet" with a generated disc grid, continued by
// "evolution" under mpirun on 1, 2 and 3 processes, two intervals with an inflow of 250
// particles per interval: the batches enter at the events where they fall
// due, every new particle has one 64-byte record in the one injection file
// of the run, the live count and mass balance what entered and what left,
// identities stay unique, and a restart of the same run appends to the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "inject_fixture.h"
#include "planets/section_inputs.h"
#include "support/dumpbytes.h"
#include "support/testutil.h"

namespace {

using section_inputs::count_lines_starting;
using section_inputs::lines;

// The live particles of a dump: count, mass, and whether an identity
// appears twice.
struct Live {
  int64_t n = 0;
  double mass = 0;
  bool duplicate = false;
  std::map<double, int64_t> by_mass;  // particles of each mass
};
Live live_of(const std::string& file) {
  Live l;
  std::map<int64_t, int> seen;
  for (auto& s : testutil::dump_sections(file, true)) {
    if (!s.count("iunique") || !s.count("iphase") || !s.count("m")) continue;
    const std::size_t n = s["iunique"].size() / 8;
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<int8_t>(s["iphase"][i]) < 0) continue;
      int64_t id = 0;
      double m = 0;
      std::memcpy(&id, s["iunique"].data() + 8 * i, 8);
      std::memcpy(&m, s["m"].data() + 8 * i, 8);
      if (++seen[id] > 1) l.duplicate = true;
      ++l.n;
      l.mass += m;
      ++l.by_mass[m];
    }
  }
  return l;
}

// The value of a header entry of a dump, by its tag: the entry of its
// record of values of width w.
template <class T>
T header_value(const std::string& file, const std::string& tag) {
  const std::string b = testutil::read_file(file);
  std::vector<std::string> recs;
  for (std::size_t p = 0; p + 4 <= b.size();) {
    int32_t len = 0;
    std::memcpy(&len, b.data() + p, 4);
    if (len < 0 || p + 8 + static_cast<std::size_t>(len) > b.size()) break;
    recs.push_back(b.substr(p + 4, static_cast<std::size_t>(len)));
    p += 8 + static_cast<std::size_t>(len);
  }
  for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
    const std::string& t = recs[k];
    if (t.empty() || t.size() % 16 != 0) continue;
    for (std::size_t j = 0; j < t.size() / 16; ++j) {
      std::string name = t.substr(16 * j, 16);
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      if (name != tag || recs[k + 1].size() != sizeof(T) * (t.size() / 16)) continue;
      T v{};
      std::memcpy(&v, recs[k + 1].data() + sizeof(T) * j, sizeof(T));
      return v;
    }
  }
  ADD_FAILURE() << tag << " not in " << file;
  return T{};
}

// The set-up: gap factors, legacy options (intervals of 0.1 up to 0.15: two), a
// potential planet of mass 1e-3 in a section of half-width 0.3 with 400
// gas particles and their smoothing lengths, and a grid whose gas moves with
// the Keplerian shear of the turning frame (in at the rear edge inside the
// planet's orbit, at the front edge outside it).
void set_up_section() {
  section_inputs::write_gap_table();
  section_inputs::write_options("0.15");
  section_inputs::write_answers("y");
  section_inputs::write_shear_grid();
}

std::string mpirun(int np) {
  return "SPH_HOME=$PWD/ OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS + " -np " +
         std::to_string(np) + " " + TARKU_EXE_PATH;
}

// Replaces the inflow rate on the disc line of the run-parameter file and,
// when given, the run name on its first line.
void edit_options(const std::string& flowrate, const std::string& runname = "") {
  auto opts = testutil::read_lines("options");
  for (auto& l : opts) {
    if (l.find("Rad variation, Phi, flowrate") == std::string::npos) continue;
    std::istringstream in(l);
    std::string a, b, c;
    in >> a >> b >> c;
    l.replace(l.find(c), c.size(), flowrate);
  }
  if (!runname.empty()) opts[0] = runname + std::string(20 - runname.size(), ' ');
  testutil::write_file("options", lines(opts));
}

// The disc particle mass of the run-parameter file.
double partmass() {
  for (const auto& l : testutil::read_lines("options")) {
    if (l.find("Rad variation, Phi, flowrate") == std::string::npos) continue;
    std::istringstream in(l);
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (double& x : v) in >> x;
    return v[5];
  }
  ADD_FAILURE() << "no disc line in options";
  return 0;
}

class SectionInflow : public ::testing::TestWithParam<int> {};

TEST_P(SectionInflow, BatchesRecordsCountsAndMassBalance) {
  const int np = GetParam();
  testutil::TempDir dir;
  set_up_section();
  auto s = testutil::run_command(mpirun(1) + " planet options <answers 2>&1");
  ASSERT_EQ(s.status, 0) << s.out;
  edit_options("2.50000E+03");  // 250 particles per interval of 0.1
  const Live start = live_of("dsc0001");
  ASSERT_EQ(start.n, 400);
  ASSERT_FALSE(start.duplicate);

  auto e = testutil::run_command(mpirun(np) + " evolution options </dev/null 2>&1");
  ASSERT_EQ(e.status, 0) << e.out;
  // Two batches of 125 per interval: at half the interval and at its end.
  EXPECT_EQ(count_lines_starting(e.out, " Add  125 "), 4) << e.out;
  EXPECT_EQ(count_lines_starting(e.out, " icall 4 triggered"), 4 * np);
  const auto recs = injtest::read_records("Rdisc1");
  ASSERT_EQ(recs.size(), 500u);
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const double t = 0.05 * (static_cast<double>(k / 125) + 1);
    EXPECT_NEAR(recs[k].t, t, 1e-12) << k;
    const double r = std::hypot(recs[k].x[0], recs[k].x[1]), phi = std::atan2(recs[k].x[1], recs[k].x[0]);
    EXPECT_NEAR(std::fabs(phi), 0.4, 1e-3) << "enters through an azimuthal edge " << k;
    EXPECT_TRUE(r > 0.7 && r < 1.3) << k;
  }

  const Live end = live_of("dsc0003");
  EXPECT_FALSE(end.duplicate) << "identities unique";
  const int64_t killed = std::ifstream("Kdisc1", std::ios::binary | std::ios::ate).tellg() / 128;
  EXPECT_EQ(end.n, start.n + 500 - killed);
  EXPECT_EQ(header_value<int32_t>("dsc0003", "nreassigntot"), 500);
  EXPECT_EQ(header_value<int32_t>("dsc0003", "nkilltot"), killed);
  // Mass: the evolution starts the set-up's particles at their mass divided
  // by the gap factor, and injects particles of the disc particle mass (as
  // the run-parameter file holds it) divided by it; the removed ones are of
  // either kind.
  ASSERT_EQ(start.by_mass.size(), 1u);
  const double gapfac = header_value<double>("dsc0003", "gapfac");
  ASSERT_GT(gapfac, 0.0);
  const double m0 = start.by_mass.begin()->first / gapfac;
  std::map<double, int64_t> kinds = end.by_mass;
  ASSERT_TRUE(kinds.count(m0)) << "the set-up's particles keep their mass";
  const int64_t n0_left = kinds[m0];
  kinds.erase(m0);
  ASSERT_EQ(kinds.size(), 1u) << "one mass of the injected particles";
  const double minj = kinds.begin()->first;
  EXPECT_EQ(minj, partmass() / gapfac);
  EXPECT_LE(n0_left, start.n);
  EXPECT_LE(end.n - n0_left, 500);

  // A restart of the same run from its last dump appends its records.
  const std::string before = testutil::read_file("Rdisc1");
  edit_options("2.50000E+03", "disc1");
  auto r = testutil::run_command(mpirun(np) + " evolution options </dev/null 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string after = testutil::read_file("Rdisc1");
  EXPECT_EQ(after.size(), before.size() + 250 * 72);
  EXPECT_EQ(after.substr(0, before.size()), before);
}

INSTANTIATE_TEST_SUITE_P(Inject, SectionInflow, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "np" + std::to_string(i.param); });

// A sphere with the dead-particle boundary of constant infall (90) and a
// sink at its centre, set up by "initial" and continued by "evolution" on 1,
// 2 and 3 processes (with 3 one process starts without particles): the shell
// beyond 0.9 is refilled to 150 gas particles on each process as the gas
// falls in, every refilled particle has its record and the gas's mass, and
// the counts balance.
class SphereRefill : public ::testing::TestWithParam<int> {};

TEST_P(SphereRefill, RefillsTheShellAroundTheSink) {
  const int np = GetParam();
  testutil::TempDir dir;
  testutil::write_file("setup.txt",
                       lines({"cloud1", "s", "cld0000",
                              // one sink of type 1 at rest at the centre, accretion radii 0.05 and 0.02
                              "y", "1", "1", "n", "0 0 0", "0 0 0", "1.0", "0.05", "0.02", "n",
                              // a sphere of radius 1 with the boundary 90: dead radius 1, 60 in the
                              // shell beyond 0.9 (raised below)
                              "3", "1.0", "90", "1.0", "60", "0.9",
                              // a cubic lattice of about 800 candidates, isothermal at rest
                              "1", "n", "800", "y", "u", "n", "n", "1", "1.0", "y", "i", "t", "1.0e-3", "i", "n",
                              "n", "n", "y", "n", "y", "0.01", "n"}));
  testutil::write_file("inspho", lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "0", "0", "0.0", "0", "0", "1", "1", "4",
                                        "0.1 0.1 0.1", "1", "1000.0", "0.05", "0.01", "0.001"}));
  auto s = testutil::run_command(mpirun(1) + " initial options </dev/null 2>&1");
  ASSERT_EQ(s.status, 0) << s.out;
  // Entering gas at half the escape speed, half of it tangential; 150 in
  // the shell; to t = 0.05.
  auto opts = testutil::read_lines("options");
  bool shell = false;
  for (auto& l : opts) {
    if (l.find("New Part. Vels., Nshell, and Rshell") != std::string::npos) {
      l = "   5.00000E-01  5.00000E-01    150  9.00000E-01  New Part. Vels., Nshell, and Rshell";
      shell = true;
    }
    if (l.find("Max Dynamic Time") != std::string::npos) l = "   5.00000E-02  Max Dynamic Time";
  }
  ASSERT_TRUE(shell);
  testutil::write_file("options", lines(opts));
  const Live start = live_of("cld0001");

  auto e = testutil::run_command(mpirun(np) + " evolution options </dev/null 2>&1");
  ASSERT_EQ(e.status, 0) << e.out;
  const auto recs = injtest::read_records("Rcloud1");
  ASSERT_GT(recs.size(), 10u);
  for (const auto& r : recs) EXPECT_NEAR(std::hypot(r.x[0], r.x[1], r.x[2]), 0.98, 1e-12);
  // No two processes place their new particles on the same points.
  std::map<std::vector<double>, int> places;
  for (const auto& r : recs) ++places[{r.x[0], r.x[1], r.x[2]}];
  EXPECT_EQ(places.size(), recs.size()) << "refilled particles placed on the same point";
  std::string last;
  for (int k = 1;; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "cld%04d", k);
    if (!std::ifstream(name)) break;
    last = name;
  }
  ASSERT_NE(last, "cld0001");
  const Live end = live_of(last);
  EXPECT_FALSE(end.duplicate) << "identities unique";
  const int64_t removed = header_value<int32_t>(last, "naccretetot") + header_value<int32_t>(last, "nkilltot");
  EXPECT_EQ(header_value<int32_t>(last, "nreassigntot"), static_cast<int32_t>(recs.size()));
  EXPECT_EQ(end.n, start.n + static_cast<int64_t>(recs.size()) - removed);
  // The refilled particles have the mass of the set-up's gas: the masses of
  // the end are those of the start (the gas and the sink, which accretes).
  ASSERT_EQ(start.by_mass.size(), 2u);
  const double gas = start.by_mass.begin()->first;
  EXPECT_GT(end.by_mass.count(gas) ? end.by_mass.at(gas) : 0, start.by_mass.at(gas)) << "refilled with the gas mass";
  EXPECT_EQ(end.by_mass.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Inject, SphereRefill, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "np" + std::to_string(i.param); });

}  // namespace
