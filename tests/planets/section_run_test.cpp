// A disc section made by "planet" and continued by "evolution" with a
// generated disc grid: run preparation reads the grid and builds the
// injection table on every process, each with a listing of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "planets/gridgen.h"
#include "support/testutil.h"

namespace {

std::string lines(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  return s;
}

int count_lines_starting(const std::string& out, const std::string& text) {
  int n = 0;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) n += l.rfind(text, 0) == 0;
  return n;
}

TEST(SectionRun, PreparationReadsTheGridAndBuildsTheTableOnEveryProcess) {
  testutil::TempDir dir;
  // Gap factors between 0.1 and 1.
  std::ostringstream t;
  t << "0.0 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.7\n";
  for (int i = 0; i < 6; ++i) {
    t << gridgen::kMass[i];
    for (int j = 0; j < 8; ++j) t << " " << 1.0 - 0.1 * i - 0.05 * j;
    t << "\n";
  }
  ASSERT_EQ(std::system("mkdir -p tables"), 0);
  testutil::write_file("tables/gaptbl", t.str());
  // Intervals of 0.1 up to 0.3.
  testutil::write_file("inspho", lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "1", "1", "0.0", "0", "0", "1", "1", "4",
                                        "0.1 0.1 0.1", "1", "1000.0", "0.3", "0.1", "0.001"}));
  // A potential planet of mass 1e-3 in a section of half-width 0.3 in radius.
  testutil::write_file("answers", lines({"disc1", "s", "dsc0000", "1", "1", "9", "0.001", "0.01", "0.3 0.05 0.4", "n",
                                         "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n", "n"}));
  const std::string run = "SPH_HOME=$PWD/ OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                          " -np 2 " + TARKU_EXE_PATH;
  auto s = testutil::run_command(run + " planet options <answers 2>&1");
  ASSERT_EQ(s.status, 0) << s.out;

  gridgen::Grid g;
  g.nr = 8;
  g.radius = [](int, int i) { return 0.7 + 0.6 * (i - 1) / 7.0; };
  gridgen::write(g);
  auto e = testutil::run_command(run + " evolution options </dev/null 2>&1");
  // Both processes built the table of all 2 x 3 x 7 boundary cells (the
  // default grid lets gas in everywhere) and started their listings.
  EXPECT_EQ(count_lines_starting(e.out, " Number inject points  42"), 2) << e.out;
  EXPECT_EQ(e.out.find("the planet rule of external force 7"), std::string::npos) << e.out;
  for (const char* name : {"injtab.0.txt", "injtab.1.txt"}) {
    const auto listing = testutil::read_lines(name);
    ASSERT_GE(listing.size(), 42u) << name;
    EXPECT_EQ(listing[41].find("1.0E+00"), 1u) << name;
  }
}

}  // namespace
