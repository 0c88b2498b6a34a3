// The central condensation against the closed forms of its profiles, the
// Bonnor-Ebert table and its file, the inverse-error-function coefficients,
// and the Gaussian table generated at build time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "commons/bonnortbl.h"
#include "commons/part.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/setupfix.h"
#include "setup/variations.h"
#include "support/testutil.h"

namespace {

using setuptest::begin_dialogue;

// A uniform sphere of radius 1: a cubic lattice of spacing h whose points
// sit half a spacing off the centre, so that none lies at it.
void lattice_sphere(double h) {
  part.npart = 0;
  const int n = static_cast<int>(1.0 / h) + 1;
  for (int i = -n; i < n; ++i)
    for (int j = -n; j < n; ++j)
      for (int k = -n; k < n; ++k) {
        const double x = (i + 0.5) * h, y = (j + 0.5) * h, z = (k + 0.5) * h;
        if (x * x + y * y + z * z > 1.0) continue;
        const int32_t s = ++part.npart;
        part.xyzmh(1, s) = x;
        part.xyzmh(2, s) = y;
        part.xyzmh(3, s) = z;
        part.xyzmh(4, s) = 1.0;
        part.xyzmh(5, s) = h;
        sort.sortkey(s) = 1.0;
      }
  rbnd.rmax = 1.0;
}

std::vector<double> radii() {
  std::vector<double> r;
  for (int32_t i = 1; i <= part.npart; ++i)
    r.push_back(std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                          part.xyzmh(3, i) * part.xyzmh(3, i)));
  std::sort(r.begin(), r.end());
  return r;
}

double fraction_inside(const std::vector<double>& sorted, double r) {
  return static_cast<double>(std::lower_bound(sorted.begin(), sorted.end(), r) - sorted.begin()) /
         static_cast<double>(sorted.size());
}

double gaussian_closed(double x) {
  const double pi = std::acos(-1.0);
  auto F = [&](double t) {
    return std::sqrt(pi) * std::erf(std::sqrt(3.0) * t) / (4.0 * std::pow(3.0, 1.5)) - t * std::exp(-3.0 * t * t) / 6.0;
  };
  return F(x) / F(1.0);
}

// Enclosed fraction of the Bonnor-Ebert table at radius fraction x.
double bonnor_closed(double x) {
  const auto& t = bonnortbl.bonnortab;
  for (int32_t k = 2; k <= bonnortbl.nbonnor; ++k)
    if (t(1, k) >= x) return t(2, k - 1) + (t(2, k) - t(2, k - 1)) * (x - t(1, k - 1)) / (t(1, k) - t(1, k - 1));
  return 1.0;
}

// Each profile moves the particles so that the fraction of them inside any
// radius is the profile's enclosed-mass fraction, as closely as the uniform
// lattice itself follows (r/rmax)^3.
TEST(Condense, EnclosedFractionsFollowTheProfiles) {
  setenv("SPH_HOME", TARKU_DATA_HOME, 1);
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    double (*profile)(double);
  } cases[] = {
      {"r^-1", {"1", "n"}, [](double x) { return x * x; }},
      {"r^-2", {"2", "n"}, [](double x) { return x; }},
      {"Gaussian", {"0"}, gaussian_closed},
      {"Bonnor-Ebert", {"3", "6.45"}, bonnor_closed},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue(c.answers);
    lattice_sphere(0.05);
    const auto before = radii();
    const double n = static_cast<double>(before.size());
    condense();
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(c.answers.size())) << c.name;
    const auto after = radii();
    // At every radius r' the condensed set must stray from the profile's
    // fraction M(r') no further than the uniform lattice strays from r^3 at
    // the radius r = M(r')^(1/3) that maps to r' (the lattice's grain).
    double grain = 0;
    for (int k = 1; k <= 400; ++k) {
      const double rp = k / 400.0, m = c.profile(rp), r = std::cbrt(m);
      const double lattice = std::abs(fraction_inside(before, r) - m);
      grain = std::max(grain, lattice);
      EXPECT_LE(std::abs(fraction_inside(after, rp) - m), lattice + 2.0 / n + 1e-6) << c.name << " r' = " << rp;
    }
    EXPECT_LT(grain, 0.01) << c.name;
    // The masses stay equal and the factors have mean 1.
    for (int32_t i = 1; i <= part.npart; ++i) ASSERT_EQ(sort.sortkey(i), 1.0) << c.name;
  }
  unsetenv("SPH_HOME");
}

// Single particles: x = 0.5 goes to 0.125 (r^-2) and 0.5^1.5 (r^-1) on its
// own ray with its smoothing length scaled alike; r = rmax stays for the
// power laws and the Bonnor-Ebert sphere; with new masses the factor is s^3.
TEST(Condense, StatedRadiiAndFactors) {
  struct Case {
    std::vector<std::string> answers;
    double x, expect, factor;  // factor before the division by the mean
  } cases[] = {
      {{"2", "n"}, 0.5, 0.125, 1.0},       {{"1", "n"}, 0.5, std::pow(0.5, 1.5), 1.0},
      {{"2", "y"}, 0.5, 0.125, std::pow(0.25, 3)}, {{"2", "n"}, 1.0, 1.0, 1.0},
      {{"1", "n"}, 1.0, 1.0, 1.0},         {{"3", "6.45"}, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue(c.answers);
    rbnd.rmax = 2.0;
    part.npart = 2;
    const double dir3[3] = {0.6, -0.0, 0.8};
    for (int k = 1; k <= 3; ++k) {
      part.xyzmh(k, 1) = 2.0 * c.x * dir3[k - 1];
      part.xyzmh(k, 2) = 2.0 * 1.0 * dir3[k - 1];  // a reference particle at rmax
    }
    part.xyzmh(5, 1) = part.xyzmh(5, 2) = 0.1;
    condense();
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(part.xyzmh(k, 1), 2.0 * c.expect * dir3[k - 1], 1e-6);
    EXPECT_NEAR(part.xyzmh(5, 1), 0.1 * c.expect / c.x, 1e-6);
    EXPECT_NEAR(sort.sortkey(1) / sort.sortkey(2), c.factor, 1e-12);
    EXPECT_NEAR(sort.sortkey(1) + sort.sortkey(2), 2.0, 1e-12);
  }
}

TEST(Condense, BonnorEbertTableAndFile) {
  struct Case {
    double xi;
    int32_t entries;  // 0: not checked
    const char* last_density;
  } cases[] = {{6.45, 197319, nullptr}, {6.451, 0, "7.12"}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue({});
    testing::internal::CaptureStdout();
    bonnorebert(c.xi);
    fio::flush_all();
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.entries) {
      EXPECT_EQ(bonnortbl.nbonnor, c.entries);
    }
    const auto lines = testutil::read_lines("BonnorEbert.txt");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(bonnortbl.nbonnor));
    EXPECT_EQ(lines.front(), " 0.00000E+00  0.00000E+00  1.00000E+00 ");
    EXPECT_EQ(lines.back().substr(0, 26), " 1.00000E+00  1.00000E+00 ");
    EXPECT_EQ(lines.back().size(), 39u);
    if (c.last_density) {
      EXPECT_EQ(lines.back().substr(26, 5), std::string(" ") + c.last_density);
    }
    // The printed central-to-outer density ratio.
    const auto at = out.find("Ratio rho_central/rho_out (critical value 14.1)");
    ASSERT_NE(at, std::string::npos) << out;
    const double ratio = std::stod(out.substr(at + 48));
    EXPECT_NEAR(ratio, c.xi == 6.45 ? 14.0381 : 14.0433, 5e-4);
  }
}

TEST(Condense, TooSmallSphereAndParticleAtTheCentreRefused) {
  testutil::TempDir dir;
  auto small = testutil::run_child([] {
    begin_dialogue({});
    bonnorebert(0.01);
  });
  EXPECT_TRUE(testutil::failed_with(small, "is too small: the Bonnor-Ebert table needs at least two entries"));
  // Beyond the reach of the integration (x = 1000), or not a number: the
  // table of 300000 mass steps of 0.001 is full near x = 9.5, long before
  // the hundred million steps end.
  for (double xi : {1000.5, std::nan("")}) {
    auto large = testutil::run_child([xi] {
      begin_dialogue({});
      bonnorebert(xi);
    });
    EXPECT_TRUE(testutil::failed_with(large, "ERROR - Bonnor Ebert table too small"));
  }
  auto centre = testutil::run_child([] {
    begin_dialogue({"2", "n"});
    rbnd.rmax = 1;
    part.npart = 2;
    for (int k = 1; k <= 3; ++k) part.xyzmh(k, 1) = part.xyzmh(k, 2) = 0;
    part.xyzmh(1, 2) = 0.5;
    condense();
  });
  EXPECT_TRUE(testutil::failed_with(centre, "a gas particle lies exactly at the centre"));
  auto choice = testutil::run_child([] {
    begin_dialogue({"4"});
    condense();
  });
  EXPECT_TRUE(testutil::failed_with(choice, "ERROR - Invalid choice"));
}

TEST(Condense, InverseErrorFunctionCoefficients) {
  EXPECT_EQ(c_func(0), 1.0);
  EXPECT_EQ(c_func(1), 1.0);
  EXPECT_NEAR(c_func(2), 7.0 / 6.0, 1e-15);
  EXPECT_NEAR(c_func(3), 127.0 / 90.0, 1e-15);
  EXPECT_NEAR(c_func(3), 127.0 / 90.0, 1e-15);  // asked again
}

// The generated table holds the closed form; a missing one is named; the
// interpolation is exact at the table's own entries.
TEST(Condense, GaussianTable) {
  const auto lines = testutil::read_lines(std::string(TARKU_DATA_HOME) + "Important/Gaussian_Data");
  ASSERT_EQ(lines.size(), 1001u);
  for (int k : {1, 2, 500, 1000, 1001}) {
    double x = 0, rho = 0, g = 0;
    ASSERT_TRUE(fio::read_free_string(lines[static_cast<std::size_t>(k - 1)], {x, rho, g}).ok());
    EXPECT_NEAR(g, gaussian_closed((k - 1) / 1000.0), 1e-15) << k;
  }
  auto missing = testutil::run_child([] {
    setenv("SPH_HOME", "/nonexistent-data/", 1);
    begin_dialogue({"0"});
    condense();
  });
  EXPECT_TRUE(testutil::failed_with(missing, "cannot open the Gaussian data file /nonexistent-data/Important/Gaussian_Data"));

  testutil::TempDir dir;
  setenv("SPH_HOME", TARKU_DATA_HOME, 1);
  begin_dialogue({"0"});
  double g = 0, x = 0, rho = 0;
  ASSERT_TRUE(fio::read_free_string(lines[299], {x, rho, g}).ok());
  rbnd.rmax = 1;
  part.npart = 1;
  part.xyzmh(1, 1) = std::cbrt(g);  // encloses exactly G(300)
  part.xyzmh(2, 1) = part.xyzmh(3, 1) = 0;
  condense();
  EXPECT_NEAR(part.xyzmh(1, 1), 0.299, 1e-12);
  unsetenv("SPH_HOME");
}

}  // namespace
