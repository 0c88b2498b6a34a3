// Single stages of the set-up dialogue: lattice counts and the periodic
// adjustment, the body-centred lattice, the thermal stage's conversions,
// and the change menu starting the point masses again from their first
// positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "commons/astrcon.h"
#include "commons/bodys.h"
#include "commons/setloc.h"
#include "commons/sort.h"
#include "base/random.h"
#include "commons/unique.h"
#include "io/fio.h"
#include "commons/cgas.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/xforce.h"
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
    if (c.ibound == 100) {
      EXPECT_EQ(polyk2.RK2, -1) << "left as it was";
    }
    if (std::string(c.letter) == "p") {
      EXPECT_DOUBLE_EQ(polyk2.RK2, newset.uinit / std::pow(2.0, 0.4));
    }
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

namespace {

// A lattice that outgrows the particle arrays: the overflow menu's answer
// 2 opens the change menu, whose spacing answer gives a lattice that fits.
TEST(Stages, LatticeOverflowLeadsBackToTheChangeMenu) {
  testutil::TempDir dir;
  auto recs = setuptest::dialogue_part(setuptest::variant_b());
  recs[10 - 3] = "0.01";
  const std::vector<std::string> extra = {"2", "4", "0.25", "y", "u"};
  recs.insert(recs.begin() + (13 - 3), extra.begin(), extra.end());
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  EXPECT_EQ(part.npart, 512);
}

// Velocity grids read from files: a field linear in the position is
// reproduced exactly by the trilinear interpolation, inside the nodes and
// beyond them.
TEST(Stages, VelocityGridsInterpolateALinearField) {
  testutil::TempDir dir;
  begin_dialogue({"p", "n", "vx.grid", "vy.grid", "vz.grid", "4", "0.5", "n", "n", "y"});
  const int32_t n = 4, h = 2;
  const double rr = 1.0;
  auto node = [&](int32_t i) { return (i - h - 0.5) * rr / h; };
  const char* names[3] = {"vx.grid", "vy.grid", "vz.grid"};
  for (int c = 0; c < 3; ++c) {
    std::vector<float> g;
    for (int32_t iz = 1; iz <= n; ++iz)
      for (int32_t iy = 1; iy <= n; ++iy)
        for (int32_t ix = 1; ix <= n; ++ix)
          g.push_back(static_cast<float>(c == 0 ? node(ix) : c == 1 ? 2 * node(iy) : node(iz) + node(ix)));
    fio::open_or_die(46, names[c], {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
    fio::write_record(46, g.data(), g.size() * sizeof(float));
    fio::close(46);
  }
  rbnd.rmax = rr;
  const double pos[5][3] = {{0, 0, 0}, {0.3, -0.2, 0.1}, {-0.6, 0.5, 0.7}, {0.9, 0.1, -0.95}, {0.2, 0.2, 0.2}};
  part.npart = 5;
  for (int32_t i = 1; i <= 5; ++i) {
    for (int k = 1; k <= 3; ++k) part.xyzmh(k, i) = pos[i - 1][k - 1];
    part.xyzmh(4, i) = 0.2;
  }
  bodys.n1 = 5;
  cgas.gamma = 1;
  newset.uinit = 1;
  setup::Dialogue d;
  d.igeom = 3;
  d.n1tot = 5;
  d.m1 = 1.0;
  setup::velocities(d);
  EXPECT_EQ(answers::records_read(), 10);
  for (int32_t i = 1; i <= 5; ++i) {
    const double x = pos[i - 1][0], y = pos[i - 1][1], z = pos[i - 1][2];
    EXPECT_NEAR(part.vxyzu(1, i), 0.5 * x, 1e-7) << i;
    EXPECT_NEAR(part.vxyzu(2, i), 0.5 * 2 * y, 1e-7) << i;
    EXPECT_NEAR(part.vxyzu(3, i), 0.5 * (z + x), 1e-7) << i;
  }
  EXPECT_EQ(setloc.nvgrid, 4);
  EXPECT_EQ(setloc.vgridx.size(), 64u);
}

TEST(Stages, MissingVelocityGridIsNamed) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    begin_dialogue({"p", "n", "vx.grid", "vy.grid", "vz.grid", "4", "0.5", "n"});
    part.npart = bodys.n1 = 1;
    setup::Dialogue d;
    d.igeom = 3;
    setup::velocities(d);
  });
  EXPECT_TRUE(testutil::failed_with(r, "cannot open the velocity file vx.grid"));
}

// A lowered particle limit refuses a lattice whose candidates exceed it
// before anything is placed, naming the count; at the limit the set-up goes
// on (the cube of spacing 0.25 walks 810 lattice candidates and keeps 512).
TEST(Stages, ParticleLimitRefusesLargerLattices) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    begin_dialogue(setuptest::dialogue_part(setuptest::variant_b()));
    answers::set_particle_limit(809);
    setpart();
  });
  EXPECT_TRUE(testutil::failed_with(r, "asks for 810 particles, more than the 809 this run allows"));
  auto ok = testutil::run_child([] {
    begin_dialogue(setuptest::dialogue_part(setuptest::variant_b()));
    answers::set_particle_limit(810);
    setpart();
    std::exit(part.npart == 512 ? 0 : 3);
  });
  EXPECT_EQ(ok.status, 0) << ok.out.substr(ok.out.size() > 300 ? ok.out.size() - 300 : 0);
}

// A grid file too small for the edge answered is refused before the grid is
// allocated (an edge of 812 would ask for 2 GB), naming the file and its size.
TEST(Stages, VelocityGridLargerThanItsFileIsRefused) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    begin_dialogue({"p", "n", "vx.grid", "vy.grid", "vz.grid", "812", "0.5", "n"});
    testutil::write_file("vx.grid", "not a grid");
    part.npart = bodys.n1 = 1;
    setup::Dialogue d;
    d.igeom = 3;
    setup::velocities(d);
  });
  EXPECT_TRUE(testutil::failed_with(
      r, "the velocity file vx.grid does not hold one record of 535387328 4-byte reals: it has 10 bytes"));
}

// A sphere of radius 0.5 in the box -1 ... 1, eight times denser: the box
// lattice has twice the spacing, its particles come after the sphere's in
// slots and identities, and in pressure equilibrium their energy is eight
// times that of the sphere.
TEST(Stages, SphereInABox) {
  testutil::TempDir dir;
  std::vector<std::string> recs = {"n", "n", "8", "0.5", "-1 1 -1 1 -1 1", "8", "y", "0", "1", "s", "0.125", "y",
                                   "u", "n", "n", "1", "1.0", "y", "i", "u", "1.0", "i", "n", "n", "n", "n",
                                   "n", "n", "n"};
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  const int32_t n1 = bodys.n1, n2 = bodys.n2;
  ASSERT_GT(n1, 0);
  ASSERT_GT(n2, 0);
  EXPECT_EQ(n1 + n2, part.npart);
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double r = std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                               part.xyzmh(3, i) * part.xyzmh(3, i));
    ASSERT_EQ(unique.iunique(i), i);
    if (i <= n1) {
      ASSERT_LE(r, 0.5);
      ASSERT_EQ(part.xyzmh(5, i), 0.125);
      ASSERT_EQ(part.vxyzu(4, i), 1.0);
    } else {
      ASSERT_GT(r, 0.5);
      ASSERT_EQ(part.xyzmh(5, i), 0.25);
      ASSERT_DOUBLE_EQ(part.vxyzu(4, i), 8.0);
    }
    // The mass answered is that of the sphere alone.
    ASSERT_DOUBLE_EQ(part.xyzmh(4, i), 1.0 / n1);
  }
  EXPECT_DOUBLE_EQ(polyk2.uzero_n2, 8.0);
}

}  // namespace

namespace {

// Rotation laws where the gas is at rest: Keplerian rotation seen from the
// frame that turns with the orbit at radius 1, and solid-body rotation at
// the height where its gradient cancels the offset.
TEST(Stages, RotationLawsAtRest) {
  struct Case {
    std::vector<std::string> recs;
    int32_t iexf;
    double pos[3];
  } cases[] = {
      {{"r", "k", "1.0", "y", "0.001"}, 7, {1, 0, 0}},
      {{"r", "k", "1.0", "y", "0.001"}, 7, {0, -1, 0.3}},
      {{"r", "s", "1e-7", "0.5", "0.25"}, 0, {0.3, 0.4, -0.5}},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue(c.recs);
    typef.iexf = c.iexf;
    part.npart = bodys.n1 = 1;
    for (int k = 1; k <= 3; ++k) part.xyzmh(k, 1) = c.pos[k - 1];
    part.xyzmh(4, 1) = 1;
    setup::Dialogue d;
    d.igeom = 3;
    setup::velocities(d);
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(c.recs.size()));
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(part.vxyzu(k, 1), 0.0, 1e-15) << c.recs[1] << " " << k;
  }
  // Away from that height the solid body turns about z.
  testutil::TempDir dir;
  begin_dialogue({"r", "s", "1e-7", "0.5", "0.25"});
  part.npart = bodys.n1 = 1;
  part.xyzmh(1, 1) = 1;
  part.xyzmh(2, 1) = part.xyzmh(3, 1) = 0;
  setup::Dialogue d;
  d.igeom = 3;
  setup::velocities(d);
  EXPECT_NEAR(part.vxyzu(2, 1), 1e-7 * units.utime * 0.25, 1e-12);
  EXPECT_EQ(part.vxyzu(1, 1), 0.0);
}

}  // namespace

namespace {

TEST(Stages, RingLattice) {
  struct Case {
    double rmax, h1;
    int32_t candidates;  // 8 layers of rings with 11, 22, 33, 44 positions
  } cases[] = {{1.0, 0.25, 8 * (11 + 22 + 33 + 44)}, {0.2, 0.25, 0}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue({});
    physcon.pi = 3.141592653589;
    rbnd.rmax = rbnd.rcyl = c.rmax;
    rbnd.xmin = rbnd.ymin = rbnd.zmin = -c.rmax;
    rbnd.xmax = rbnd.ymax = rbnd.zmax = c.rmax;
    int32_t nz = 0;
    // Geometry 9 keeps every candidate; the cylinder keeps those inside rcyl.
    setup::unifdis(9, 6, 0, c.h1, 1, 1, 1, 0, 0, 0, 0, nz, 0);
    EXPECT_EQ(part.npart, c.candidates);
    EXPECT_EQ(nz, static_cast<int32_t>(2 * c.rmax / c.h1));
    for (int32_t i = 1; i <= part.npart; ++i) {
      const double z = part.xyzmh(3, i);
      ASSERT_GT(z, -c.rmax);
      ASSERT_LT(z, c.rmax);
    }
  }
}

TEST(Stages, RandomCylinderWithAnEmptyCentre) {
  testutil::TempDir dir;
  begin_dialogue({"y", "0.5"});
  rbnd.rcyl = 1;
  rbnd.xmin = rbnd.ymin = -1;
  rbnd.xmax = rbnd.ymax = 1;
  rbnd.zmin = -2;
  rbnd.zmax = 2;
  ran1(-6485);
  int32_t nz = 0;
  setup::unifdis(2, 3, 300, 0.1, 1, 1, 1, 0, 0, 0, 0, nz, 0);
  ASSERT_EQ(part.npart, 300);
  EXPECT_EQ(answers::records_read(), 2);
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double rxy = std::hypot(part.xyzmh(1, i), part.xyzmh(2, i));
    ASSERT_GE(rxy, 0.5);
    ASSERT_LE(rxy, 1.0);
    ASSERT_EQ(sort.sortkey(i), 1.0);
  }
}

}  // namespace

namespace {

TEST(Stages, GeometryBoundsAndVolumes) {
  const double pi = 3.141592653589;
  struct Case {
    int32_t igeom;
    std::vector<std::string> recs;
    double rcyl, rmax, zmax, volume;
  } cases[] = {
      {1, {"-1 1 -1 1 -1 1"}, std::sqrt(0.5), std::sqrt(0.75), 1, 8},
      {1, {"0 2 0 2 0 2"}, std::sqrt(2.0), std::sqrt(3.0), 2, 8},
      {2, {"1 2"}, 1, std::sqrt(5.0), 2, pi * 4},
      {3, {"2"}, 2, 2, 2, 4.0 / 3.0 * pi * 8},
      {7, {"1", "0.5"}, 1, 1, 1, 4.0 / 3.0 * pi * (1 - 0.125)},
      {4, {"2 1 0.1"}, 2, std::sqrt(4.04), 0.2, pi * 3 * 0.4},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue(c.recs);
    physcon.pi = pi;
    setup::Dialogue d;
    d.igeom = d.igeom_read = c.igeom;
    setup::geometry_bounds(d);
    setup::region_volume(d);
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(c.recs.size())) << c.igeom;
    EXPECT_DOUBLE_EQ(rbnd.rcyl, c.rcyl) << c.igeom;
    EXPECT_DOUBLE_EQ(rbnd.rmax, c.rmax) << c.igeom;
    EXPECT_DOUBLE_EQ(rbnd.zmax, c.zmax) << c.igeom;
    EXPECT_NEAR(d.volume, c.volume, 1e-12 * c.volume) << c.igeom;
  }
}

TEST(Stages, PlanetGeometries) {
  // A disc section about radius 1.
  {
    testutil::TempDir dir;
    begin_dialogue({"0.5 0.05 1.0", "0.01"});
    physcon.pi = 3.141592653589;
    setup::Dialogue d;
    d.igeom = d.igeom_read = 9;
    setup::geometry_bounds(d);
    setup::region_volume(d);
    EXPECT_EQ(rbnd.xmax, 1.5);
    EXPECT_EQ(rbnd.ymin, -1.5);
    EXPECT_DOUBLE_EQ(rbnd.zmax, 0.75);
    EXPECT_NEAR(d.volume, 0.2 * physcon.pi, 1e-15);
    EXPECT_EQ(typef.iexf, 7);
  }
  // A whole disc with one point mass: a sink of type 1 takes the planet's
  // radius as its accretion radius, a planet with a surface keeps it.
  struct Case {
    int32_t type;
    double racc, hzero, rplanet;
  } cases[] = {{1, 0.01, 0.0, 0.0}, {5, 1e-8, 0.002, 2.0}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    begin_dialogue({"2 0.5 0.05", "u", "0.01"});
    setup::Dialogue d;
    d.pm.push_back({1, 0, 0, 0, 1, 0, 0.001, 0, c.type});
    setup::install_point_masses(d);
    d.igeom = d.igeom_read = 10;
    setup::geometry_bounds(d);
    EXPECT_EQ(answers::records_read(), 3);
    EXPECT_EQ(ptmass.raccout, c.racc);
    EXPECT_EQ(ptmass.raccin, c.racc);
    EXPECT_EQ(part.xyzmh(5, 1), c.racc);
    EXPECT_DOUBLE_EQ(xforce.hzero, c.hzero);
    for (int k = 1; k <= 10; ++k) EXPECT_DOUBLE_EQ(planet2.rplanet(k), c.rplanet);
    EXPECT_EQ(typef.iexf, 5);
  }
}

}  // namespace
