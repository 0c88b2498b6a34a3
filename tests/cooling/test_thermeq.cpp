// The thermal-equilibrium table, the equilibrium temperature taken from it,
// the relaxation of one parcel, and the energy equation of the same model
// integrated to its balance.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/eosq.h"
#include "commons/ener1.h"
#include "commons/expan.h"
#include "commons/physcon.h"
#include "commons/tcooling.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "cooling/thermeq.h"
#include "sph/energ.h"
#include "support/testutil.h"

namespace {

double cooling_fn(double t, double c) {
  return 1.0e7 * std::exp(-c / (t + 1000.0)) + 0.014 * std::sqrt(t) * std::exp(-92.0 / t);
}

class ThermEq : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process(true);
    thermeq();
  }
  // Specific energy (code units) of temperature t, and back.
  static double u_of(double t) { return 1.5 * physcon.rgasconst * t / (astrcon.molweight * units.uenerg); }
  static double t_of(double u) { return (2.0 / 3.0) * u / (physcon.rgasconst / astrcon.molweight / units.uenerg); }
  // Density (code units) of hydrogen number density n.
  static float rho_of(double n) { return static_cast<float>(n * tcooling.xmh / units.udens); }
};

}  // namespace

TEST_F(ThermEq, TableAndConstants) {
  EXPECT_EQ(tcooling.xmh, 1.67e-24);
  EXPECT_EQ(tcooling.heatpm, 0.011976047904191617);
  EXPECT_EQ(tcooling.tempcool(1), 10.0);
  EXPECT_NEAR(tcooling.tempcool(35100), 32351.9, 0.1);
  EXPECT_NEAR(tcooling.coolinv(1), 223553.358, 1e-3);
  EXPECT_NEAR(tcooling.coolinv(35000) / 3.7719e-6, 1.0, 1e-4);
  for (int k = 35101; k <= 35500; ++k) {
    ASSERT_EQ(tcooling.coolinv(k), 0.0);
    ASSERT_EQ(tcooling.tempcool(k), 0.0);
  }
  for (int k = 1; k < 35100; ++k) ASSERT_LT(tcooling.coolinv(k + 1), tcooling.coolinv(k)) << k;
}

TEST_F(ThermEq, EquilibriumTemperatureBalancesHeatingAndCooling) {
  // At the points: exact, and n L(T_eq) = 1 with the table's constant.
  for (int k = 1; k <= 35000; k += 7) {
    const double n = tcooling.coolinv(k);
    ASSERT_EQ(equilibrium_temperature(n), tcooling.tempcool(k)) << k;
    ASSERT_NEAR(n * cooling_fn(tcooling.tempcool(k), 118400.0), 1.0, 1e-14);
  }
  // Between them: within 1e-6, and monotone in the density.
  double last = 1e30;
  for (double lg = std::log(tcooling.coolinv(1)) - 1e-9; lg > std::log(tcooling.coolinv(35000)); lg -= 0.00377) {
    const double n = std::exp(lg);
    const double t = equilibrium_temperature(n);
    ASSERT_NEAR(n * cooling_fn(t, 118400.0), 1.0, 1e-6) << n;
    if (last != 1e30) {
      ASSERT_GE(t, last) << n;
    }
    last = t;
  }
  // Beyond the table: its end points.
  EXPECT_EQ(equilibrium_temperature(1e9), tcooling.tempcool(1));
  EXPECT_EQ(equilibrium_temperature(tcooling.coolinv(1)), tcooling.tempcool(1));
  EXPECT_EQ(equilibrium_temperature(1e-12), tcooling.tempcool(35000));
}

TEST_F(ThermEq, TableAndRelaxationRateKeepTheirOwnConstants) {
  // Where the first term of the cooling function matters, the table's
  // balance (118400) is not the zero of the relaxation rate (114800).
  const int k = 34000;  // about 2.3e4 K
  ASSERT_GT(tcooling.tempcool(k), 2.0e4);
  const double n = tcooling.coolinv(k);
  EXPECT_NEAR(n * cooling_fn(tcooling.tempcool(k), 118400.0), 1.0, 1e-14);
  EXPECT_GT(n * cooling_fn(tcooling.tempcool(k), 114800.0), 1.1);
  // Below 1000 K the two agree.
  const double n1 = tcooling.coolinv(10000);  // 100 K
  EXPECT_NEAR(n1 * cooling_fn(tcooling.tempcool(10000), 114800.0), 1.0, 1e-12);
}

TEST_F(ThermEq, BisectionFindsTheFirstPointOfTheScan) {
  for (double n : {1e6, 223553.358, 1e3, 17.0, 2.5, 0.3, 1e-3, 3.7719e-6, 1e-8}) {
    int32_t scan = 35000;
    for (int32_t k = 1; k <= 35000; ++k)
      if (n >= tcooling.coolinv(k)) {
        scan = k;
        break;
      }
    EXPECT_EQ(coolcurve_point(n), scan) << n;
  }
  for (int k : {1, 2, 100, 34999, 35000}) EXPECT_EQ(coolcurve_point(tcooling.coolinv(k)), k);
}

TEST_F(ThermEq, ParcelRelaxesMonotonicallyOntoTheEquilibriumFromAboveAndBelow) {
  // Densities whose equilibrium lies below 1000 K, where the two constants
  // of the cooling function agree.
  for (double n : {10.0, 100.0, 1000.0}) {
    const float rho = rho_of(n);
    const double teq = equilibrium_temperature(static_cast<double>(rho) * units.udens / tcooling.xmh);
    ASSERT_LT(teq, 1000.0);
    const double ueq = u_of(teq);
    for (double start : {5.0, 0.2}) {
      double u = start * ueq;
      // A step of a tenth of the first cooling time.
      double dt = 1.0;
      {
        const double lam = cooling_fn(t_of(u), 114800.0);
        const double r = (lam * tcooling.heatpm * n - tcooling.heatpm) * std::pow(units.utime, 3) /
                         (units.udist * units.udist);
        dt = 0.1 * std::fabs((u - ueq) / r);
      }
      double prev = u;
      for (int s = 0; s < 3000; ++s) {
        coolcurve(u, rho, dt);
        if (start > 1.0) {
          ASSERT_LE(u, prev);
          ASSERT_GE(u, ueq);
        } else {
          ASSERT_GE(u, prev);
          ASSERT_LE(u, ueq);
        }
        prev = u;
      }
      EXPECT_NEAR(u / ueq, 1.0, 1e-6) << n << " " << start;
    }
    // An infinite step, a non-positive energy, and the equilibrium itself.
    double u = 3.0 * ueq;
    coolcurve(u, rho, INFINITY);
    EXPECT_EQ(u, ueq);
    for (double u0 : {0.0, -1.0}) {
      u = u0;
      coolcurve(u, rho, 1.0);
      EXPECT_EQ(u, ueq);
    }
    u = ueq;
    coolcurve(u, rho, 1.0);
    EXPECT_EQ(u, ueq);
  }
}

TEST_F(ThermEq, EnergyEquationOfTheModelSettlesWhereItsCoolingBalancesHeating) {
  // The energy equation's cooling-type-3 term alone (no work, no shock
  // heating), integrated in time: its balance is n L(T) = 1 with 114800.
  typef = typef_t{};
  typef.ipdvwork = 3;
  varet.varet = "intener";
  cgas.gamma = 5.0 / 3.0;
  cgas.encal = "i";
  expan.vexpan = 0.0;
  FArray2<double> v(4, 1), dv(4, 1), x(5, 1);
  FArray1<float> rho(1);
  eosq.pr(1) = 0.0f;
  ener1.dq(1) = 0.0f;
  for (double n : {1.0, 30.0, 3000.0}) {
    rho(1) = rho_of(n);
    const double nn = static_cast<double>(rho(1)) * units.udens / tcooling.xmh;
    for (double t0 : {30.0, 3.0e4}) {
      v(4, 1) = u_of(t0);
      auto rate_at = [&](double u) {
        v(4, 1) = u;
        dv(4, 1) = 0.0;
        energ(1, 1, 1, 0.0, v, dv, x, rho);
        return dv(4, 1);
      };
      double u = u_of(t0);
      // Explicit steps no longer than a tenth of the energy's change time and
      // half of the relaxation time of the linearised rate.
      for (int s = 0; s < 20000; ++s) {
        const double r = rate_at(u);
        const double jac = (rate_at(u * (1.0 + 1e-7)) - r) / (u * 1e-7);
        const double dt = std::min(0.1 * u / std::fabs(r), 0.5 / std::fabs(jac));
        u += r * dt;
        if (std::fabs(r * dt) < 1e-12 * u) break;
      }
      v(4, 1) = u;
      EXPECT_NEAR(nn * cooling_fn(t_of(v(4, 1)), 114800.0), 1.0, 1e-6) << n << " " << t0;
    }
  }
  typef = typef_t{};
}
