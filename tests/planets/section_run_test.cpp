// A disc section made by "planet" and continued by "evolution" with a
// generated disc grid: run preparation reads the grid and builds the
// injection table on every process, each with a listing of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "planets/section_inputs.h"
#include "support/testutil.h"

namespace {

using section_inputs::count_lines_starting;
using section_inputs::lines;

TEST(SectionRun, PreparationReadsTheGridAndBuildsTheTableOnEveryProcess) {
  testutil::TempDir dir;
  // Gap factors between 0.1 and 1.
  section_inputs::write_gap_table();
  // Intervals of 0.1 up to 0.3.
  section_inputs::write_options("0.3");
  // A potential planet of mass 1e-3 in a section of half-width 0.3 in radius.
  section_inputs::write_answers("n");
  const std::string run = "SPH_HOME=$PWD/ OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                          " -np 2 " + TARKU_EXE_PATH;
  auto s = testutil::run_command(run + " planet options <answers 2>&1");
  ASSERT_EQ(s.status, 0) << s.out;

  gridgen::Grid g;
  section_inputs::set_section_radii(g);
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
