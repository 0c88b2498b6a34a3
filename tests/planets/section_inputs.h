// The inputs of a disc section made by "planet" with a generated disc grid,
// shared by the tests that run such a section: gap factors, legacy options,
// the answers of the set-up, and a grid whose gas moves with the Keplerian
// shear of the turning frame.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "planets/gridgen.h"
#include "support/testutil.h"

namespace section_inputs {

// The records, one a line.
inline std::string lines(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  return s;
}

// The lines of out that start with text.
inline int count_lines_starting(const std::string& out, const std::string& text) {
  int n = 0;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) n += l.rfind(text, 0) == 0;
  return n;
}

// Gap factors between 0.1 and 1 in tables/gaptbl.
inline void write_gap_table() {
  std::ostringstream t;
  t << "0.0 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.7\n";
  for (int i = 0; i < 6; ++i) {
    t << gridgen::kMass[i];
    for (int j = 0; j < 8; ++j) t << " " << 1.0 - 0.1 * i - 0.05 * j;
    t << "\n";
  }
  ASSERT_EQ(std::system("mkdir -p tables"), 0);
  testutil::write_file("tables/gaptbl", t.str());
}

// Legacy options "inspho": intervals of 0.1 up to tend.
inline void write_options(const std::string& tend) {
  testutil::write_file("inspho", lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "1", "1", "0.0", "0", "0", "1", "1", "4",
                                        "0.1 0.1 0.1", "1", "1000.0", tend, "0.1", "0.001"}));
}

// The answers of "planet": a potential planet of mass 1e-3 in a section of
// half-width 0.3 in radius with 400 gas particles; last is the answer to the
// set-up's final question.
inline void write_answers(const std::string& last) {
  testutil::write_file("answers", lines({"disc1", "s", "dsc0000", "1", "1", "9", "0.001", "0.01", "0.3 0.05 0.4", "n",
                                         "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n", last}));
}

// The radii of a section's grid: 8 from 0.7 to 1.3.  (A grid is filled in
// place: its default members refer to the grid itself.)
inline void set_section_radii(gridgen::Grid& g) {
  g.nr = 8;
  g.radius = [](int, int i) { return 0.7 + 0.6 * (i - 1) / 7.0; };
}

// A grid with the radii of set_section_radii whose gas moves with the Keplerian shear of the
// turning frame (in at the rear edge inside the planet's orbit, at the front
// edge outside it), written to "outputgrid.dat".
inline void write_shear_grid() {
  gridgen::Grid g;
  set_section_radii(g);
  g.value = [&g](int q, int k, int i, int, int) {
    const double r = g.radius(k, i);
    return q == 0 ? 1.0 : q == 3 ? 1.0 / std::sqrt(r) - r : 0.0;
  };
  gridgen::write(g);
}

}  // namespace section_inputs
