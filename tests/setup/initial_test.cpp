// "initial" and "planet" under mpirun.  Answer files that must be refused
// end the whole job with a non-zero status and their message, and leave the
// files of the working directory as they were (an older dump of the same
// name survives, no run-parameter file appears); a complete one writes the
// first dump and the run-parameter file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "setup/setupfix.h"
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
