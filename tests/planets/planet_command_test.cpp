// The command "planet" as users run it: answers on standard input, under
// mpirun.  A table of answer scripts covers the geometries and planet kinds
// (fixed-width lines compared exactly, free-format lines by their tokens,
// the first dump and the run-parameter file read back); the re-asked and
// refused answers; one and two processes writing the same particle set;
// and the shipped demonstration advanced by "evolution".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/dumpbytes.h"
#include "support/testutil.h"

namespace {

struct Particle {
  double x, y, z, m, vx, vy, vz, u;
  int kind;
};

// Every live particle of a dump, by identity (all sections).
std::map<int64_t, Particle> read_dump(const std::string& file) {
  auto sections = testutil::dump_sections(file, true);
  std::map<int64_t, Particle> v;
  for (auto& s : sections) {
    if (!s.count("iunique") || !s.count("iphase") || !s.count("u")) continue;
    const std::size_t n = s["iunique"].size() / 8;
    auto real = [&](const char* nm, std::size_t i) {
      double d = 0;
      std::memcpy(&d, s[nm].data() + 8 * i, 8);
      return d;
    };
    for (std::size_t i = 0; i < n; ++i) {
      const int kind = static_cast<int8_t>(s["iphase"][i]);
      if (kind < 0) continue;
      int64_t id = 0;
      std::memcpy(&id, s["iunique"].data() + 8 * i, 8);
      EXPECT_EQ(v.count(id), 0u) << file << " identity " << id << " twice";
      v[id] = Particle{real("x", i), real("y", i), real("z", i), real("m", i), real("vx", i),
                       real("vy", i), real("vz", i), real("u", i), kind};
    }
  }
  return v;
}

std::string lines(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  return s;
}

// Legacy options of a disc run: pressure, viscosity, shock heating and PdV
// work on; intervals of 0.1 up to 0.3.
std::string inspho() {
  return lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "1", "1", "0.0", "0", "0", "1", "1", "4", "0.1 0.1 0.1", "1",
                "1000.0", "0.3", "0.1", "0.001"});
}

// A gap table of factors between 0.1 and 1.
void write_gap_table() {
  std::ostringstream t;
  t << "0.0 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.7\n";
  const double ms[6] = {3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3};
  for (int i = 0; i < 6; ++i) {
    t << ms[i];
    for (int j = 0; j < 8; ++j) t << " " << 1.0 - 0.1 * i - 0.05 * j;
    t << "\n";
  }
  ASSERT_EQ(system("mkdir -p tables"), 0);
  testutil::write_file("tables/gaptbl", t.str());
}

testutil::ChildResult planet(int np, const std::vector<std::string>& answers, const std::string& options = inspho()) {
  testutil::write_file("answers", lines(answers));
  testutil::write_file("inspho", options);
  return testutil::run_command("SPH_HOME=$PWD/ OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " +
                               TARKU_MPIFLAGS + " -np " + std::to_string(np) + " " + TARKU_EXE_PATH +
                               " planet options <answers 2>&1");
}

int count(const std::string& out, const std::string& line) {
  int n = 0;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) n += l == line;
  return n;
}

bool has_line(const std::string& out, const std::string& line) { return count(out, line) > 0; }

// The tokens of the free-format line that begins with text (after its
// leading blank), as numbers; empty when there is none.
std::vector<double> numbers_after(const std::string& out, const std::string& text) {
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) {
    if (l.rfind(" " + text, 0) != 0) continue;
    std::istringstream r(l.substr(1 + text.size()));
    std::vector<double> v;
    for (std::string tok; r >> tok;) {
      try {
        v.push_back(std::stod(tok));
      } catch (...) {
      }
    }
    return v;
  }
  return {};
}

const std::vector<std::string> head = {"disc1", "s", "dsc0000"};
std::vector<std::string> script(std::vector<std::string> body) {
  std::vector<std::string> s = head;
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// Closing answers of a gas disc: no recentring, no self-gravity, Keplerian
// rotation about a unit mass, dtmax kept, smoothing lengths made.
const std::vector<std::string> kepler_close = {"n", "n", "k", "1.0", "n", "y"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Script {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> exact;  // lines that must appear as they stand
  int ngas, nsolid, nsink;
};
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

std::vector<Script> scripts() {
  return {
      {"PotentialPlanetInASection",
       // (no smoothing lengths here: the section set-up of the injection runs computes them)
       script({"1", "1", "9", "0.001", "0.01", "0.3 0.05 0.4", "n", "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n",
               "n"}),
       {" PARTICLE SET UP ", " in units of    7.77920E+13(cm): variation, and the disk height to",
        " Total number of particles set :     400", "      400 particles have been set", " END OF SETUP"},
       400, 0, 0},
      {"SinksInAWholeDisc",
       script({"1", "2", "1", "1", "1.0", "0.5", "0", "0.001", "0.01", "2.0 0.5 0.05", "u", "-1", "g", "400", "1.0",
               "a"}) + kepler_close,
       {" Enter semi-major axis of planet  1", " Enter radius for planet  1", " in units of    7.77920E+13(cm): rmaxd, rmind,"},
       400, 0, 1},
      {"EmptySection", script({"2", "9", "0.3 0.05 0.4", "n", "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n", "n"}),
       {"      400 particles have been set", " END OF SETUP"}, 400, 0, 0},
      {"MixedWholeDisc",
       script({"1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-1", "b", "300", "1.0", "200", "0.1", "0.05",
               "0.6 1.8", "10", "3", "0", "0.01", "n", "n", "a", "n", "n", "1.0", "n", "y"}),
       {"You have opted to model gas and planetesimals.", " for both gas and plantesimal particles.",
        "Please enter the maximum eccentricity: ", "Enter radius of plantesimals in km"},
       300, 200, 0},
      {"MigratingPotentialPlanet",
       script({"1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-2", "p", "400", "0.1", "0.05", "0.6 1.8",
               "0.001", "y", "1.0", "y", "0.8", "n", "a", "n", "n", "1.0", "n", "y"}),
       {"Enter migration rate in AU/Myr (+ve outwards)", "Enter radius at which to stop (code units)"}, 0, 400, 0},
  };
}

class PlanetScripts : public ::testing::TestWithParam<Script> {};

TEST_P(PlanetScripts, WriteTheFirstDumpAndTheRunParameterFile) {
  const Script& c = GetParam();
  testutil::TempDir dir;
  write_gap_table();
  auto r = planet(1, c.answers);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has_line(r.out, " The random seed is -6485"));
  for (const auto& l : c.exact) EXPECT_TRUE(has_line(r.out, l)) << "missing line '" << l << "'";
  const auto opts = testutil::read_lines("options");
  ASSERT_GE(opts.size(), 2u);
  EXPECT_EQ(opts[1].substr(0, 7), "dsc0001");
  const auto parts = read_dump("dsc0001");
  int ngas = 0, nsolid = 0, nsink = 0;
  double mass = 0;
  for (const auto& [id, q] : parts) {
    ngas += q.kind == 0;
    nsolid += q.kind == 11;
    nsink += q.kind >= 1 && q.kind <= 6;
    if (q.kind == 0 || q.kind == 11) mass += q.m;
    EXPECT_TRUE(std::isfinite(q.u) && std::isfinite(q.vx) && std::isfinite(q.x)) << id;
  }
  EXPECT_EQ(ngas, c.ngas);
  EXPECT_EQ(nsolid, c.nsolid);
  EXPECT_EQ(nsink, c.nsink);
  // The masses add up to the total that gave rhozero.
  const auto rz = numbers_after(r.out, " rhozero = ");
  ASSERT_GE(rz.size(), 1u);
  const bool section = c.answers[4] == "9" || c.answers[5] == "9";
  const double volume = section ? (1.3 * 1.3 - 0.7 * 0.7) * 0.05 * 2 * M_PI : 0.2 * M_PI * (4.0 - 0.25);
  EXPECT_NEAR(mass / (rz[0] * volume), 1.0, 1e-6);
  // The free-fall time of that density.
  const auto tff = numbers_after(r.out, "The free-fall time in code units is ");
  ASSERT_EQ(tff.size(), 1u);
  EXPECT_NEAR(tff[0], std::sqrt(3 * M_PI / (32 * rz[0])), 1e-6 * tff[0]);
  // Gas of a whole disc: Keplerian about the unit mass, energies from the
  // aspect ratio (u = (H/R)^2 / (R gamma (gamma - 1))).
  if (!section)
    for (const auto& [id, q] : parts) {
      if (q.kind != 0) continue;
      const double rr = std::hypot(q.x, q.y), vk = 1 / std::sqrt(rr);
      ASSERT_NEAR(q.vx, -q.y / rr * vk, 1e-12);
      ASSERT_NEAR(q.vy, q.x / rr * vk, 1e-12);
      ASSERT_EQ(q.vz, 0.0);
      ASSERT_NEAR(q.u, 0.0025 / (rr * 10.0 / 9.0), 1e-12 * q.u);
    }
}

// The dialogue's part of the output: from the seed line to the last
// question, before the run preparation reports.
std::vector<std::string> transcript(const std::string& out) {
  std::vector<std::string> t;
  std::istringstream s(out);
  bool in = false;
  for (std::string l; std::getline(s, l);) {
    if (l == " The random seed is -6485") in = true;
    if (in) t.push_back(l);
    if (in && l == " to have similar number of neighbours ? (y/n) ") break;
  }
  return t;
}

// Free-format lines compare by tokens (numbers to rounding), all others
// exactly.
bool same_line(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::istringstream x(a), y(b);
  std::vector<std::string> ta, tb;
  for (std::string t; x >> t;) ta.push_back(t);
  for (std::string t; y >> t;) tb.push_back(t);
  if (ta.size() != tb.size() || ta.empty() || a[0] != ' ' || b[0] != ' ') return false;
  bool numeric = false;
  for (std::size_t k = 0; k < ta.size(); ++k) {
    if (ta[k] == tb[k]) continue;
    char* ea = nullptr;
    char* eb = nullptr;
    const double va = std::strtod(ta[k].c_str(), &ea), vb = std::strtod(tb[k].c_str(), &eb);
    if (*ea || *eb || std::abs(va - vb) > 1e-9 * std::max(std::abs(va), std::abs(vb))) return false;
    numeric = true;
  }
  return numeric;
}

TEST_P(PlanetScripts, TranscriptMatchesTheGoldenOne) {
  const Script& c = GetParam();
  std::string golden = __FILE__;
  golden = golden.substr(0, golden.rfind('/')) + "/golden/" + c.name + ".txt";
  testutil::TempDir dir;
  write_gap_table();
  auto r = planet(1, c.answers);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto got = transcript(r.out);
  if (std::getenv("PLANET_WRITE_GOLDEN")) {
    std::string t;
    for (const auto& l : got) t += l + "\n";
    testutil::write_file(golden, t);
  }
  const auto want = testutil::read_lines(golden);
  ASSERT_GT(want.size(), 20u) << golden;
  for (std::size_t k = 0; k < std::max(want.size(), got.size()); ++k) {
    const std::string w = k < want.size() ? want[k] : "<none>", g = k < got.size() ? got[k] : "<none>";
    ASSERT_TRUE(same_line(w, g)) << "line " << k + 1 << "\n want '" << w << "'\n got  '" << g << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Planet, PlanetScripts, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<Script>& i) { return std::string(i.param.name); });

TEST(PlanetDialogue, SinkPlanetAtApocentreAndTheAnswersThatAreAskedAgain) {
  testutil::TempDir dir;
  auto r = planet(1, script({"3", "1", "2", "11", "1", "1", "1.0", "0.5", "0", "0.001", "0.01", "2.0 0.5 0.05", "u", "-1",
                             "g", "1001001", "0", "400", "1.0", "t", "z", "p", "1.4", "y", "2", "n", "n", "k", "1.0",
                             "n", "n"}),
               // a polytropic law: no shock heating, no PdV work
               lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "0", "0", "0.0", "0", "0", "1", "1", "4", "0.1 0.1 0.1", "1",
                      "1000.0", "0.3", "0.1", "0.001"}));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(r.out, "Model a planet (1), or an empty disc(2)?"), 2);
  EXPECT_EQ(count(r.out, " Enter number of planets"), 2);
  EXPECT_EQ(count(r.out, " INITIAL CLOUD GEOMETRY "), 0);
  EXPECT_TRUE(has_line(r.out, " Total number of particles needed : 1001001"));
  EXPECT_TRUE(has_line(r.out, " this number EXCEEDS the dimensions set to  1001000"));
  EXPECT_EQ(count(r.out, " try again."), 1);
  EXPECT_EQ(count(r.out, " Enter number of particles to use in  the simulation "), 3);
  EXPECT_EQ(count(r.out, " Equation of state/Energy calculation:"), 3);
  EXPECT_EQ(numbers_after(r.out, "Planet placed at "), std::vector<double>{1.5});
  EXPECT_EQ(numbers_after(r.out, "RK2 = "), std::vector<double>{3.0});
  EXPECT_TRUE(has_line(r.out, " Warning: uset being called without rho set"));
  const auto parts = read_dump("dsc0001");
  ASSERT_TRUE(parts.count(1));
  const Particle& s = parts.at(1);
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.x, 1.5);
  EXPECT_EQ(s.y, 0.0);
  EXPECT_NEAR(s.vy, std::sqrt(1.0 / 3.0), 1e-15);
  EXPECT_EQ(numbers_after(r.out, "Planet  1  vel "), std::vector<double>{s.vy});
  // Both accretion radii are the planet's radius.
  const std::string opts = testutil::read_file("options");
  EXPECT_NE(opts.find("   1.00000E-02  Outer Accretion Radius\n   1.00000E-02  Inner Accretion Radius\n"),
            std::string::npos)
      << opts;
}

TEST(PlanetDialogue, LogarithmicSurfaceDensityGivesTheLogarithmicMass) {
  testutil::TempDir dir;
  auto r = planet(1, script({"2", "10", "2.0 0.5 0.05", "u", "-2", "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n",
                             "n"}));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto rz = numbers_after(r.out, " rhozero = ");
  ASSERT_EQ(rz.size(), 2u);
  const double udens = rz[1] / rz[0];
  const double udist = 5.2 * 1.496e13;
  const double umass = udens * udist * udist * udist;
  const double totmas = rz[0] * 0.2 * M_PI * (4.0 - 0.25);
  EXPECT_NEAR(totmas / (2 * M_PI * 75 * udist * udist * std::log(4.0) / umass), 1.0, 1e-3);
}

struct Refusal {
  const char* name;
  std::vector<std::string> answers;
  const char* message;
};
void PrintTo(const Refusal& s, std::ostream* os) { *os << s.name; }

class PlanetRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(PlanetRefuses, EndsTheJobNonZeroAndWritesNoRunParameterFile) {
  const Refusal& c = GetParam();
  testutil::TempDir dir;
  auto r = planet(2, c.answers);
  EXPECT_TRUE(testutil::failed_with(r, c.message));
  EXPECT_NE(testutil::run_command("test -e options").status, 0) << "a run-parameter file was written";
  EXPECT_NE(testutil::run_command("test -e dsc0001").status, 0) << "a dump was written";
}

INSTANTIATE_TEST_SUITE_P(
    Planet, PlanetRefuses,
    ::testing::ValuesIn(std::vector<Refusal>{
        {"EndOfInput", script({"1", "1", "10", "0.001"}), "ERROR - end of standard input after record 7"},
        {"EndOfInputInAMenu", script({"7", "8"}), "ERROR - end of standard input after record 5"},
        {"UnreadableMass", script({"1", "1", "10", "a lot"}), "unreadable answer to \"Enter planet mass\""},
        {"LetterForTheModel", script({"x"}), "expected a digit"},
        {"SectionOfPlanetesimals", script({"2", "9", "0.3 0.05 0.4", "n", "p", "100"}),
         "Not implemented, not likely to be."},
        {"EccentricSinkMigrating",
         script({"1", "2", "1", "1", "1.0", "0.1", "0", "0.001", "0.01", "2.0 0.5 0.05", "u", "-1", "p", "100", "0.1",
                 "0.05", "0.6 1.8", "0.001", "y"}),
         "orbit is not currently implemented"},
        // A section without radial extent: before, 10^7 draws found no
        // position; a disc whose outer radius lies inside its inner one: before,
        // negative masses gave smoothing lengths that were not numbers.
        {"SectionWithoutRadialExtent", script({"2", "9", "0 0.05 0.4", "n", "g", "400"}),
         "must give 0 < variation < 1, h/r > 0 and phirange > 0, not 0.0E+00"},
        {"DiscOuterRadiusInsideInner", script({"2", "10", "1.0 2.0 0.5", "u", "-1", "g", "400"}),
         "must give 0 <= rmind < rmaxd and h/r > 0, not rmaxd 1.0E+00, rmind 2.0E+00"},
        // A disc of no known content: before, massless particles without
        // smoothing lengths reached the density pass.
        {"DiscOfUnknownContent", script({"2", "10", "2.0 0.5 0.05", "u", "-1", "t", "400"}),
         "must be g, p or b, not 't'"},
        {"BetaCoolingWithoutASink", script({"2", "10", "2.0 0.5 0.05", "u", "-1", "g", "400", "1.0", "c"}),
         "(beta cooling) needs a sink planet, and the disc has none"},
    }),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(PlanetDialogue, EccentricitiesOfOneAndAboveAreAskedAgain) {
  testutil::TempDir dir;
  auto r = planet(1, script({"2", "10", "2.0 0.5 0.05", "u", "-1", "p", "200", "1.0", "1.5", "0.2", "0.05", "0.6 1.8",
                             "0.001", "n", "a", "n", "n", "1.0", "n", "n"}));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(r.out, "Please enter the maximum eccentricity: "), 3);
  const auto parts = read_dump("dsc0001");
  ASSERT_EQ(parts.size(), 200u);
  for (const auto& [id, q] : parts) EXPECT_EQ(q.kind, 11);
}

// The same answers on one and on two processes: the same particles, each
// once, with the same positions, velocities, masses and energies.
TEST(PlanetCommand, TwoProcessesWriteTheParticleSetOfOne) {
  testutil::TempDir dir;
  const auto answers = script({"1", "2", "1", "1", "1.0", "0", "0", "0.001", "0.01", "2.0 0.5 0.05", "u", "-1", "b",
                               "300", "1.0", "200", "0.1", "0.05", "0.6 1.8", "10", "3", "0", "0.01", "n", "n", "a", "n",
                               "n", "1.0", "n", "y"});
  auto r1 = planet(1, answers);
  ASSERT_EQ(r1.status, 0) << r1.out;
  const auto one = read_dump("dsc0001");
  auto r2 = planet(2, answers);
  ASSERT_EQ(r2.status, 0) << r2.out;
  const auto two = read_dump("dsc0001");
  ASSERT_EQ(one.size(), 501u);
  ASSERT_EQ(two.size(), one.size());
  for (const auto& [id, a] : one) {
    ASSERT_TRUE(two.count(id)) << id;
    const Particle& b = two.at(id);
    EXPECT_EQ(std::memcmp(&a, &b, offsetof(Particle, kind)), 0) << "particle " << id;
    EXPECT_EQ(a.kind, b.kind);
  }
}

// The shipped demonstration: "planet" writes the first dump and
// "evolution" advances it three intervals, on one and on two processes.
TEST(PlanetCommand, ShippedDemoSetsUpAndEvolves) {
  std::string src = __FILE__;
  src = src.substr(0, src.rfind("/tests/")) + "/demo/planet/";
  for (int np : {1, 2}) {
    testutil::TempDir dir;
    ASSERT_EQ(system(("cp '" + src + "inspho' '" + src + "planet.txt' .").c_str()), 0);
    const std::string run = "OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS + " -np " +
                            std::to_string(np) + " " + TARKU_EXE_PATH;
    auto s = testutil::run_command(run + " planet options <planet.txt 2>&1");
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(read_dump("dsc0001").size(), 5000u);
    auto e = testutil::run_command(run + " evolution options </dev/null 2>&1");
    ASSERT_EQ(e.status, 0) << e.out;
    const auto last = read_dump("dsc0004");
    // A few particles leave the disc across its edges.
    ASSERT_GT(last.size(), 4900u) << np;
    ASSERT_LE(last.size(), 5000u) << np;
    for (const auto& [id, q] : last) ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.u)) << id;
  }
}

}  // namespace
