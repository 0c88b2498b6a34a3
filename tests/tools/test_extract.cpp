// The command "extract" on dumps written by the program's own writer.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/initpt.h"
#include "tools/toolfix.h"

namespace {

using toolfix::contains;

// Builds the standard input of one run. The arguments image, time and com each get their newline
// here, while rest is appended as it is and must bring its own: answers("1", "n", "n", "n\nn\n")
// makes eight lines.
std::string answers(const std::string& image, const std::string& time, const std::string& com,
                    const std::string& rest) {
  return "tst0001\next0001\nrunopts\n" + image + "\n" + time + "\n" + com + "\n" + rest;
}

// Asking for image 2 is not an error: the run ends with status 0 and reports 0 images. The
// comparison with an empty string holds whether ext0001 is absent or has no bytes.
TEST(Extract, OnlyTheFirstImageCanBeExtracted) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  const std::string before = testutil::read_file("runopts");
  auto r = toolfix::run("extract", answers("2", "y", "y", ""));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "file ext0001   has been created and contains   0 images")) << r.out;
  EXPECT_EQ(testutil::read_file("ext0001"), "");
  EXPECT_EQ(testutil::read_file("runopts"), before);
}

TEST(Extract, CentreOfMassResetKeepsTheTimeForUpperCase) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 2});
  auto r = toolfix::run("extract", answers("1", "Y", "Y", "n\nn\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "file ext0001   has been created and contains   1 images")) << r.out;
  auto p = toolfix::read_back("ext0001");
  // read_back also leaves the time of the dump in gtime. The answer "Y" keeps 0.5 here, while "y"
  // sets it to 0 in TimeResetOnLowerCaseOnly.
  EXPECT_EQ(gtime.gt, 0.5);
  // s[0..2] sum mass times position and s[3..5] mass times velocity; divided by the total mass m
  // they are the centre of mass and its velocity.
  double m = 0, s[6] = {};
  for (auto& [id, q] : p) {
    m += q.x[3];
    for (int k = 0; k < 3; ++k) s[k] += q.x[3] * q.x[k], s[3 + k] += q.x[3] * q.v[k];
  }
  for (double v : s) EXPECT_NEAR(v / m, 0.0, 1e-12);
  // The run-parameter file names the new dump.
  EXPECT_TRUE(contains(testutil::read_file("runopts"), "ext0001"));
}

TEST(Extract, CentreOfMassResetUsesTheLiveParticlesOnly) {
  // Removed particles on one face of the slab keep their masses in their
  // slots: the centre of mass of the particles that remain goes to the
  // origin, and so does their mean velocity.
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 2, .dead = {3, 4, 5, 6, 7, 8, 9, 10}});
  auto r = toolfix::run("extract", answers("1", "Y", "Y", "n\nn\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto p = toolfix::read_back("ext0001");
  double m = 0, s[6] = {}, mdead = 0;
  for (auto& [id, q] : p) {
    // Kind -1 marks a removed slot. It is left out of the sums, but its mass is collected to check
    // that the test has something to tell apart.
    if (q.kind == -1) {
      mdead += q.x[3];
      continue;
    }
    m += q.x[3];
    for (int k = 0; k < 3; ++k) s[k] += q.x[3] * q.x[k], s[3 + k] += q.x[3] * q.v[k];
  }
  // With massless removed slots, the sums over all slots and over the live ones would agree, and a
  // wrong centre of mass would go unnoticed.
  ASSERT_GT(mdead, 0.0);  // the removed slots are in the dump with their masses
  for (double v : s) EXPECT_NEAR(v / m, 0.0, 1e-12);
}

TEST(Extract, TimeResetOnLowerCaseOnly) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  auto r = toolfix::run("extract", answers("1", "y", "n", "n\nn\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  toolfix::read_back("ext0001");
  EXPECT_EQ(gtime.gt, 0.0);
}

TEST(Extract, PointMassesFromTheListFile) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 1});
  // Each entry has eight values, the last being h. The first entry is spread over two lines, mixes
  // commas with blanks and ends in a word that is ignored; the second must still be read from its
  // own line.
  testutil::write_file("externcluster", "2\n 1.5, 0.5, 0.0, 0.1, 0.0\n 0.2 0.0 0.03 extra\n"
                                        "-1.5 -0.5 0.01 0.2 0.01 0.02 0.0 0.08\n");
  auto r = toolfix::run("extract", answers("1", "n", "n", "y\ny\nn\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto before = toolfix::read_back("tst0001");
  auto p = toolfix::read_back("ext0001");
  ASSERT_EQ(p.size(), before.size() + 2);
  EXPECT_EQ(ptmass.nptmass, 3);
  EXPECT_EQ(bodys.n2, 2);
  int found = 0;
  for (auto& [id, q] : p) {
    // An identity that the input dump does not have marks an added particle. An added one that
    // reused an old identity would merge with it in the map and break the size check above.
    if (before.count(id)) continue;
    ++found;
    EXPECT_EQ(q.kind, 1);
    // The value was stored as a float and widened, so it differs from the double 1e-20 in its low
    // digits; the comparison needs the same cast.
    EXPECT_EQ(q.v[3], static_cast<double>(1e-20f));
    EXPECT_EQ(q.rho, 1e-20f);
  }
  EXPECT_EQ(found, 2);
  // The accretion radii go to the run-parameter file: the second entry's h
  // and a fifth of it.
  testutil::start_process();
  actio.optfile = "runopts";
  options();
  EXPECT_DOUBLE_EQ(ptmass.raccout, 0.08);
  EXPECT_DOUBLE_EQ(ptmass.raccin, 0.2 * 0.08);
}

TEST(Extract, BadListFilesAreRefused) {
  // A count of 0, a count of 11, two entries announced with the eight values of one, and a word in
  // place of the count.
  const char* files[] = {"0\n", "11\n", "2\n1 2 3 4 5 6 7 8\n", "x\n"};
  for (const char* f : files) {
    testutil::TempDir dir;
    toolfix::write_fixture({});
    testutil::write_file("externcluster", f);
    auto r = toolfix::run("extract", answers("1", "n", "n", "y\ny\nn\n"));
    EXPECT_NE(r.status, 0) << f << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR - ")) << r.out;
    // A refused list must not leave the run-parameter file pointing to a dump that was not
    // completed.
    EXPECT_FALSE(contains(testutil::read_file("runopts"), "ext0001")) << f;
  }
}

// Adds one point mass from typed answers after the two of the fixture are dropped, so nptmass ends
// at 1 and not at 3.
TEST(Extract, TypedPointMassesGetQuietStateAndOuterRadius) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 2});
  // Existing ones dropped ("n"): the radii are asked, a bad pair twice.
  const std::string pm = "y\nn\nn\n1\n1\n0.5 0.5 0\n0 0 0\n0.01\n0.01\n0.02\n0.03\n0.01\nn\n";
  // After position, velocity and the mass 0.01 the radii are read, outer before inner. The pair
  // 0.01 and 0.02 has the inner radius above the outer one and brings the message; the next pair,
  // 0.03 and 0.01, is taken.
  auto r = toolfix::run("extract", answers("1", "n", "n", pm));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Inner <= Outer Radius")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n Enter positions (x,y,z)\n")) << r.out;
  auto before = toolfix::read_back("tst0001");
  auto p = toolfix::read_back("ext0001");
  EXPECT_EQ(ptmass.nptmass, 1);
  int found = 0;
  for (auto& [id, q] : p) {
    if (before.count(id)) continue;
    ++found;
    EXPECT_EQ(q.kind, 1);
    EXPECT_EQ(q.x[0], 0.5);
    EXPECT_EQ(q.x[3], 0.01);
    EXPECT_EQ(q.v[3], static_cast<double>(1e-20f));
    EXPECT_EQ(q.rho, 1e-20f);
  }
  EXPECT_EQ(found, 1);
  // The radii and initialptm are now read from runopts, which shows that extract wrote the typed
  // values there and not just into the dump.
  testutil::start_process();
  actio.optfile = "runopts";
  options();
  EXPECT_DOUBLE_EQ(ptmass.raccout, 0.03);
  EXPECT_DOUBLE_EQ(ptmass.raccin, 0.01);
  EXPECT_EQ(initpt.initialptm, 1);
}

TEST(Extract, MassFactorScalesGasOnly) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 1, .ndust = 3});
  auto r = toolfix::run("extract", answers("1", "n", "n", "n\ny\n2\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  auto before = toolfix::read_back("tst0001");
  auto after = toolfix::read_back("ext0001");
  ASSERT_EQ(before.size(), after.size());
  for (auto& [id, q] : before) {
    // Doubling is exact in binary floating point, so equality can be asked for. The point mass and
    // the three dust particles must keep their masses.
    const double want = q.kind == 0 ? 2 * q.x[3] : q.x[3];
    EXPECT_EQ(after.at(id).x[3], want) << id;
  }
}

TEST(Extract, FactorsAndCountsAreRefused) {
  // In order: the mass factors 0 and -1, the point mass counts 11 and -1, an output name of nine
  // characters, and an input that ends in the middle of the questions.
  const std::string cases[] = {answers("1", "n", "n", "n\ny\n0\n"), answers("1", "n", "n", "n\ny\n-1\n"),
                               answers("1", "n", "n", "y\nn\ny\n11\n"), answers("1", "n", "n", "y\nn\ny\n-1\n"),
                               "tst0001\nextract01\nrunopts\n1\nn\nn\nn\nn\n", answers("1", "n", "n", "y\n")};
  for (const auto& a : cases) {
    testutil::TempDir dir;
    toolfix::write_fixture({});
    auto r = toolfix::run("extract", a);
    EXPECT_NE(r.status, 0) << a << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR - ")) << r.out;
  }
}

TEST(Extract, FailedReadWritesNothing) {
  testutil::TempDir dir;
  toolfix::write_fixture({});
  std::string d = testutil::read_file("tst0001");
  // Half of the dump is still there, so the file opens and the failure comes while it is being
  // read. Neither the run-parameter file nor the output may show a trace of the run.
  testutil::write_file("tst0001", d.substr(0, d.size() / 2));
  const std::string before = testutil::read_file("runopts");
  auto r = toolfix::run("extract", answers("1", "n", "n", "n\nn\n"));
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR READING DUMP FILE")) << r.out;
  EXPECT_EQ(testutil::read_file("runopts"), before);
  EXPECT_EQ(testutil::read_file("ext0001"), "");
}

TEST(Extract, OnTwoProcessesTheResultIsTheSame) {
  testutil::TempDir dir;
  toolfix::write_fixture({.nptm = 1});
  testutil::write_file("externcluster", "1\n0.1 0.2 0.0 0.3 0 0 0 0.04\n");
  const std::string a = answers("1", "n", "y", "y\ny\ny\n3\n");
  auto r1 = toolfix::run("extract", a);
  ASSERT_EQ(r1.status, 0) << r1.out;
  // The values are kept in memory because the second run writes to the same name, ext0001.
  auto one = toolfix::raw_by_identity("ext0001");
  // The first run put the name of its dump into runopts. Writing the fixture again lets both runs
  // start from the same files.
  toolfix::write_fixture({.nptm = 1});
  auto r2 = toolfix::run("extract", a, 2);
  ASSERT_EQ(r2.status, 0) << r2.out;
  auto two = toolfix::raw_by_identity("ext0001");
  ASSERT_EQ(one.size(), 130u);  // 128 gas, one point mass, one added
  ASSERT_EQ(one.size(), two.size());
  for (auto& [id, q] : one) {
    ASSERT_TRUE(two.count(id)) << id;
    // The centre of mass is a sum over all particles, which may round differently when it is split
    // over two processes, so a small difference is allowed.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(two.at(id)[k], q[k], 1e-13) << id << " " << k;
  }
}

TEST(Extract, EvolutionContinuesFromTheResult) {
  testutil::TempDir dir;
  toolfix::write_fixture({}, 0.5 + 0.0625);
  auto r = toolfix::run("extract", answers("1", "n", "n", "n\nn\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  // Standard input is empty, so the evolution has to find all it needs through runopts, which
  // names ext0001 since the extract run.
  auto e = testutil::run_command(std::string("OMP_NUM_THREADS=2 ") + TARKU_EXE_PATH + " evolution runopts </dev/null");
  EXPECT_EQ(e.status, 0) << e.out;
}

}  // namespace
