// Energies, escaping mass and momenta of the particles of one process.
#include <gtest/gtest.h>

#include <cmath>

#include "report/report.h"
#include "report/reportfix.h"

using reporttest::P;
using reporttest::put;

namespace {

class Toten : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    reporttest::reset_state();
    cgas.gamma = 5.0 / 3.0;
  }
};

TEST_F(Toten, NoParticlesGivesZeros) {
  // Values left over from an earlier call must not survive.
  ener2 = ener2_t{1, 2, 3, 4, 5, 6, 7};
  fracg.escap = 8;
  angm = angm_t{1, 2, 3, 4};
  linm = linm_t{5, 6, 7, 8};
  ptmass.nptmass = 0;
  toten();
  angmom();
  for (double v : {ener2.trotz, ener2.trotx, ener2.tkin, ener2.tgrav, ener2.tterm, ener2.tmag, ener2.trad,
                   fracg.escap, angm.angmx, angm.angmy, angm.angmz, angm.angmtot, linm.linmx, linm.linmy,
                   linm.linmz, linm.linmtot})
    EXPECT_EQ(v, 0.0);
}

TEST_F(Toten, RigidRotationAboutZ) {
  // A ring of 12 particles of radii 1 and 2 in the x-y plane turning at
  // omega about z: all kinetic energy is rotation about z, none about x;
  // L = omega sum m R^2 along z, no linear momentum.
  const double omega = 0.5;
  double inertia = 0;
  int32_t i = 0;
  for (int k = 0; k < 12; ++k) {
    const double phi = 2.0 * M_PI * k / 12.0, r = (k % 2) ? 2.0 : 1.0, m = 0.25 * (1 + k % 3);
    P p;
    p.x = r * std::cos(phi);
    p.y = r * std::sin(phi);
    p.vx = -omega * p.y;
    p.vy = omega * p.x;
    p.m = m;
    put(++i, p);
    inertia += m * r * r;
  }
  toten();
  angmom();
  const double ekin = 0.5 * omega * omega * inertia;
  EXPECT_NEAR(ener2.tkin, ekin, 1e-14);
  EXPECT_NEAR(ener2.trotz, ekin, 1e-14);
  EXPECT_NEAR(ener2.trotx, 0.0, 1e-14);
  EXPECT_NEAR(angm.angmz, omega * inertia, 1e-14);
  EXPECT_NEAR(angm.angmx, 0.0, 1e-14);
  EXPECT_NEAR(angm.angmtot, omega * inertia, 1e-14);
  EXPECT_NEAR(linm.linmtot, 0.0, 1e-14);
}

TEST_F(Toten, ParticleOnTheZAxis) {
  // On the z axis: full kinetic energy, no rotation about z; its velocity
  // (1, 0, 2) at (0, 0, 1) is also no rotation about x (y vz - z vy = 0).
  P p;
  p.z = 1;
  p.vx = 1;
  p.vz = 2;
  p.m = 2;
  put(1, p);
  toten();
  angmom();
  EXPECT_DOUBLE_EQ(ener2.tkin, 5.0);
  EXPECT_EQ(ener2.trotz, 0.0);
  EXPECT_EQ(ener2.trotx, 0.0);
  EXPECT_FALSE(std::isnan(ener2.trotz));
  // L = m r x v = 2 (0*2 - 1*0, 1*1 - 0*2, 0) = (0, 2, 0).
  EXPECT_DOUBLE_EQ(angm.angmy, 2.0);
  EXPECT_DOUBLE_EQ(linm.linmx, 2.0);
  EXPECT_DOUBLE_EQ(linm.linmz, 4.0);
}

// One slot at (1, 0, 0), mass 2, potential -1 per unit mass: escaping when
// e + m k/2 + t > 0 with e = m poten / a, k = v^2 only when moving outwards.
struct EscapeCase {
  const char* what;
  int kind;
  double vx, vy, u;
  float poten;
  double vexpan;
  bool escapes;
};

class Escape : public Toten, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(Escape, BoundOrEscaping) {
  const EscapeCase& c = GetParam();
  P p;
  p.x = 1;
  p.m = 2;
  p.vx = c.vx;
  p.vy = c.vy;
  p.u = c.u;
  p.kind = c.kind;
  p.poten = c.poten;
  put(1, p);
  expan.vexpan = c.vexpan;
  gtime.gt = 1.0;
  toten();
  EXPECT_EQ(fracg.escap, c.escapes ? 2.0 : 0.0) << c.what;
  EXPECT_DOUBLE_EQ(ener2.tgrav, 0.5 * 2.0 * c.poten / (1.0 + c.vexpan)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(
        // -2 + 1 + 0.4 < 0
        EscapeCase{"outward, bound", 0, 1.0, 0, 0.2, -1.0f, 0, false},
        // -2 + 2.25 + 0.4 > 0
        EscapeCase{"outward, escaping", 0, 1.5, 0, 0.2, -1.0f, 0, true},
        // tangential motion counts its kinetic energy: -2 + 2.25 > 0
        EscapeCase{"tangential, escaping", 0, 0, 1.5, 0.0, -1.0f, 0, true},
        // moving inwards: kinetic energy left out, -2 + 0.4 < 0
        EscapeCase{"inward, fast but bound", 0, -1.5, 0, 0.2, -1.0f, 0, false},
        // inwards with a shallow potential: -0.2 + 0.4 > 0
        EscapeCase{"inward, thermal energy frees it", 0, -1.5, 0, 0.2, -0.1f, 0, true},
        // a point mass has no thermal term: -0.2 + 0 < 0 despite u
        EscapeCase{"point mass ignores u", 1, -1.5, 0, 0.2, -0.1f, 0, false},
        // a solid particle has no thermal term either
        EscapeCase{"solid ignores u", 11, -1.5, 0, 0.2, -0.1f, 0, false},
        // expansion halves the potential: -1 + 1 + 0.4 > 0
        EscapeCase{"expansion weakens binding", 0, 1.0, 0, 0.2, -1.0f, 1.0, true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Toten, RemovedSlotCountsNowhere) {
  P p;
  p.x = 1;
  p.vx = 3;
  p.u = 1;
  p.poten = 1;
  p.kind = -1;
  put(1, p);
  ptmass.nptmass = 0;
  toten();
  angmom();
  EXPECT_EQ(ener2.tkin, 0.0);
  EXPECT_EQ(ener2.tgrav, 0.0);
  EXPECT_EQ(ener2.tterm, 0.0);
  EXPECT_EQ(fracg.escap, 0.0);
  EXPECT_EQ(linm.linmtot, 0.0);
}

TEST_F(Toten, PotentialsAddedInFourBytes) {
  // poten + potenadd is a 4-byte sum: 1 + 1e-8 stays 1 in 4 bytes.
  P p;
  p.poten = 1.0f;
  put(1, p);
  ener3.potenadd(1) = 1e-8f;
  toten();
  EXPECT_EQ(ener2.tgrav, 0.5);
}

struct ThermalCase {
  const char* varet;
  double gamma;
  double tterm;  // for m = 2, u = 0.3, rho = 8
};

class Thermal : public Toten, public ::testing::WithParamInterface<ThermalCase> {};

TEST_P(Thermal, InternalEnergyByVariable) {
  const ThermalCase& c = GetParam();
  varet.varet = c.varet;
  cgas.gamma = c.gamma;
  P gas;
  gas.m = 2;
  gas.u = 0.3;
  gas.rho = 8;
  put(1, gas);
  // Point masses and solids carry u but no thermal energy.
  P sink = gas, solid = gas;
  sink.kind = 1;
  solid.kind = 12;
  put(2, sink);
  put(3, solid);
  toten();
  EXPECT_NEAR(ener2.tterm, c.tterm, 1e-14) << c.varet << " gamma " << c.gamma;
}

INSTANTIATE_TEST_SUITE_P(Cases, Thermal,
                         ::testing::Values(ThermalCase{"intener", 5.0 / 3.0, 0.6},
                                           // m u rho^(2/3) / (2/3) = 0.6 * 4 * 1.5
                                           ThermalCase{"entropy", 5.0 / 3.0, 3.6},
                                           // isothermal entropy variable: 1.5 m u
                                           ThermalCase{"entropy", 1.0, 0.9}));

TEST_F(Toten, EntropyEscapeTermUsesPressure) {
  // With the entropy variable the thermal term is m P / (rho (gamma - 1)):
  // 2 * 0.5 / (2 * 2/3) = 0.75 against e = -0.7: escaping.
  varet.varet = "entropy";
  P p;
  p.m = 2;
  p.u = 100;  // not used by the escape test
  p.pr = 0.5;
  p.rho = 2;
  p.poten = -0.35f;
  put(1, p);
  toten();
  EXPECT_EQ(fracg.escap, 2.0);
  p.poten = -0.4f;
  put(1, p);
  toten();
  EXPECT_EQ(fracg.escap, 0.0);
}

TEST_F(Toten, IsothermalEntropyEscapeIsFinite) {
  // gamma = 1 with the entropy variable: the thermal term is 1.5 m u, not a
  // division by zero.  e = -1, 1.5 * 1 * 0.5 = 0.75: bound; u = 1: escaping.
  varet.varet = "entropy";
  cgas.gamma = 1.0;
  P p;
  p.u = 0.5;
  p.pr = 1;
  p.poten = -1.0f;
  put(1, p);
  toten();
  EXPECT_EQ(fracg.escap, 0.0);
  p.u = 1.0;
  put(1, p);
  toten();
  EXPECT_EQ(fracg.escap, 1.0);
}

TEST_F(Toten, PointMassSpinJoinsAngularMomentum) {
  P sink;
  sink.kind = 1;
  sink.x = 1;
  sink.vy = 2;
  sink.m = 3;
  put(1, sink);
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 1;
  ptmass.spinx(1) = 0.5;
  ptmass.spinz(1) = 1.0;
  angmom();
  EXPECT_DOUBLE_EQ(angm.angmx, 0.5);
  EXPECT_DOUBLE_EQ(angm.angmz, 3.0 * 2.0 + 1.0);
  EXPECT_DOUBLE_EQ(angm.angmtot, std::sqrt(0.25 + 49.0));
  EXPECT_DOUBLE_EQ(linm.linmy, 6.0);
  toten();
  EXPECT_DOUBLE_EQ(ener2.tkin, 6.0);
  EXPECT_DOUBLE_EQ(ener2.trotz, 6.0);
}

TEST_F(Toten, DebugLinesWhenNamed) {
  testutil::TempDir dir;
  reporttest::capture_print();
  P p;
  p.vx = 2;
  put(1, p);
  debug.debugname = "toten";
  toten();
  debug.debugname = "angmom";
  debug.debugmode = "all";
  angmom();
  const auto lines = reporttest::printed();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " 2.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00");
  EXPECT_EQ(lines[1], " entry subroutine angmom");
  EXPECT_EQ(lines[2], " 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 2.00000E+00 0.00000E+00 0.00000E+00 2.00000E+00");
}

}  // namespace
