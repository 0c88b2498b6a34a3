// The disc grid of a section and its injection table, on generated grids
// whose inflow pattern is known: the reader's layout and its refusals, the
// interpolation in planet mass, and the table's order, weights, positions
// and velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commons/mpi.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/zeus.h"
#include "commons/zeustab.h"
#include "io/fio.h"
#include "planets/gridgen.h"
#include "planets/zeus.h"
#include "support/testutil.h"

namespace {

// The reader, the table builder and the interpolation pass their data through global blocks, so
// SetUp puts planet2 and the planet mass back to known values before each test. The directory is a
// member: it exists before SetUp runs and goes only after TearDown has closed unit 33, the unit of
// the table's listing.
class ZeusTable : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    planet2 = planet2_t{};
    planet2.phirange = 0.2;
    rbnd.hmass = 1e-4;
  }
  void TearDown() override { fio::close(33); }
  // Reads g as "outputgrid.dat" and builds the table at planet mass m.
  void build(const gridgen::Grid& g, double m) {
    gridgen::write(g);
    zeusread();
    // The planet mass is set between the two calls because it belongs to the table, not to the
    // grid, which holds all six masses whatever hmass is.
    rbnd.hmass = m;
    zeustable();
  }
  testutil::TempDir dir;
};

// A value that differs in every mass, cell, side and quantity.
double tag(int q, int k, int i, int j, int s) { return 1.0 + q + 10.0 * k + 100.0 * i + 1e4 * j + 1e6 * s; }

// Five radii against four angles, so that a reader with the two axes swapped cannot pass. Both
// axes also shift a little with the mass k, which shows whose axes are kept.
TEST_F(ZeusTable, ReaderTakesTheRadiusFastestAndKeepsTheLastAxes) {
  gridgen::Grid g;
  g.nr = 5;
  g.ntheta = 4;
  g.value = tag;
  g.radius = [](int k, int i) { return 0.5 + 0.1 * i + 0.01 * k; };
  g.theta = [](int k, int j) { return 1.0 + 0.1 * j + 0.001 * k; };
  gridgen::write(g);
  zeusread();
  ASSERT_EQ(zeus.nr, 5);
  ASSERT_EQ(zeus.ntheta, 4);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(zeus.masszeus(k), gridgen::kMass[k - 1]);
    for (int s = 1; s <= 2; ++s)
      for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) {
          // The four arrays are compared with tag, whose terms do not overlap at these sizes: vphi
          // at k = 6, i = 5, j = 4, s = 2 is 1 + 3 + 60 + 500 + 40000 + 2000000 = 2040564. A wrong
          // value therefore tells which index went astray.
          EXPECT_EQ(zeus.rhozeus(k, i, j, s), tag(0, k, i, j, s));
          EXPECT_EQ(zeus.vrzeus(k, i, j, s), tag(1, k, i, j, s));
          EXPECT_EQ(zeus.vthetazeus(k, i, j, s), tag(2, k, i, j, s));
          EXPECT_EQ(zeus.vphizeus(k, i, j, s), tag(3, k, i, j, s));
        }
  }
  // Each mass brings its own axes, and those of the sixth, the last read, remain: rzeus(1) is 0.5
  // + 0.1 + 0.06 = 0.66, where the first mass would give 0.61.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(zeus.rzeus(i), g.radius(6, i));
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(zeus.thetazeus(j), g.theta(6, j));
}

TEST_F(ZeusTable, DamagedGridFilesAreRefusedNamingTheFile) {
  gridgen::Grid g;
  const std::string good = gridgen::text(g);
  // The text from the n-th blank-separated value on replaced by what.
  auto replace_value = [&](int n, const std::string& what) {
    std::string t = good;
    std::size_t p = 0;
    // Each pass steps over one value, first to its start and then to the blank or line end after
    // it. With n = 0 the very first value is replaced; n = 2 is the first radius, since the two
    // sizes come before it.
    for (int k = 0; k < n; ++k) {
      p = t.find_first_not_of(" \n", p);
      p = t.find_first_of(" \n", p);
    }
    p = t.find_first_not_of(" \n", p);
    const std::size_t e = t.find_first_of(" \n", p);
    return t.substr(0, p) + what + t.substr(e);
  };
  // Only the first line changes and the data stay as they were, so these cases must be refused on
  // the sizes alone. 151 and 37 are one above the 150 radii and 36 angles that a later test reads
  // successfully.
  auto with_size = [&](int nr, int nth) { return std::to_string(nr) + " " + std::to_string(nth) + good.substr(good.find('\n')); };
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    const char* says;
  };
  const int first_density = 2 + g.nr + g.ntheta;  // values before side 1's first density
  // The "short" text is cut just after a line end past the middle, so its last value is whole and
  // only the rest is lacking. Offsets from first_density count on along the first density row.
  const Case cases[] = {
      {"missing", "", "cannot be opened"},
      {"empty", " ", "empty"},
      {"short", good.substr(0, good.find('\n', good.size() / 2) + 1), "ends"},
      {"not numeric", replace_value(first_density + 3, "abc"), "cannot be read"},
      {"size not numeric", "6 x\n", "grid size cannot be read"},
      {"not a number", replace_value(first_density + 5, "nan"), "not finite"},
      {"infinite", replace_value(2, "Infinity"), "not finite"},
      {"radii not increasing", replace_value(3, "0.75"), "radii of planet mass 1 do not increase"},
      {"angles not increasing", replace_value(2 + g.nr + 2, "1.0"), "polar angles of planet mass 1 do not increase"},
      {"zero density", replace_value(first_density, "0"), "not positive"},
      {"one radius", with_size(1, 3), "at least 2 radii"},
      {"one polar angle", with_size(6, 1), "at least 2 radii and 2 polar angles"},
      {"too many radii", with_size(151, 3), "Grid too big in outputgrid.dat"},
      {"too many angles", with_size(6, 37), "Grid too big in outputgrid.dat"},
  };
  for (const Case& c : cases) {
    // A refusal ends the process, so each case runs in a child. The message must carry the error
    // mark, the file name and the reason.
    auto r = testutil::run_child([&] {
      if (!c.text.empty()) testutil::write_file("outputgrid.dat", c.text);
      zeusread();
    });
    EXPECT_TRUE(testutil::failed_with(r, "ERROR - ")) << c.name;
    EXPECT_TRUE(testutil::failed_with(r, "outputgrid.dat")) << c.name;
    EXPECT_TRUE(testutil::failed_with(r, c.says)) << c.name;
    // The file written by the child stays in the shared directory. It is removed so that a case
    // without a file finds none, wherever it stands in the list.
    std::remove("outputgrid.dat");
  }
}

TEST(ZeusCubic, PassesThroughTheInnerNodes) {
  EXPECT_EQ(zeus_cubic(0, 1, 2, 3, 0.0), 1.0);
  EXPECT_EQ(zeus_cubic(0, 1, 2, 3, 1.0), 2.0);
  // The cubic does not keep straight data straight between the nodes: a line through 0, 1, 2, 3
  // would have 1.25 here. 1 + 2f - 3f^2 + 2f^3 gives 1.34375 at f = 0.25, and 1 and 2 at the ends.
  EXPECT_EQ(zeus_cubic(0, 1, 2, 3, 0.25), 1.34375);
  EXPECT_DOUBLE_EQ(zeus_cubic(-2.5, 0.7, 4.0, 1.5, 0.0), 0.7);
  EXPECT_DOUBLE_EQ(zeus_cubic(-2.5, 0.7, 4.0, 1.5, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(extrap(1.0, 3.0, 2.0, 6.0, -1.0), 0.0);
}

TEST_F(ZeusTable, GridMassesAreReproducedAndTheEndsExtrapolateLinearly) {
  gridgen::Grid g;
  // Every quantity linear in the planet mass; the density positive at every
  // grid mass and far from linear in its logarithm.
  g.value = [](int q, int k, int i, int j, int s) {
    const double m = gridgen::kMass[k - 1];
    // At mass 1e-3 and j = 1, vr is 2 * (0.3 + 0.5) + 0.01 = 1.61 on side 1 and -1.59 on side 2.
    // The j term stands outside the sign, so the sides differ in size too.
    return q == 0 ? 1.0 + 2000.0 * m + 0.1 * i : (q + 1) * (0.3 + 500.0 * m) * (s == 1 ? 1 : -1) + 0.01 * j;
  };
  gridgen::write(g);
  zeusread();
  double rho, vr, vth, vphi;
  for (int k = 1; k <= 6; ++k) {
    // zeus_cell takes the mass from rbnd.hmass at each call, so one reading of the grid serves
    // every mass tried here.
    rbnd.hmass = gridgen::kMass[k - 1];
    for (int s = 1; s <= 2; ++s)
      for (int j = 1; j <= g.ntheta; ++j)
        for (int i = 1; i <= g.nr; ++i) {
          zeus_cell(i, j, s, rho, vr, vth, vphi);
          EXPECT_NEAR(rho, g.value(0, k, i, j, s), 1e-13) << k;
          EXPECT_NEAR(vr, g.value(1, k, i, j, s), 1e-13) << k;
          EXPECT_NEAR(vth, g.value(2, k, i, j, s), 1e-13) << k;
          EXPECT_NEAR(vphi, g.value(3, k, i, j, s), 1e-13) << k;
        }
  }
  // Outside [3e-6, 1e-3] the straight line continues, the density included.
  for (double m : {0.0, 1e-6, 2e-3, 1e-2}) {
    // For cell i = 2, j = 3 on side 1, mass 0 must give density 1.2 and vr 0.63, and mass 1e-2
    // must give 21.2 and 10.63. Extending the logarithm of the density instead would miss these.
    rbnd.hmass = m;
    zeus_cell(2, 3, 1, rho, vr, vth, vphi);
    EXPECT_NEAR(rho, 1.0 + 2000.0 * m + 0.2, 1e-12) << m;
    EXPECT_NEAR(vr, 2 * (0.3 + 500.0 * m) + 0.03, 1e-12) << m;
    EXPECT_NEAR(vphi, 4 * (0.3 + 500.0 * m) + 0.03, 1e-12) << m;
  }
}

// The cells of a grid in the order of the table, with their inflow test.
struct Cell {
  // The fields stand from the slowest index to the fastest, as in the table. The test fills them
  // by position with {s, j, i}, so changing their order would swap indices without an error.
  int s, j, i;
};

TEST_F(ZeusTable, OneEntryPerInflowCellInOrderWithItsFluxPlaceAndVelocity) {
  gridgen::Grid g;
  g.nr = 7;
  g.ntheta = 4;
  // Inflow through side 1 needs vphi > 0, through side 2 vphi < 0; about a
  // third of the cells flow out instead.
  auto inflow = [](int i, int j, int s) { return (i + 2 * j + s) % 3 != 0; };
  // The quantities q are density, radial, polar and azimuthal velocity. For q = 3 the comparison
  // with s == 1 turns the sign on side 2: cell i = 1, j = 1 flows in on both sides, with +0.91 on
  // side 1 and -0.91 on side 2.
  g.value = [&](int q, int k, int i, int j, int s) {
    switch (q) {
      case 0: return 1.0 + 0.3 * i + 0.1 * j + 0.05 * s;
      case 1: return 0.02 * i - 0.01 * j;
      case 2: return 0.005 * j;
      default: return (inflow(i, j, s) == (s == 1) ? 1.0 : -1.0) * (0.9 + 0.01 * i);
    }
  };
  build(g, 1e-4);  // a grid mass: the cells' own values
  std::vector<Cell> want;
  // A cell spans radii i to i + 1, so i stops at nr - 1, while j runs to ntheta because the last
  // polar cell reaches to the midplane. Of the 48 cells here two in each row of six flow out,
  // which leaves 32 entries.
  for (int s = 1; s <= 2; ++s)
    for (int j = 1; j <= g.ntheta; ++j)
      for (int i = 1; i <= g.nr - 1; ++i)
        if (inflow(i, j, s)) want.push_back({s, j, i});
  ASSERT_EQ(zeustab.ninject, static_cast<int>(want.size()));
  EXPECT_EQ(zeustab.dthetazeus, g.theta(6, 2) - g.theta(6, 1));

  // The share of each entry is its cell's mass flux rmid dr rho |vphi|.
  double total = 0;
  std::vector<double> flux;
  for (const Cell& c : want) {
    const double rm = 0.5 * (g.radius(6, c.i) + g.radius(6, c.i + 1));
    const double dr = g.radius(6, c.i + 1) - g.radius(6, c.i);
    // The polar width has no part in the weight. This field is the same at every mass, so the 4
    // passed for k does not matter.
    flux.push_back(rm * dr * g.value(0, 4, c.i, c.j, c.s) * std::abs(g.value(3, 4, c.i, c.j, c.s)));
    total += flux.back();
  }
  double before = 0;
  for (std::size_t n = 1; n <= want.size(); ++n) {
    const Cell& c = want[n - 1];
    // The reference keeps the temporary lambda alive to the end of the loop body. Row 1 is the
    // running share, rows 2 and 3 the place, rows 4 to 6 the Cartesian velocity.
    const auto& e = [&](int m) { return zeustab.injtab(m, static_cast<int>(n)); };
    // Row 1 is cumulative, so an entry's own share is the step from the one before: fluxes 1 and 3
    // would give 0.25 and 1.
    EXPECT_NEAR(e(1) - before, flux[n - 1] / total, 1e-14) << n;
    EXPECT_GE(e(1), before);
    before = e(1);
    const double rm = 0.5 * (g.radius(6, c.i) + g.radius(6, c.i + 1));
    const double thm = c.j < g.ntheta ? 0.5 * (g.theta(6, c.j) + g.theta(6, c.j + 1))
                                      : 0.5 * (0.5 * physcon.pi + g.theta(6, c.j));
    // Row 2 is the distance from the axis with the side as its sign, negative on side 1, and row 3
    // is the height above the midplane.
    EXPECT_NEAR(e(2), (c.s == 1 ? -1 : 1) * rm * std::sin(thm), 1e-14) << n;
    EXPECT_NEAR(e(3), rm * std::cos(thm), 1e-14) << n;
    // The spherical velocity at the boundary azimuth, back from Cartesian
    // (the azimuthal component enters the table scaled by sin theta).
    const double phib = (c.s == 1 ? -1 : 1) * planet2.phirange;
    const double vR = e(4) * std::cos(phib) + e(5) * std::sin(phib);
    const double vphi = -e(4) * std::sin(phib) + e(5) * std::cos(phib);
    // The second turn is by the polar angle. At the midplane it leaves vr = vR and vth = -vz.
    const double vr = vR * std::sin(thm) + e(6) * std::cos(thm);
    const double vth = vR * std::cos(thm) - e(6) * std::sin(thm);
    EXPECT_NEAR(vr, g.value(1, 4, c.i, c.j, c.s), 1e-14) << n;
    EXPECT_NEAR(vth, g.value(2, 4, c.i, c.j, c.s), 1e-14) << n;
    EXPECT_NEAR(vphi, g.value(3, 4, c.i, c.j, c.s) * std::sin(thm), 1e-14) << n;
  }
  // Compared exactly: a plain running sum of shares could end a rounding step away from 1.
  EXPECT_EQ(zeustab.injtab(1, zeustab.ninject), 1.0);
}

TEST_F(ZeusTable, PureAzimuthalInflowMovesAlongTheBoundaryPlane) {
  gridgen::Grid g;
  g.value = [](int q, int, int i, int, int s) { return q == 3 ? (s == 1 ? 0.8 : -0.7) * (1.0 + 0.1 * i) : q == 0 ? 2.0 : 0.0; };
  build(g, 2e-5);  // between grid masses: the four-point interpolation of constant data
  ASSERT_EQ(zeustab.ninject, 2 * g.ntheta * (g.nr - 1));
  for (int n = 1; n <= zeustab.ninject; ++n) {
    const int s = n <= g.ntheta * (g.nr - 1) ? 1 : 2;
    // Takes the entry number apart again, radius fastest, then angle, then side. With 6 radii and
    // 3 angles a side would have 15 entries, and n = 22 would be side 2, m = 6, j = 2, i = 2.
    const int m = (n - 1) % (g.ntheta * (g.nr - 1));
    const int j = m / (g.nr - 1) + 1, i = m % (g.nr - 1) + 1;
    const double phib = (s == 1 ? -1 : 1) * planet2.phirange;
    const double thm = j < g.ntheta ? 0.5 * (g.theta(1, j) + g.theta(1, j + 1)) : 0.5 * (0.5 * physcon.pi + g.theta(1, j));
    const double vphi = g.value(3, 1, i, j, s);
    // With vphi sin(thm) = 1 on side 1 the velocity is (0.199, 0.980); with -1 on side 2 it is
    // (0.199, -0.980). The x parts agree because both the azimuth and the flow change sign.
    EXPECT_NEAR(zeustab.injtab(4, n), -std::sin(phib) * vphi * std::sin(thm), 1e-14) << n;
    EXPECT_NEAR(zeustab.injtab(5, n), std::cos(phib) * vphi * std::sin(thm), 1e-14) << n;
    EXPECT_NEAR(zeustab.injtab(6, n), 0.0, 1e-15) << n;
  }
}

// A positive vphi enters through side 1 and leaves through side 2, so only half of the cells
// count; the sign of row 2 proves which half.
TEST_F(ZeusTable, OutwardAzimuthalFlowOnSideTwoLeavesSideOneEntriesOnly) {
  gridgen::Grid g;
  g.value = [](int q, int, int i, int j, int) { return q == 3 ? 0.5 + 0.01 * i * j : 1.0; };
  build(g, 5e-4);
  ASSERT_EQ(zeustab.ninject, g.ntheta * (g.nr - 1));
  for (int n = 1; n <= zeustab.ninject; ++n) EXPECT_LT(zeustab.injtab(2, n), 0.0) << n;
  EXPECT_EQ(zeustab.injtab(1, zeustab.ninject), 1.0);
}

TEST_F(ZeusTable, NegativeExtrapolatedDensityWarnsAndBringsNoGas) {
  gridgen::Grid g;
  // Row 2 of side 1 has a density that falls steeply towards small masses:
  // extrapolated to planet mass 0 it is negative.
  g.value = [](int q, int k, int, int j, int) {
    // The line through the first two masses reaches 0.1 - 0.9 * 3e-6 / (m2 - 3e-6) at mass 0,
    // which is negative as long as the second grid mass m2 is below 3e-5.
    if (q == 0) return j == 2 ? (k == 1 ? 0.1 : 1.0) : 1.0;
    return q == 3 ? 1.0 : 0.0;
  };
  gridgen::write(g);
  // The child is there to catch the printed warning. Its table is lost with it, so the same steps
  // are repeated in this process before the entries are checked.
  auto r = testutil::run_child([&] {
    zeusread();
    rbnd.hmass = 0.0;
    zeustable();
    std::exit(0);
  });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" dens "), std::string::npos) << r.out;
  zeusread();
  rbnd.hmass = 0.0;
  zeustable();
  const int per_row = g.nr - 1;
  ASSERT_EQ(zeustab.ninject, g.ntheta * per_row);
  for (int n = 1; n <= zeustab.ninject; ++n) {
    const double share = zeustab.injtab(1, n) - (n > 1 ? zeustab.injtab(1, n - 1) : 0.0);
    const int j = (n - 1) / per_row + 1;
    // The cells of row 2 keep their entries, as inflow is judged by velocity, but the running
    // share does not rise over them.
    if (j == 2) EXPECT_EQ(share, 0.0) << n;
    else EXPECT_GT(share, 0.0) << n;
  }
  EXPECT_EQ(zeustab.injtab(1, zeustab.ninject), 1.0);
}

TEST_F(ZeusTable, NoInflowOrNoMassStopsTheBuild) {
  struct Case {
    const char* name;
    gridgen::Field value;
    const char* says;
  };
  const Case cases[] = {
      {"all cells flow out", [](int q, int, int, int, int s) { return q == 3 ? (s == 1 ? -1.0 : 1.0) : 1.0; },
       "no cell of outputgrid.dat lets gas into the section"},
      {"no inflow has mass at planet mass 0",
       [](int q, int k, int, int, int) { return q == 0 ? (k == 1 ? 0.1 : 1.0) : 1.0; },
       "the inflow cells of outputgrid.dat carry no mass"},
  };
  auto unread = testutil::run_child([] {
    // Sizes of zero mark a grid that has not been read. They are set in the child because an
    // earlier test may have left a grid in memory.
    zeus.nr = zeus.ntheta = 0;
    zeustable();
  });
  EXPECT_TRUE(testutil::failed_with(unread, "the grid outputgrid.dat has not been read"));
  for (const Case& c : cases) {
    gridgen::Grid g;
    g.value = c.value;
    gridgen::write(g);
    auto r = testutil::run_child([&] {
      zeusread();
      rbnd.hmass = 0.0;
      zeustable();
    });
    EXPECT_TRUE(testutil::failed_with(r, std::string("ERROR - disc-grid injection table: ") + c.says)) << c.name;
  }
}

// The largest grid the reader accepts, with gas entering everywhere, has 2 * 36 * 149 = 10728
// inflow cells.
TEST_F(ZeusTable, MoreInflowCellsThanTheTableHoldsStop) {
  gridgen::Grid g;
  g.nr = 150;
  g.ntheta = 36;
  auto r = testutil::run_child([&] { build(g, 1e-4); });
  EXPECT_TRUE(testutil::failed_with(r, "numinjectmax too small"));
  EXPECT_NE(r.out.find(" numinjectmax too small\n"), std::string::npos) << "the line as it stands";
}

TEST_F(ZeusTable, EveryBuildAddsItsCumulativeValuesToThisProcesssListing) {
  mpi.iproc = 3;
  EXPECT_EQ(injtab_listing_name(), "injtab.3.txt");
  gridgen::Grid g;
  build(g, 1e-4);
  const int n = zeustab.ninject;
  rbnd.hmass = 3e-4;
  zeustable();
  // Closing the unit brings all lines to the file before it is read back.
  fio::close(33);
  const auto lines = testutil::read_lines("injtab.3.txt");
  ASSERT_EQ(static_cast<int>(lines.size()), 2 * n);
  double v = 0;
  ASSERT_TRUE(fio::read_free_string(lines[n - 1], {v}).ok());
  EXPECT_EQ(v, 1.0);
  ASSERT_TRUE(fio::read_free_string(lines[0], {v}).ok());
  EXPECT_EQ(v, zeustab.injtab(1, 1));
  // The process number is global and would otherwise carry over to later tests.
  mpi.iproc = 0;
}

}  // namespace
