// The per-particle interstellar model: sub-step counts, the bounds of the
// chemistry, the column densities it leaves in block h2, its energy rate and
// its generic energy-equation paths.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/h2.h"
#include "commons/physcon.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "cooling/coolinmo.h"
#include "cooling/energ_cooling.h"
#include "support/testutil.h"

namespace {

// Two slots; slot 2 is the particle under test (slot 1 prints diagnostics).
struct Parcel {
  FArray2<double> v{4, 3}, dv{4, 3}, x{5, 3};
  FArray1<double> h2r{3}, hp{3}, e{3}, hi{3}, co{3};
  FArray1<float> rho{3};
  int32_t npart = 2;

  // A parcel of hydrogen-nucleus density n (cm^-3), temperature t (K) and
  // H2 fraction x2.
  void set(int i, double n, double t, double x2) {
    h2r(i) = x2;
    rho(i) = static_cast<float>(n * 7.0 / 5.0 * h2.h2div / units.udens);
    const double mu = 1.4 / (1.1 - x2);
    v(4, i) = t * physcon.rgasconst / ((2.0 / 3.0) * mu * units.uenerg);
    hi(i) = 0.99;
    hp(i) = 0.01;
    e(i) = 2e-4 + 0.01;
    co(i) = 0.0;
    dv(4, i) = 0.0;
  }
  double density(int i) const { return static_cast<double>(rho(i)) * units.udens / h2.h2div * 5.0 / 7.0; }
  void run(int i, double dt) {
    const int32_t unused = 0;
    const double time = 0.0;
    energ_cooling(i, unused, npart, time, v, dv, x, h2r, dt, hp, e, hi, co, rho);
  }
};

class EnergCooling : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { coolinmo(); }
  void SetUp() override {
    testutil::start_process(true);
    typef = typef_t{};
    typef.ipdvwork = 4;
    varet.varet = "intener";
    cgas.gamma = 5.0 / 3.0;
    cgas.encal = "i";
    expan.vexpan = 0.0;
    h2 = h2_t{};
    h2.h2div = 1.67e-24;
    h2.h2add = 2e-4;
    h2.heatdist = 3.086e19;
    h2.photodist = 1.0801e20;
    h2.hicoldist = 3.086e20;
    for (int i = 1; i <= 3; ++i) {
      eosq.pr(i) = 1.0f;
      ener1.dq(i) = 0.0f;
    }
  }
  void TearDown() override {
    typef = typef_t{};
    h2 = h2_t{};
  }
  static void active_chemistry() {
    h2.Rconst = 3e-18;
    h2.dissrate0 = 5e-11;
    h2.extcol = 5.348e-22;
    h2.crrate = 1e-17;
    h2.codiss = 1e-10;
  }
};

// The count of sub-steps printed in the "nh2" diagnostic line of slot 1.
int substeps_printed(const std::string& out) {
  std::istringstream s(out);
  std::string line;
  while (std::getline(s, line)) {
    std::istringstream l(line);
    std::string w, a, b;
    int n = -1;
    if ((l >> w) && w == "nh2" && (l >> a >> b >> n)) return n;
  }
  return -1;
}

}  // namespace

TEST(SubSteps, ZeroRateFormingAndFastDestruction) {
  double tau, q;
  EXPECT_EQ(ism::h2_substeps(0.0, 0.3, 100.0, 1e10, tau, q), 5000);
  EXPECT_EQ(tau, 0.0);
  EXPECT_EQ(ism::h2_substeps(1e-12, 0.3, 100.0, 1e10, tau, q), 201);  // forming
  EXPECT_LT(tau, 0.0);
  EXPECT_EQ(q, 10000.0);
  EXPECT_EQ(ism::h2_substeps(-1e-12, 0.0, 100.0, 1e10, tau, q), 201);  // nothing to destroy
  // Destruction on a time scale tau: int(10 dt / tau) + 1 sub-steps.
  EXPECT_EQ(ism::h2_substeps(-1.0, 0.3, 100.0, 30.0 * 1000.0, tau, q), 10001);
  EXPECT_DOUBLE_EQ(tau, 30.0);
  EXPECT_EQ(ism::h2_substeps(-1.0, 0.3, 100.0, 30.0, tau, q), 201);
  EXPECT_EQ(ism::h2_substeps(-1e300, 0.3, 100.0, 1e10, tau, q), ism::kMaxSubsteps);
  // A negative step (or time scale) gives no count to convert: the least
  // count, never an integer conversion of minus infinity.
  EXPECT_EQ(ism::h2_substeps(-1.0, 0.3, 100.0, -1e-320, tau, q), 201);
  EXPECT_EQ(ism::h2_substeps(-1.0, 0.3, 100.0, -30.0, tau, q), 201);
}

TEST(SubSteps, CarbonMonoxideStepCounts) {
  EXPECT_EQ(ism::co_steps(0.0, 0.0009f, 1.0, 0.0), 0);  // too thin to start forming
  EXPECT_EQ(ism::co_steps(0.0, 0.0025f, 1.0, 0.0), 2);
  EXPECT_EQ(ism::co_steps(0.0, 1e30f, 1.0, 0.0), ism::kMaxCoSteps);
  EXPECT_EQ(ism::co_steps(1e-5, 1.0f, 1.0, 0.0), 1);     // no rate
  EXPECT_EQ(ism::co_steps(1e-5, 1.0f, 1.0, 1e-6), 1);    // forming
  EXPECT_EQ(ism::co_steps(1e-5, 1.0f, 1.0, -1e-5), 10);  // destroyed on a time scale of 1
  EXPECT_EQ(ism::co_steps(1e-5, 1.0f, 1.0, -1e300), ism::kMaxCoSteps);
}

TEST_F(EnergCooling, DiagnosticsShowFiveThousandSubStepsAtZeroRateAndTwoHundredOneWhileForming) {
  for (bool forming : {false, true}) {
    auto r = testutil::run_child([&] {
      if (forming) h2.Rconst = 3e-18;
      Parcel p;
      p.set(1, 100.0, 80.0, 0.1);
      p.run(1, 1.0);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(substeps_printed(r.out), forming ? 201 : 5000) << r.out;
    for (const char* w : {" densities ", " 1 ", " cool ", " dvxyzu ", " dvxyzu2 "})
      EXPECT_NE(r.out.find(w), std::string::npos) << w;
  }
}

TEST_F(EnergCooling, ChemistryStaysWithinItsBounds) {
  struct Case {
    double n, t, x, dt, rconst, dissrate0;
  };
  const Case cases[] = {
      {1e4, 50.0, 0.01, 1e4, 3e-16, 0.0},      // fast formation: H2 fraction held at 0.5
      {1.0, 5000.0, 0.45, 1e4, 0.0, 1e-6},     // fast destruction: held at 0
      {100.0, 80.0, 0.2, 30.0, 3e-18, 5e-11},  // an ordinary cloud
      {30.0, 8000.0, 0.0, 3e3, 3e-18, 5e-11},  // warm, atomic
  };
  for (const Case& c : cases) {
    active_chemistry();
    h2.Rconst = c.rconst;
    h2.dissrate0 = c.dissrate0;
    Parcel p;
    p.set(2, c.n, c.t, c.x);
    p.co(2) = 1e-5;
    p.run(2, c.dt);
    EXPECT_GE(p.h2r(2), 0.0);
    EXPECT_LE(p.h2r(2), 0.5);
    EXPECT_GE(p.co(2), 0.0);
    EXPECT_LE(p.hi(2), 1.0);
    EXPECT_EQ(p.hp(2), 1.0 - p.hi(2));
    EXPECT_EQ(p.e(2), 2e-4 + (1.0 - p.hi(2)));
    EXPECT_TRUE(std::isfinite(p.dv(4, 2)));
  }
  // Formation without destruction turns the gas molecular.
  active_chemistry();
  h2.Rconst = 3e-16;
  h2.dissrate0 = 0.0;
  h2.crrate = 0.0;
  Parcel p;
  p.set(2, 1e4, 50.0, 0.01);
  p.run(2, 1e4);
  EXPECT_LE(p.h2r(2), 0.5);
  EXPECT_NEAR(p.h2r(2), 0.5, 1e-9);
}

TEST_F(EnergCooling, ColumnWordsAreTheUniformSlabsClosedForms) {
  // With no chemistry the H2 fraction stays, so the last sub-step's columns
  // are those of the starting state.
  h2.extcol = 5.348e-22;
  Parcel p;
  p.set(2, 250.0, 60.0, 0.3);
  p.run(2, 10.0);
  const double n = p.density(2);
  EXPECT_EQ(p.h2r(2), 0.3);
  EXPECT_DOUBLE_EQ(h2.h2work1, 1.0801e20 * 0.3 * n);
  EXPECT_DOUBLE_EQ(h2.h2work2, 1.0801e20 * n);
  EXPECT_DOUBLE_EQ(h2.h2work3, -5.348e-22 * 1.0801e20 * n);
  const double x = h2.h2work1 / 5e14;
  EXPECT_DOUBLE_EQ(h2.h2work4, std::exp(-8.5e-4 * std::sqrt(1.0 + x)) *
                                   (0.965 / ((1.0 + x / 3.0) * (1.0 + x / 3.0)) + 0.035 / std::sqrt(1.0 + x)));
}

TEST_F(EnergCooling, EnergyRateHeatsColdGasAndCoolsWarmGas) {
  active_chemistry();
  for (double n : {1.0, 10.0, 100.0}) {
    Parcel p;
    p.set(2, n, 10.0, 0.1);
    p.run(2, 1e-6);
    EXPECT_GT(p.dv(4, 2), 0.0) << n;
    p.set(2, n, 1e4, 0.1);
    p.run(2, 1e-6);
    EXPECT_LT(p.dv(4, 2), 0.0) << n;
  }
}

TEST_F(EnergCooling, OtherSlotsAndOtherCoolingTypesTakeTheGenericEquation) {
  active_chemistry();
  Parcel p;
  p.npart = 1;  // slot 2 is not an own particle
  p.set(2, 100.0, 80.0, 0.2);
  p.dv(4, 2) = 3.0;
  eosq.pr(2) = 2.0f;
  p.run(2, 10.0);
  EXPECT_EQ(p.h2r(2), 0.2);
  EXPECT_EQ(p.hi(2), 0.99);
  const float r2 = p.rho(2) * p.rho(2);
  EXPECT_EQ(p.dv(4, 2), 3.0 * 2.0 / static_cast<double>(r2));

  // The relaxation law of cooling type 2 ignores the model and the work.
  typef.ipdvwork = 2;
  p.npart = 2;
  p.set(2, 100.0, 80.0, 0.2);
  p.dv(4, 2) = 3.0;
  p.run(2, 10.0);
  EXPECT_EQ(p.h2r(2), 0.2);
  EXPECT_DOUBLE_EQ(p.dv(4, 2), 15.0 * (1.0 - p.rho(2) / 0.003));

  // Entropy with shock heating replaces the interstellar rate.
  typef.ipdvwork = 4;
  typef.ishockheat = 1;
  varet.varet = "entropy";
  ener1.dq(2) = 0.5f;
  p.set(2, 100.0, 80.0, 0.2);
  p.run(2, 10.0);
  EXPECT_NE(p.h2r(2), 0.2);  // the chemistry ran
  EXPECT_DOUBLE_EQ(p.dv(4, 2), 0.5 * (2.0 / 3.0) * p.v(4, 2) * 0.5 * p.rho(2) / 2.0);
}

TEST_F(EnergCooling, NeutralFractionMayFallBelowZeroButTheCoolingSeesNone) {
  // Hot ionised gas over a long step: ionisation outruns recombination and
  // the stored neutral share goes negative (as the model's explicit step
  // gives it); the cooling function gets it held at 0.
  active_chemistry();
  Parcel p;
  p.set(2, 1.0, 3.0e4, 0.0);
  p.e(2) = 0.5;
  p.hp(2) = 0.5;
  p.hi(2) = 0.5;
  p.run(2, 1.0e3);
  EXPECT_LT(p.hi(2), 0.0);
  EXPECT_GT(p.hp(2), 1.0);
  EXPECT_TRUE(std::isfinite(p.dv(4, 2)));
  EXPECT_LT(p.dv(4, 2), 0.0);  // it still cools
}

TEST_F(EnergCooling, MissingHydrogenMassStopsTheRun) {
  auto r = testutil::run_child([] {
    h2.h2div = 0.0;
    Parcel p;
    h2.h2div = 1.67e-24;
    p.set(2, 100.0, 80.0, 0.2);
    h2.h2div = 0.0;
    p.run(2, 1.0);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - h2div.LE.0"));
}

TEST(Hchem, RatesOfRecombinationAndIonisation) {
  double r, ion;
  // Cold gas: no collisional ionisation, the cosmic-ray rate alone.
  hchem(100.0, 10.0, 1e20, 1e-3, 1e-3, r, ion);
  EXPECT_NEAR(ion, 1e-17, 1e-25);
  EXPECT_GT(r, 0.0);
  // Recombination grows with the proton fraction, ionisation with electrons.
  double r2, ion2;
  hchem(100.0, 10.0, 1e20, 1e-3, 2e-3, r2, ion2);
  EXPECT_DOUBLE_EQ(r2, 2.0 * r);
  hchem(3e4, 10.0, 1e20, 0.1, 0.1, r, ion);
  hchem(3e4, 10.0, 1e20, 0.2, 0.1, r2, ion2);
  EXPECT_GT(ion, 1e-12);
  EXPECT_NEAR((ion2 - 1e-17) / (ion - 1e-17), 2.0, 1e-12);
}
