// The validation problems as short end-to-end runs of the commands: "initial"
// from the problem's answers file, then "evolution" for two synchronisation
// intervals, on one and two processes.  The runs must end with status 0,
// keep the total mass to rounding, keep the linear momentum small against
// the momentum the particles carry, and keep the total energy to the
// integrator's tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"
#include "validation_support.h"

namespace {

namespace fs = std::filesystem;
using valsupport::problem_dir;
using valsupport::read_dump;
using valsupport::total_energies;
using valsupport::two_intervals;

struct Totals {
  double mass = 0, px = 0, py = 0, pz = 0, pabs = 0;
  std::size_t n = 0;
};

// Sums over the particles of every section of a dump image.
Totals dump_totals(const std::string& path) {
  const valsupport::DumpArrays a = read_dump(path);
  static const std::vector<double> none;
  auto get = [&a](const char* tag) -> const std::vector<double>& {
    const auto at = a.d.find(tag);
    return at == a.d.end() ? none : at->second;
  };
  const auto &m = get("m"), &vx = get("vx"), &vy = get("vy"), &vz = get("vz");
  const std::vector<int8_t>& phase = a.iphase;
  Totals t;
  if (vx.size() != m.size() || vy.size() != m.size() || vz.size() != m.size() || phase.size() != m.size())
    return Totals{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    // A slot left by a particle that moved to another process (phase -1)
    // holds stale values and no particle.
    if (phase[i] == -1) continue;
    ++t.n;
    t.mass += m[i];
    t.px += m[i] * vx[i];
    t.py += m[i] * vy[i];
    t.pz += m[i] * vz[i];
    t.pabs += m[i] * std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
  }
  return t;
}

std::string mpirun(int np) {
  return std::string("OMP_NUM_THREADS=2 ") + TARKU_MPIEXEC + " " + TARKU_MPIFLAGS + " -np " + std::to_string(np) + " " +
         TARKU_EXE_PATH;
}

struct Case {
  const char* problem;
  int np;
  // Placeholders of the problem's answers file and their values for the
  // short run, and the name of the first dump after the set-up.
  std::vector<std::pair<const char*, const char*>> answers;
  const char* firstdump;
  // Largest |total momentum| over the momentum the particles carry: the
  // tree's gravity is not exactly pairwise, the pressure and viscous forces
  // are, up to the rounding of their 4-byte densities and pressures.
  double momentum_tolerance;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.problem << " on " << c.np << " processes"; }

const std::vector<std::pair<const char*, const char*>> kSodShort = {
    {"\nSPACING\n", "\n0.2\n"}, {"YW", "0.6"}, {"\nUINIT\n", "\n1.35\n"}, {"\nEOS\n", "\na\n"}};

const std::vector<std::pair<const char*, const char*>> kSedovShort = {
    {"\nSPACING\n", "\n0.16\n"}, {"CORE", "0.16"}, {"\nCOLD\n", "\n1.0e-7\n"}};

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, InitialThenTwoIntervalsConserve) {
  const Case c = GetParam();
  testutil::TempDir dir;
  const std::string src = problem_dir(c.problem);
  std::string answers = testutil::read_file(src + "/setup.in");
  for (const auto& [key, value] : c.answers) {
    const std::string k(key);
    bool found = false;
    for (auto at = answers.find(k); at != std::string::npos; at = answers.find(k, at + 1)) {
      answers.replace(at, k.size(), value);
      found = true;
    }
    ASSERT_TRUE(found) << k;
  }
  testutil::write_file("setup.txt", answers);
  testutil::write_file("inspho", testutil::read_file(src + "/inspho"));
  auto r = testutil::run_command(mpirun(c.np) + " initial options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  // Two largest steps, a dump after each.
  const std::string runname = two_intervals();
  ASSERT_FALSE(HasFailure());
  r = testutil::run_command(mpirun(c.np) + " evolution options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string first(c.firstdump);
  std::string last = first;
  last.back() = '3';
  ASSERT_TRUE(fs::exists(last)) << r.out;
  const Totals a = dump_totals(first), b = dump_totals(last);
  ASSERT_GT(a.n, 100u);
  EXPECT_EQ(a.n, b.n);
  EXPECT_NEAR(b.mass, a.mass, 1e-13 * a.mass);
  // Gas at rest at the start: the total momentum stays small against the
  // momentum the particles carry.
  const double p = std::sqrt(b.px * b.px + b.py * b.py + b.pz * b.pz);
  EXPECT_GT(b.pabs, 0.0);
  EXPECT_LT(p, c.momentum_tolerance * b.pabs) << p << " " << b.pabs;
  const auto e = total_energies(runname);
  ASSERT_GE(e.size(), 3u) << testutil::read_file(runname);
  // The first summary precedes the first derivatives (no potential yet).
  const double e0 = e[1], e1 = e.back();
  EXPECT_LT(std::abs(e1 - e0), 1e-3 * std::abs(e0)) << e0 << " " << e1;
}

INSTANTIATE_TEST_SUITE_P(Problems, EndToEnd,
                         ::testing::ValuesIn(std::vector<Case>{
                             {"freefall", 1, {{"\nNPART\n", "\n600\n"}}, "cld0001", 1e-2},
                             {"freefall", 2, {{"\nNPART\n", "\n600\n"}}, "cld0001", 1e-2},
                             {"adiabatic", 1, {{"\nNPART\n", "\n600\n"}}, "cld0001", 1e-2},
                             {"adiabatic", 2, {{"\nNPART\n", "\n600\n"}}, "cld0001", 1e-2},
                             // A coarse tube, six spacings across, gamma 5/3 (about 860 particles).
                             {"sod", 1, kSodShort, "sod0001", 1e-5},
                             {"sod", 2, kSodShort, "sod0001", 1e-5},
                             // A blast in a cube of about 350 particles.
                             {"sedov", 1, kSedovShort, "sed0001", 1e-5},
                             {"sedov", 2, kSedovShort, "sed0001", 1e-5},
                         }),
                         [](const auto& i) { return std::string(i.param.problem) + "_np" + std::to_string(i.param.np); });

}  // namespace
