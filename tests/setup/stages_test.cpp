// Single stages of the set-up dialogue: lattice counts and the periodic
// adjustment, the body-centred lattice, the thermal stage's conversions,
// and the change menu starting the point masses again from their first
// positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "setup/dialogue.h"
#include "setup/setpart.h"
#include "setup/setupfix.h"
#include "support/testutil.h"

namespace {

using setuptest::begin_dialogue;

TEST(Stages, LatticeCountsOfTheSpacing) {
  struct Case {
    int32_t idist;
    double h1;
    int32_t nx, ny, nz;
  } cases[] = {
      {1, 0.25, 5, 6, 5},   // the cubic lattice: one more row in y
      {2, 0.25, 5, 6, 5},   // close packed: rows sqrt(3)/2 and layers sqrt(2/3) apart
      {4, 0.25, 5, 5, 10},  // body centred: layers half a cell apart
      {5, 0.25, 5, 5, 6},
      {6, 0.25, 3, 13, 5},  // rings
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue({});
    physcon.pi = 3.141592653589;
    setup::Dialogue d;
    d.Lx = d.Ly = d.Lz = 1;
    d.h1 = c.h1;
    newset.idist = c.idist;
    setup::lattice_counts(d);
    EXPECT_EQ(d.nx, c.nx) << c.idist;
    EXPECT_EQ(d.ny, c.ny) << c.idist;
    EXPECT_EQ(d.nz, c.nz) << c.idist;
    EXPECT_EQ(newset.npartwanted, c.nx * c.ny * c.nz) << c.idist;
  }
}

TEST(Stages, PeriodicBoxHoldsWholeCloseBackedCells) {
  testutil::TempDir dir;
  begin_dialogue({"y", "n"});
  setup::Dialogue d;
  d.Lx = d.Ly = d.Lz = 1;
  d.h1 = 0.1;
  setup::periodic_adjustment(d, false);
  EXPECT_EQ(d.nx, 12);
  EXPECT_EQ(d.ny, 12);
  EXPECT_EQ(d.nz, 15);
  EXPECT_EQ(newset.npartwanted, 2160);
  EXPECT_DOUBLE_EQ(rbnd.xmax, 0.6);
  EXPECT_EQ(rbnd.ymax, 12 * 0.8660254037844386 * 0.1 / 2);
  EXPECT_EQ(rbnd.zmax, 15 * 0.8164965809277259 * 0.1 / 2);
  EXPECT_EQ(rbnd.zmin, -rbnd.zmax);
  EXPECT_EQ(d.Lz, 2 * rbnd.zmax);
  // Any other answer keeps the box and the counts.
  setup::periodic_adjustment(d, false);
  EXPECT_EQ(newset.npartwanted, 2160);
  EXPECT_EQ(answers::records_read(), 2);
}

TEST(Stages, BodyCentredLatticeHasEightNearestNeighbours) {
  testutil::TempDir dir;
  begin_dialogue({});
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -1;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 1;
  const double h = 0.25;
  int32_t nz = 18;
  setup::unifdis(1, 4, 9 * 9 * 18, h, 1, 1, 0.5, 0, 0, 9, 9, nz, 0);
  const int32_t n = part.npart;
  // Two particles per cubic cell of side h.
  EXPECT_EQ(n, 2 * 8 * 8 * 8);
  int interior = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    if (std::abs(x) > 1 - 1.01 * h || std::abs(y) > 1 - 1.01 * h || std::abs(z) > 1 - 1.01 * h) continue;
    ++interior;
    int nearest = 0, second = 0, closer = 0;
    for (int32_t j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double dx = part.xyzmh(1, j) - x, dy = part.xyzmh(2, j) - y, dz = part.xyzmh(3, j) - z;
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (std::abs(r - std::sqrt(3.0) / 2 * h) < 1e-12) ++nearest;
      else if (std::abs(r - h) < 1e-12) ++second;
      else if (r < h) ++closer;
    }
    ASSERT_EQ(nearest, 8) << x << " " << y << " " << z;
    ASSERT_EQ(second, 6);
    ASSERT_EQ(closer, 0);
  }
  EXPECT_GT(interior, 300);
}

// The thermal stage with a sound speed c = 2 answered: each equation of
// state converts it by its own pressure law.
TEST(Stages, SoundSpeedConvertedByTheLawOfTheLetter) {
  struct Case {
    const char* letter;
    int32_t ibound;
    double u;      // expected specific energy
    double gamma;  // expected adiabatic index
  } cases[] = {
      {"a", 0, 4 / 1.1111111111111114, 1.6666666666666667},
      {"c", 0, 4 / 1.1111111111111114, 1.6666666666666667},
      {"x", 0, 4 / 1.1111111111111114, 1.6666666666666667},
      {"v", 0, 6.0, 1.6666666666666667},
      {"t", 0, 6.0, 1.0},
      {"i", 0, 6.0, 1.0},
      {"i", 100, 6.0, 1.6666666666666667},  // isothermal law, adiabatic index of the disc
      {"p", 0, 1.5 * 4 / 1.4, 1.4},         // pressure (2/3) u rho, sound speed sqrt(gamma p / rho)
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    std::vector<std::string> recs = {"i", "s", "2.0", c.letter};
    if (std::string(c.letter) == "p") recs.insert(recs.end(), {"1.4", "n"});
    recs.push_back("n");
    begin_dialogue(recs);
    typef.ibound = c.ibound;
    polyk2.rhozero = 2.0;
    polyk2.RK2 = -1;
    setup::Dialogue d;
    d.igeom = d.igeom_read = 3;
    setup::thermal(d);
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size())) << c.letter;
    EXPECT_DOUBLE_EQ(newset.uinit, c.u) << c.letter << " " << c.ibound;
    EXPECT_DOUBLE_EQ(cgas.gamma, c.gamma) << c.letter;
    if (c.ibound == 100) EXPECT_EQ(polyk2.RK2, -1) << "left as it was";
    if (std::string(c.letter) == "p") EXPECT_DOUBLE_EQ(polyk2.RK2, newset.uinit / std::pow(2.0, 0.4));
  }
}

TEST(Stages, TemperatureComesBackThroughTheIsothermalLaw) {
  testutil::TempDir dir;
  begin_dialogue({"i", "t", "10.0", "i", "n"});
  setup::Dialogue d;
  d.igeom = d.igeom_read = 3;
  polyk2.rhozero = 1;
  setup::thermal(d);
  const double t = (2.0 / 3.0) * newset.uinit / (physcon.rgasconst / astrcon.molweight / units.uenerg);
  EXPECT_NEAR(t, 10.0, 1e-12);
  EXPECT_EQ(polyk2.RK2, newset.uinit);
  EXPECT_EQ(varet.varet, "intener");
}

TEST(Stages, RadiativeLetterRefusedAndTheMenuShownAgain) {
  testutil::TempDir dir;
  begin_dialogue({"i", "u", "1.5", "r", "m", "a", "n"});
  setup::Dialogue d;
  d.igeom = d.igeom_read = 3;
  polyk2.rhozero = 1;
  setup::thermal(d);
  EXPECT_EQ(cgas.encal, "a");
  EXPECT_EQ(answers::records_read(), 7);
  EXPECT_EQ(newset.uinit, 1.5);
}

TEST(Stages, EnergyVariableAnswers) {
  struct Case {
    const char* answer;
    const char* varet;
  } cases[] = {{"e", "entropy"}, {"entropy", "entropy"}, {"E", "intener"}, {"ENTROPY", "intener"}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    const bool ent = std::string(c.varet) == "entropy";
    std::vector<std::string> recs = {c.answer};
    if (ent) recs.insert(recs.end(), {"0.3", "1.4", "n"});
    else recs.insert(recs.end(), {"u", "0.3", "a", "n"});
    begin_dialogue(recs);
    setup::Dialogue d;
    d.igeom = d.igeom_read = 3;
    polyk2.rhozero = 1;
    setup::thermal(d);
    EXPECT_EQ(varet.varet, c.varet) << c.answer;
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size())) << c.answer;
  }
}

// A change-menu pass lays the gas anew and starts the point mass again from
// where the first stage placed it: a rotation of 90 degrees about y on each
// pass turns it once, not twice.
TEST(Stages, ChangeMenuStartsThePointMassesAgain) {
  testutil::TempDir dir;
  std::vector<std::string> recs = {
      "y", "1", "1", "n", "0.5 0 0", "0 0 0", "0.1", "0.01", "0.01", "n",  // one point mass
      "1", "-1 1 -1 1 -1 1", "0", "1", "s", "0.25", "y",                     // cube, spacing 0.25
      "u", "n", "y", "90", "1", "1.0", "n",                                  // turned, mass 1, change
      "3", "1", "s", "y", "u", "n", "y", "90", "1", "1.0", "y",              // distribution again
      "i", "u", "1.0", "i", "n", "n", "n", "y", "n", "n", "n"};
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  ASSERT_EQ(ptmass.nptmass, 1);
  EXPECT_EQ(part.npart, 513);
  EXPECT_NEAR(part.xyzmh(1, 1), 0.0, 1e-12);  // the stored pi is 3.141592653589
  EXPECT_NEAR(part.xyzmh(3, 1), 0.5, 1e-12);
  EXPECT_EQ(part.xyzmh(4, 1), 0.1);
  EXPECT_EQ(part.xyzmh(5, 1), 0.01);
}

}  // namespace
