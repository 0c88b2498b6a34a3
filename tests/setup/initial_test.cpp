// "initial" and "planet" under mpirun.  Answer files that must be refused
// end the whole job with a non-zero status and their message, and leave the
// files of the working directory as they were (an older dump of the same
// name survives, no run-parameter file appears); a complete one writes the
// first dump and the run-parameter file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "setup/setupfix.h"
#include "support/dumpbytes.h"
#include "support/testutil.h"

namespace {

struct Refusal {
  const char* name;
  int np;
  std::vector<std::string> records;  // empty: no setup.txt at all
  const char* message;
};

// Test names show the case, not its bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

std::vector<std::string> with(std::vector<std::string> recs, std::size_t at, const std::string& value) {
  recs[at] = value;
  return recs;
}

std::vector<std::string> cut(std::vector<std::string> recs, std::size_t n) {
  recs.resize(n);
  return recs;
}

// A whole disc from radius 0.5 to 2 of 3000 particles in the cylindrical
// distribution (density variations "d", cylindrical coordinates), around
// two point masses, one in each half-space; adiabatic, at rest.
std::vector<std::string> disc_records() {
  return {"disc1", "s", "dsc0000",
          "y", "2", "1", "n", "1.2 0.3 -0.01", "0 0.9 0", "0.001", "-1.0 0.5 0.01", "0 -0.9 0", "0.002",
          "0.05", "0.05", "n",                               // point masses, accretion radii, no creation
          "10", "2.0 0.5 0.05", "u", "0.05", "0",            // the disc, h/r 0.05, planet radius, no boundary
          "3", "n", "3000", "y", "d", "2", "n", "1.0", "y",  // 3000 particles, cylindrical, signorm 1
          "i", "u", "1.0", "a", "n", "n", "n", "n", "n", "n", "n"};
}

// Cartesian mass variations in steps with one region, whose check is
// answered "x".
std::vector<std::string> region_check_x() {
  auto a = setuptest::variant_a();
  a[12] = "m";
  a[13] = "1";
  const std::vector<std::string> more = {"n", "s", "1", "-1", "1", "-1", "1", "-1", "1", "1.0", "x"};
  a.insert(a.begin() + 14, more.begin(), more.end());
  return a;
}

// A random sphere weighted by a velocity file of the given name.
std::vector<std::string> weight_file(const std::string& name) {
  auto a = setuptest::variant_a();
  a[8] = "3";
  a[10] = "200";
  a[12] = "d";
  const std::vector<std::string> more = {"3", "v", name, "8"};
  a.insert(a.begin() + 13, more.begin(), more.end());
  return a;
}

// A turbulent velocity field read from three files, the first one named.
std::vector<std::string> velocity_files(const std::string& first) {
  auto a = setuptest::variant_a();
  a[26] = "p";
  const std::vector<std::string> more = {"n", first, "vy", "vz", "8", "1.0", "n"};
  a.insert(a.begin() + 27, more.begin(), more.end());
  return a;
}

// Velocity variations with an empty coordinate answer.
std::vector<std::string> velocity_coords_empty() {
  auto a = setuptest::variant_a();
  a[26] = "v";
  a.insert(a.begin() + 27, "0");
  return a;
}

// A cloud of constant angular momentum without point masses, with the
// infall boundary given, set rotating.
std::vector<std::string> angular_momentum_cloud(const std::string& ibound) {
  return {"cloud1", "s", "cld0000", "n", "n", "6", "1.0", "0.5", "0.0", ibound, "0.01", "10", "0.5",
          "1", "n", "2000", "y", "u", "n", "n", "1", "1.0", "y", "i", "t", "10.0", "i", "n", "n", "n", "y", "r",
          "y", "0.01", "n"};
}

std::vector<Refusal> refusals() {
  using setuptest::variant_a;
  using setuptest::variant_b;
  auto a = variant_a();
  auto rotated_cube = variant_b();
  // A cube turned by 45 degrees about y reaches outside its box bounds,
  // where no displacement of amplitude 0 brings its corners back.
  rotated_cube[14] = "y";
  rotated_cube.insert(rotated_cube.begin() + 15, "45.0");
  rotated_cube[rotated_cube.size() - 7] = "y";
  rotated_cube.insert(rotated_cube.end() - 6, "0.0");
  std::vector<std::string> hollow = {"hollow", "s", "cld0000", "n", "n", "2", "1.0 1.0", "0", "3", "n", "100", "y",
                                     "u", "y", "2.0"};
  std::vector<std::string> pm11 = {"cloud1", "s", "cld0000", "y", "11"};
  std::vector<std::string> pm7 = {"cloud1", "s", "cld0000", "y", "1", "7"};
  return {
      {"CutFile", 2, cut(a, 14), "ERROR - end of setup.txt after record 14: no answer to \"Do you want to rotate"},
      {"LetterForANumber", 2, with(a, 10, "twenty"),
       "ERROR - setup.txt record 11: unreadable answer to \"Enter number of particles to use in  the simulation\": "
       "expected an integer"},
      {"ElevenPointMasses", 2, pm11, "must lie between 0 and 10, not 11"},
      {"PointMassTypeSeven", 2, pm7, "must be a point-mass type from 1 to 6, not 7"},
      {"LongRunName", 2, with(a, 0, "a-run-name-of-21-char"), "is longer than 20 characters: 'a-run-name-of-21-char'"},
      {"LongDumpName", 2, with(a, 2, "cld00000"), "is longer than 7 characters"},
      {"DumpNameNotPlain", 2, with(a, 2, "../cld0"), "dump name '../cld0' refused"},
      {"NoAnswerFile", 2, {}, "ERROR - cannot open setup.txt"},
      {"ThreeProcesses", 3, a, ": ZERO PARTICLES SET"},
      {"UnknownInitialisation", 2, with(a, 1, "sketch"), "unknown type of initialization 'sketch'"},
      {"MergeResultNamesAnInput", 1, {"merged", "e", "cld0001", "cld0002", "cld0001"},
       "it names one of the two dumps merged"},
      {"MergeInputMissing", 1, {"merged", "e", "nobody", "cld0001", "result"}, "cannot open"},
      {"MergeOnTwoProcesses", 2, with(a, 1, "exist"), "the merge of two bodies (exist) runs on one process, not 2"},
      {"ZeroParticlesWanted", 2, with(a, 10, "0"), "must be positive, not 0"},
      // A gas without mass: before, the smoothing-length pass searched in vain.
      {"ZeroTotalMass", 2, with(variant_b(), 16, "0.0"), "must be a finite positive number, not 0.0E+00"},
      {"NegativeSpacing", 2, with(variant_b(), 10, "-0.25"), "must be a finite positive number, not -2.5E-01"},
      {"ZeroVolume", 2, with(variant_b(), 6, "-1 1 -1 1 1 1"), "must be finite and positive"},
      {"CylindricalMassVariations", 2, with(with(a, 12, "m"), 13, "2"), "NOT IMPLEMENTED"},
      {"CondensationProfileUnknown", 2, with(a, 13, "y"), "unreadable answer to \"Do you want exp[-3 x^2]"},
      {"ImpossiblePerturbation", 2, rotated_cube, "cannot move every particle inside the box"},
      {"ImpossibleRandomLattice", 2, hollow, "random lattice: no position"},
      {"RandomLatticeBeyondTheSlots", 2, with(with(with(a, 8, "3"), 10, "2000000"), 13, "1"),
       "slots per process: the lattice does not fit"},
      {"RunNameOfTheRunParameterFile", 2, with(a, 0, "options"), "gives the name of the run-parameter file"},
      {"RunNameInTheDumpSeries", 2, with(a, 0, "cld0005"), "gives a dump-file name of the run"},
      {"DiscSectionNeedsTheGapTable", 2, with(a, 7, "100"), "tables/gaptbl"},
      // Menu answers that the menu does not take name themselves and their
      // own record; before, the menu was shown again and the next record,
      // the answer to another question, was taken for this one.
      {"GeometryOutOfRange", 2, with(a, 5, "42"),
       "ERROR - setup.txt record 6: the answer 42 to \"INITIAL CLOUD GEOMETRY\" is refused: the menu takes 1 to 10"},
      {"BoundaryNotInTheMenu", 2, with(a, 7, "12"),
       "setup.txt record 8: the answer 12 to \"Do you want boundaries?\" is refused: the menu takes 0 to 11, 90, 91, "
       "100, 102 or 103"},
      {"SpacingOrNumberLetter", 2, with(a, 9, "x"), "setup.txt record 10: the answer 'x' to \"Do you want to enter"},
      {"DensityVariationLetter", 2, with(a, 12, "z"),
       "setup.txt record 13: the answer 'z' to \"What density variations:\" is refused: the menu takes m, d or u"},
      {"DensityVariationCoordinates", 2, with(with(a, 12, "m"), 13, "4"),
       "setup.txt record 14: the answer 4 to \"Coords for density variations: Cartesian    (1)\" is refused: the "
       "menu takes 1 to 3"},
      {"RegionCheckLetter", 2, region_check_x(), "the answer 'x' to \"Is region  1 correct (y/n)?\" is refused"},
      {"ThermalLetter", 2, with(a, 19, "k"), "setup.txt record 20: the answer 'k' to \"Do you want to enter:\""},
      {"EquationOfStateLetter", 2, with(a, 21, "m"),
       "setup.txt record 22: the answer 'm' to \"Equation of state/Energy calculation:\" is refused"},
      {"RadiativeEquationOfState", 2, with(a, 21, "r"),
       "setup.txt record 22: the answer 'r' to \"Equation of state/Energy calculation:\" is refused: the radiative "
       "equation of state is not available in this build"},
      {"PressureVariationsAnswer", 2, with(a, 22, "Y"),
       "setup.txt record 23: the answer 'Y' to \"Do you want pressure variations (y/n)\" is refused"},
      {"EmptyVelocityCoordinates", 2, velocity_coords_empty(), "the answer 0 to \"Coords for velocity variations"},
      // A gas without a positive energy: before, "evolution" stopped on it
      // at its first equation of state.
      {"ZeroTemperature", 2, with(a, 20, "0.0"),
       "setup.txt record 21: the answer 0.0E+00 to \"Value of initial average temperature in kelvin:\" is refused: "
       "the temperature of the gas must be a finite positive number"},
      {"NegativeTemperature", 2, with(a, 20, "-10.0"), "the temperature of the gas must be a finite positive number"},
      {"TemperatureOfInfiniteEnergy", 2, with(a, 20, "1e308"),
       "the temperature of the gas must be a finite positive number"},
      {"NegativeSoundSpeed", 2, with(with(a, 19, "s"), 20, "-0.5"),
       "setup.txt record 21: the answer -5.0E-01 to \"Value of sound speed in units of\" is refused: the sound speed "
       "of the gas must be a finite positive number"},
      {"ZeroSoundSpeed", 2, with(with(a, 19, "s"), 20, "0"), "the sound speed of the gas must be a finite positive"},
      {"ZeroInternalEnergy", 2, with(with(a, 19, "u"), 20, "0"), "the internal energy of the gas must be a finite"},
      // The energies of a disc geometry, H^2/(gamma (gamma - 1)), need gamma
      // above 1: before, every energy was infinite or negative.
      {"DiscWithTheIsothermalLaw", 2, with(disc_records(), 33, "i"),
       "setup.txt record 34: the answer 'i' to \"Equation of state/Energy calculation:\" is refused: the disc "
       "energies H^2/(gamma (gamma - 1)) of geometry 10 need gamma above 1, not 1.0E+00"},
      {"DiscWithAPolytropeOfGammaOne", 2, with(with(disc_records(), 33, "p"), 34, "1.0"),
       "the answer 1.0E+00 to \"Enter gamma\" is refused: the disc energies"},
      // The cloud of constant angular momentum turns about its point masses:
      // without them, every velocity was NaN and the dump was written.
      {"ConstantAngularMomentumWithoutPointMasses90", 2, angular_momentum_cloud("90"),
       "the answer 'r' to \"Do you want          rotation : (r)\" is refused: the cloud of constant angular "
       "momentum (geometry 6) with boundary 90 turns at a fraction of the circular speed about its point masses, and "
       "their mass is 0.0E+00"},
      {"ConstantAngularMomentumWithoutPointMasses91", 2, angular_momentum_cloud("91"), "with boundary 91 turns"},
      // Names of the velocity files: refused when longer than their field
      // (before, cut to it) and when they are not plain names of the working
      // directory.
      {"LongWeightFileName", 2, weight_file("velocity-file-21-char"),
       "the answer to \"Enter name of file\" is longer than 20 characters: 'velocity-file-21-char'"},
      {"WeightFileNotPlain", 2, weight_file("grids/vx.dat"), "velocity file name 'grids/vx.dat' refused"},
      {"VelocityFileNotPlain", 2, velocity_files("../vx"), "velocity file name '../vx' refused"},
  };
}

class InitialRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(InitialRefuses, EndsTheJobAndChangesNoFile) {
  const Refusal& c = GetParam();
  testutil::TempDir dir;
  if (!c.records.empty()) testutil::write_file("setup.txt", setuptest::lines(c.records));
  testutil::write_file("inspho", setuptest::inspho());
  testutil::write_file("cld0001", "an older dump");
  auto r = testutil::run_command("OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                                 " -np " + std::to_string(c.np) + " " + TARKU_EXE_PATH + " initial options </dev/null");
  EXPECT_TRUE(testutil::failed_with(r, c.message));
  EXPECT_EQ(testutil::read_file("cld0001"), "an older dump");
  EXPECT_NE(testutil::run_command("test -e options").status, 0) << "a run-parameter file was written";
}

INSTANTIATE_TEST_SUITE_P(Setup, InitialRefuses, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The whole road of "initial" on two processes, with the smoothing lengths
// of a first derivative evaluation: the first dump and the run-parameter
// file appear, naming the run and the dump.
TEST(InitialCommand, WritesTheFirstDumpAndTheRunParameterFile) {
  testutil::TempDir dir;
  auto recs = setuptest::variant_a();
  recs.back() = "y";
  testutil::write_file("setup.txt", setuptest::lines(recs));
  testutil::write_file("inspho", setuptest::inspho());
  auto r = testutil::run_command("OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                                 " -np 2 " + TARKU_EXE_PATH + " initial options </dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("MPI Set particles npart:  10432"), std::string::npos);
  EXPECT_NE(r.out.find(" END OF SETUP"), std::string::npos);
  EXPECT_NE(r.out.find("min h ="), std::string::npos);
  const auto opts = testutil::read_lines("options");
  ASSERT_GE(opts.size(), 2u);
  EXPECT_EQ(opts[0].substr(0, 6), "cloud1");
  EXPECT_EQ(opts[1].substr(0, 7), "cld0001");
  EXPECT_GT(testutil::read_file("cld0001").size(), 10432u * 8 * 5);
}

}  // namespace

namespace {

using Particle = std::array<double, 5>;  // x, y, z, m, h

// The particles of a dump written by "initial", gas and point masses apart,
// each sorted.
void dump_particles(const std::string& file, std::vector<Particle>& gas, std::vector<Particle>& pm) {
  gas.clear();
  pm.clear();
  for (auto& s : testutil::dump_sections(file)) {
    const std::string& kinds = s["iphase"];
    const char* names[5] = {"x", "y", "z", "m", "h"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      Particle p;
      for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(s[names[k]].size(), 8 * kinds.size()) << names[k];
        std::memcpy(&p[static_cast<std::size_t>(k)], s[names[k]].data() + 8 * i, 8);
      }
      (kinds[i] == 0 ? gas : pm).push_back(p);
    }
  }
  std::sort(gas.begin(), gas.end());
  std::sort(pm.begin(), pm.end());
}

// "initial" with the cylindrical distribution of a whole disc (density
// variations "d", cylindrical coordinates) around two point masses, one in
// each half-space: on one and on two processes the same gas, within the
// disc's radii, clear of both point masses, of the disc mass its surface
// density gives; and each point mass once with its own mass.
TEST(InitialCommand, CylindricalDiscIsOneSetOnOneAndTwoProcesses) {
  const std::vector<std::string> recs = disc_records();
  // Shock heating and work for the adiabatic law.
  const std::string inspho = setuptest::lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "1", "1", "0.0", "0", "0", "1",
                                               "1", "4", "0.1 0.1 0.1", "1", "1000.0", "0.05", "0.01", "0.001"});
  std::vector<Particle> gas[2], pm[2];
  for (int np : {1, 2}) {
    testutil::TempDir dir;
    testutil::write_file("setup.txt", setuptest::lines(recs));
    testutil::write_file("inspho", inspho);
    auto r = testutil::run_command("OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                                   " -np " + std::to_string(np) + " " + TARKU_EXE_PATH + " initial options </dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("MPI Set particles npart:  3002"), std::string::npos) << r.out;
    dump_particles("dsc0001", gas[np - 1], pm[np - 1]);
  }
  ASSERT_EQ(gas[0].size(), 3000u);
  EXPECT_EQ(gas[0], gas[1]);
  ASSERT_EQ(pm[0].size(), 2u);
  EXPECT_EQ(pm[0], pm[1]);
  EXPECT_EQ(pm[0][0][3], 0.002);
  EXPECT_EQ(pm[0][1][3], 0.001);
  // The mass of the surface density 75 signorm r^-1/2 g/cm^2 (r in code
  // units) between the radii, in the mass unit of the dump; pi as stored.
  const double au52 = 5.2 * 1.496e13, pi = 3.141592653589, umass = 1.991e33;
  const double disc = 100.0 * au52 * au52 * pi * (std::pow(2.0, 1.5) - std::pow(0.5, 1.5)) * 1.0 / umass;
  double m = 0;
  for (const Particle& p : gas[0]) {
    const double r = std::hypot(p[0], p[1]);
    EXPECT_GE(r, 0.5);
    EXPECT_LE(r, 2.0);
    for (const Particle& q : pm[0])
      EXPECT_GT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 2.1 * 0.05 * 1.2);
    m += p[3];
  }
  EXPECT_NEAR(m, disc, 1e-12 * disc);
}

}  // namespace
