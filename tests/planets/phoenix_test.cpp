// Re-injection of particles: gas drawn from the injection table of a disc
// section (entries chosen as weighted, places on the boundary planes inside
// the section, velocities along the rows), planetesimals turned onto the
// boundary planes, gas on the infall sphere with the mass, energy and
// smoothing length of its reference, the new particle's clock, and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/binary.h"
#include "commons/cgas.h"
#include "commons/dum.h"
#include "commons/ener3.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/savernd.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "commons/zeustab.h"
#include "planets/phoenix.h"
#include "planets/planetesimals.h"
#include "base/random.h"
#include "support/testutil.h"

namespace {

struct Entry {
  double w, R, z, vx, vy, vz;  // weight, signed radius, height, velocity
};

// Fills the injection table with the entries in order, weights made
// cumulative and normalised.
void set_table(const std::vector<Entry>& e, double dtheta) {
  double total = 0;
  for (const Entry& x : e) total += x.w;
  double c = 0;
  for (std::size_t n = 0; n < e.size(); ++n) {
    const int k = static_cast<int>(n) + 1;
    c += e[n].w;
    zeustab.injtab(1, k) = n + 1 == e.size() ? 1.0 : c / total;
    zeustab.injtab(2, k) = e[n].R;
    zeustab.injtab(3, k) = e[n].z;
    zeustab.injtab(4, k) = e[n].vx;
    zeustab.injtab(5, k) = e[n].vy;
    zeustab.injtab(6, k) = e[n].vz;
  }
  zeustab.ninject = static_cast<int>(e.size());
  zeustab.dthetazeus = dtheta;
}

class Reinjection : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    typef = typef_t{};
    typef.ibound = 100;
    planet2 = planet2_t{};
    planet2.radvar = 0.2;
    planet2.phirange = 0.3;
    planet2.HoverR = 0.05;
    planet2.partmass = 1e-6;
    planet2.gapfac = 0.5;
    planet2.flowrate = 1000.0;
    planetesimal.eccmax = 0.05;
    planetesimal.incmax = 0.02;
    planetesimal.planetesimalmass = 3e-7;
    cgas.gamma = 5.0 / 3.0;
    xforce = xforce_t{};
    xforce.xmass = 1.0;
    init.istepmax = 64;
    binary = binary_t{};
    gtime.gt = 1.0;
    part.npart = 1000;
    ran1(-2024);
  }
};

// Ten entries: five cells of one row on side 1 (radii 0.85 ... 0.93) and five
// on side 2 (1.05 ... 1.13), 0.02 apart, with unequal weights; vx grows
// linearly with the radius, vz is the same everywhere.
std::vector<Entry> two_rows() {
  std::vector<Entry> e;
  const double w[10] = {1, 3, 2, 5, 1, 4, 2, 2, 6, 3};
  for (int k = 0; k < 10; ++k) {
    const double R = k < 5 ? 0.85 + 0.02 * k : 1.05 + 0.02 * (k - 5);
    e.push_back({w[k], k < 5 ? -R : R, 0.03, 2.0 * R, -0.1, 0.5});
  }
  return e;
}

TEST_F(Reinjection, GasEntersAtTheBoundaryPlanesChosenAsWeighted) {
  const auto e = two_rows();
  set_table(e, 0.02);
  constexpr int kDraws = 10000;
  std::vector<int> count(10, 0);
  int mirrored = 0;
  const int32_t slot = 500;
  const double phi_edge = 0.999 * planet2.phirange;
  for (int d = 0; d < kDraws; ++d) {
    phoenix2(slot, 48, 0, 0);
    const double x = part.xyzmh(1, slot), y = part.xyzmh(2, slot), z = part.xyzmh(3, slot);
    const double R = std::hypot(x, y), r = std::hypot(R, z);
    const int side = y < 0 ? 0 : 1;
    EXPECT_NEAR(std::atan2(y, x), side == 0 ? -phi_edge : phi_edge, 1e-12);
    EXPECT_GE(R, 1.0 - planet2.radvar);
    EXPECT_LE(r, 1.0 + planet2.radvar);
    // Which entry: the cell whose radius starts the 0.02 wide spread.
    const int cell = static_cast<int>(std::floor((R - (side == 0 ? 0.85 : 1.05)) / 0.02));
    ASSERT_GE(cell, 0);
    ASSERT_LT(cell, 5);
    count[static_cast<std::size_t>(5 * side + cell)] += 1;
    if (z < 0) mirrored += 1;
    // Velocities along the row, linear data reproduced (beyond the last
    // cell too); vz is the table's whether mirrored or not.
    EXPECT_NEAR(part.vxyzu(1, slot), 2.0 * R, 1e-12);
    EXPECT_EQ(part.vxyzu(2, slot), -0.1);
    EXPECT_EQ(part.vxyzu(3, slot), 0.5);
  }
  double total = 0, chi2 = 0;
  for (const Entry& x : e) total += x.w;
  for (int k = 0; k < 10; ++k) {
    const double expect = kDraws * e[static_cast<std::size_t>(k)].w / total;
    chi2 += (count[static_cast<std::size_t>(k)] - expect) * (count[static_cast<std::size_t>(k)] - expect) / expect;
  }
  EXPECT_LT(chi2, 27.88);  // 9 degrees of freedom, p = 0.001
  EXPECT_NEAR(mirrored, kDraws / 2, 200);  // four standard deviations
}

TEST_F(Reinjection, GasParticleCarriesTheSectionsMassEnergyAndSmoothingLength) {
  set_table(two_rows(), 0.02);
  const int32_t slot = 7;
  part.vxyzu(4, slot) = 99.0;
  for (int k = 1; k <= 4; ++k) f1.f1vxyzu(k, slot) = 1.0;
  f1.f1ha(1, slot) = f1.f1ha(2, slot) = 1.0f;
  ener3.potenadd(slot) = 1.0f;
  ghost.hasghost(slot) = 1;
  phoenix2(slot, 48, 1000, 0);
  const double R = std::hypot(part.xyzmh(1, slot), part.xyzmh(2, slot));
  const double g = cgas.gamma;
  EXPECT_DOUBLE_EQ(part.vxyzu(4, slot), 0.05 * 0.05 / (R * g * (g - 1.0)));
  EXPECT_DOUBLE_EQ(part.xyzmh(4, slot), 2e-6);
  const double h = std::cbrt(4.0 * 0.2 * 0.3 * 0.05 / 1000.0);
  EXPECT_DOUBLE_EQ(part.xyzmh(5, slot), h);
  EXPECT_EQ(phase.iphase(slot), 0);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(dum.dumxyzmh(k, slot), part.xyzmh(k, slot));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(dum.dumvxyzu(k, slot), part.vxyzu(k, slot));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(f1.f1vxyzu(k, slot), 0.0);
  EXPECT_EQ(f1.f1ha(1, slot), 0.0f);
  EXPECT_EQ(f1.f1ha(2, slot), 0.0f);
  EXPECT_EQ(ener3.potenadd(slot), 0.0f);
  EXPECT_EQ(ghost.hasghost(slot), 0);
  EXPECT_EQ(binary.nreassign, 1);

  // A disc of gas and planetesimals shares the volume among half the particles.
  typef.iplanetesimals = 2;
  phoenix2(slot, 48, 1000, 0);
  EXPECT_NEAR(part.xyzmh(5, slot) / h, std::cbrt(2.0), 1e-14);
  EXPECT_EQ(binary.nreassign, 2);
}

TEST_F(Reinjection, TheNewStepIsThePowerOfTwoThatFitsTheTimeLeft) {
  set_table(two_rows(), 0.02);
  struct Case {
    int32_t itimeleft, istepmax, step;
  };
  const int32_t imax = 1 << 29;
  for (const Case& c : {Case{48, 64, 16}, Case{64, 64, 32}, Case{3, 64, 1}, Case{imax, 1 << 20, 1 << 19},
                        Case{imax - 96, 1 << 20, 32}, Case{5, 2, 1}}) {
    init.istepmax = c.istepmax;
    const int32_t itime = 1000;
    phoenix2(9, c.itimeleft, itime, 0);
    EXPECT_EQ(timei.isteps(9), c.step) << c.itimeleft << " " << c.istepmax;
    EXPECT_EQ(timei.it0(9), itime);
    EXPECT_EQ(timei.it1(9), itime + c.step / 2);
    EXPECT_EQ(timeextra.it2(9), itime + c.step);
    EXPECT_EQ(c.itimeleft % c.step, 0);
  }
}

TEST_F(Reinjection, AnEntryWithoutADistinctNeighbourGivesItsOwnVelocity) {
  set_table({{1.0, -0.95, 0.01, 0.3, 0.7, -0.2}}, 0.05);
  for (int d = 0; d < 100; ++d) {
    phoenix2(11, 48, 0, 0);
    EXPECT_NEAR(std::hypot(part.xyzmh(1, 11), part.xyzmh(2, 11)), 0.95, 1e-14);
    EXPECT_EQ(part.vxyzu(1, 11), 0.3);
    EXPECT_EQ(part.vxyzu(2, 11), 0.7);
    EXPECT_EQ(part.vxyzu(3, 11), -0.2);
  }
}

TEST_F(Reinjection, PlanetesimalEntersOnItsSideWithItsOrbitTurnedAlong) {
  for (int d = 0; d < 200; ++d) {
    // The orbit that phoenix2 will place, drawn first from the same state.
    const savernd_t keep = savernd;
    orbital_elements(20, planetesimal.eccmax, planetesimal.incmax, 0.8, 1.2);
    savernd = keep;
    const double x0 = part.xyzmh(1, 20), y0 = part.xyzmh(2, 20), z0 = part.xyzmh(3, 20);
    const double vx0 = part.vxyzu(1, 20), vy0 = part.vxyzu(2, 20), vz0 = part.vxyzu(3, 20);
    const double R = std::hypot(x0, y0);
    const double vR0 = (x0 * vx0 + y0 * vy0) / R;
    const double vphi0 = (x0 * vy0 - y0 * vx0) / R - R;  // in the frame of the planet
    part.vxyzu(4, 21) = 0.125;
    phoenix2(21, 48, 0, 11);
    const double x = part.xyzmh(1, 21), y = part.xyzmh(2, 21), z = part.xyzmh(3, 21);
    const double vx = part.vxyzu(1, 21), vy = part.vxyzu(2, 21);
    EXPECT_NEAR(std::hypot(x, y), R, 1e-14);
    EXPECT_EQ(z, z0);
    const double phit = (std::hypot(R, z0) < 1.0 ? -0.999 : 0.999) * planet2.phirange;
    EXPECT_NEAR(std::atan2(y, x), phit, 1e-12);
    // Radial and azimuthal speeds measured at the new place are the orbit's.
    EXPECT_NEAR((x * vx + y * vy) / R, vR0, 1e-13);
    EXPECT_NEAR((x * vy - y * vx) / R, vphi0, 1e-13);
    EXPECT_EQ(part.vxyzu(3, 21), vz0);
    EXPECT_EQ(part.vxyzu(4, 21), 0.125);
    EXPECT_EQ(part.xyzmh(4, 21), 3e-7);
    EXPECT_EQ(phase.iphase(21), 11);
  }
}

TEST_F(Reinjection, InfallGasRotatesAndFallsFromTheSphere) {
  typef.ibound = 90;
  binary.deadrad = 1.0;
  binary.specang = 1.0;
  binary.fractan = 0.5;
  binary.fracrad = 0.8;
  binary.ptmassin = 100.0;
  part.xyzmh(4, 3) = 2e-6;
  part.vxyzu(4, 3) = 0.75;
  const double rd = 0.98;
  double sz = 0, sz2 = 0;
  constexpr int kDraws = 4000;
  for (int d = 0; d < kDraws; ++d) {
    phoenix(30, 48, 0);
    const double x = part.xyzmh(1, 30), y = part.xyzmh(2, 30), z = part.xyzmh(3, 30);
    const double vx = part.vxyzu(1, 30), vy = part.vxyzu(2, 30), vz = part.vxyzu(3, 30);
    const double R = std::hypot(x, y);
    ASSERT_NEAR(std::hypot(R, z), rd, 1e-14);
    // Angular momentum fractan specang about the axis, and an inward radial
    // speed; near the poles the infall speed has no real value, and those
    // points are drawn again.
    EXPECT_NEAR(x * vy - y * vx, 0.5, 1e-13);
    const double vrad = (x * vx + y * vy + z * vz) / rd;
    ASSERT_TRUE(std::isfinite(vrad));
    EXPECT_LE(vrad, 0.0);
    EXPECT_NEAR(vrad * vrad, 0.64 * (2.0 / rd - 0.25 / (R * R)), 1e-12);
    sz += z;
    sz2 += z * z;
  }
  // Uniform on the sphere apart from the polar caps left out (|z| above
  // the cap edge where 0.25 / R^2 exceeds 2 / rd).
  EXPECT_NEAR(sz / kDraws, 0.0, 0.03);
  EXPECT_LT(sz2 / kDraws, rd * rd / 3.0);
  // Mass and internal energy of particle 3, the dead radius's volume shared
  // among the process's particles.
  EXPECT_EQ(part.xyzmh(4, 30), 2e-6);
  EXPECT_EQ(part.vxyzu(4, 30), 0.75);
  EXPECT_DOUBLE_EQ(part.xyzmh(5, 30), 1.0 / std::cbrt(1000.0));
  EXPECT_EQ(phase.iphase(30), 0);
  EXPECT_EQ(binary.nreassign, kDraws);

  // An agreed reference takes their place, and clearing it brings back the
  // process's own.
  const InfallReference ref{5e-6, 0.25, 8000};
  set_infall_reference(&ref);
  part.npart = 2;
  phoenix(30, 48, 0);
  EXPECT_EQ(part.xyzmh(4, 30), 5e-6);
  EXPECT_EQ(part.vxyzu(4, 30), 0.25);
  EXPECT_EQ(part.xyzmh(5, 30), 1.0 / std::cbrt(8000.0));
  set_infall_reference(nullptr);
  part.npart = 1000;
  phoenix(30, 48, 0);
  EXPECT_EQ(part.xyzmh(4, 30), 2e-6);
  // On one process the agreed reference is the process's own.
  const InfallReference one = agree_infall_reference();
  EXPECT_EQ(one.mass, 2e-6);
  EXPECT_EQ(one.u, 0.75);
  EXPECT_EQ(one.npart, 1000);

  // With ibound 91 the angular momentum falls off towards the poles.
  typef.ibound = 91;
  for (int d = 0; d < 200; ++d) {
    phoenix(30, 48, 0);
    const double x = part.xyzmh(1, 30), y = part.xyzmh(2, 30);
    const double R = std::hypot(x, y);
    EXPECT_NEAR(x * part.vxyzu(2, 30) - y * part.vxyzu(1, 30), 0.5 * R * R / (rd * rd), 1e-13);
  }
}

TEST_F(Reinjection, RefusedRunsAndDrawsThatNoParticleCanPass) {
  struct Case {
    const char* name;
    void (*run)();
    const char* says;
  };
  static const std::vector<Entry> outside = {{1.0, -0.5, 0.0, 0, 0, 0}, {1.0, -0.52, 0.0, 0, 0, 0}};
  const Case cases[] = {
      {"istepmax 1", [] { init.istepmax = 1; phoenix2(5, 48, 0, 0); }, "istepmax is below 2"},
      {"istepmax 0", [] { init.istepmax = 0; typef.ibound = 90; phoenix(5, 48, 0); }, "istepmax is below 2"},
      {"gamma 1 at the start", [] { cgas.gamma = 1.0; check_reinjection_start(); }, "needs gamma other than 1"},
      {"gamma 1 at injection", [] { cgas.gamma = 1.0; phoenix2(5, 48, 0, 0); }, "needs gamma other than 1"},
      {"empty table", [] { zeustab.ninject = 0; phoenix2(5, 48, 0, 0); }, "injection table is empty"},
      {"star mass not 1", [] { xforce.xmass = 2.0; phoenix2(5, 48, 0, 0); },
       "have engaged your brain. Comment this out to"},
      {"table outside the section", [] { set_table(outside, 0.02); phoenix2(5, 48, 0, 0); },
       "ERROR - phoenix2: no entry of the injection table gives a place inside the section after"},
      {"no central mass", [] {
         typef.ibound = 90;
         binary.deadrad = binary.specang = binary.fractan = 1.0;
         binary.ptmassin = 0.0;
         phoenix(5, 48, 0);
       }, "ERROR - phoenix: no point of the infall sphere"},
      {"not an infall sphere", [] { typef.ibound = 92; phoenix(5, 48, 0); }, "ERROR in phoenix"},
      {"two particles", [] { typef.ibound = 90; part.npart = 2; phoenix(5, 48, 0); },
       "ERROR - phoenix: a new particle of the infall sphere takes the mass of particle 3, but the process holds 2"},
      {"two particles in the run", [] { part.npart = 2; agree_infall_reference(); },
       "ERROR - phoenix: a new particle of the infall sphere takes the mass of particle 3, but no process holds 3"},
  };
  set_table(two_rows(), 0.02);
  for (const Case& c : cases) {
    auto r = testutil::run_child(c.run);
    EXPECT_TRUE(testutil::failed_with(r, c.says)) << c.name;
  }
  // A run that injects nothing, or does not inject gas into a section, is not refused.
  cgas.gamma = 1.0;
  planet2.flowrate = 0.0;
  check_reinjection_start();
  planet2.flowrate = 1000.0;
  typef.ibound = 90;
  check_reinjection_start();
}

}  // namespace
