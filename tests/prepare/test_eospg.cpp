// Equation of state: every law against its closed form, the barotropic laws
// at and across their critical densities, both energy variables, and the
// failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/eosq.h"
#include "commons/eostbl.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/physeos.h"
#include "commons/polyk2.h"
#include "commons/sort.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/vargam.h"
#include "commons/varet.h"
#include "commons/densi.h"
#include "prepare/prepfix.h"
#include "sph/eospg.h"
#include "support/testutil.h"

namespace {

// Number of slots that set_eos_constants gives identities; with bodys.n1 = kN and bodys.n2 = 0
// each of them belongs to the first object.
constexpr int kN = 64;

// The constants that start-up gives the barotropic laws, in code units.
void set_eos_constants() {
  // The units must come first, since the densities below are given in g/cm^3 and divided by
  // units.udens. The blocks are global and some tests change gamma, varet, n1 or iunique, so a
  // test calls this before relying on them. It leaves cgas.encal alone; the law is chosen per
  // call.
  prepfix::set_units();
  const double ud = units.udens;
  physeos.gamphys1 = 5.0 / 3.0;
  physeos.gamphys2 = 1.4;
  physeos.gamphys3 = 2.0;
  physeos.rhophys1 = 2e-13 / ud;
  physeos.rhophys2 = 2.2222222222222224e-14 / ud;
  physeos.rhophys3 = 2.9e-12 / ud;
  physeos.rhophys4 = 5.4000000000000004e-12 / ud;
  physeos.rhophys5 = 7.5e-11 / ud;
  physeos.rhophys6 = 2e-13 / ud;
  vargam.vargam(1) = 1.4;
  vargam.vargam(2) = 1.0;
  vargam.vargam(3) = 5.0 / 3.0;
  polyk2.rhogam1 = 1e-13 / ud;
  polyk2.rhogam2 = 1e-10 / ud;
  polyk2.rhogam3 = 1.0 / ud;
  polyk2.rhozero = 1e-18 / ud;
  polyk2.RK2 = 0.37;
  polyk2.uzero_n2 = 0.011;
  cgas.gamma = 5.0 / 3.0;
  varet.varet = "intener";
  logun.iuprint = 6;
  bodys.n1 = kN;
  bodys.n2 = 0;
  for (int i = 1; i <= kN; ++i) {
    unique.iunique(i) = i;
    sort.idumpslot(i) = i;
  }
}

// Slot 1 at density rho (code units) and energy u; returns after eospg.
void eos_one(const char* letter, double rho, double u, int i = 1) {
  // The density is stored as a float, so the law sees the rounded value and expected results must
  // start from that too. Row 4 of vxyzu holds the energy or, under varet = "entropy", the entropy
  // constant, and eospg may overwrite it.
  cgas.encal = letter;
  densi.rho(i) = static_cast<float>(rho);
  part.vxyzu(4, i) = u;
  eospg(i, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
}

// Polytropic energy at rhozero, the base level of the "v" and "x" laws. It reads cgas.gamma when
// called, so a test must have the intended gamma in place by then.
double k0() { return polyk2.RK2 * std::pow(polyk2.rhozero, cgas.gamma - 1.0); }

// Pressures and sound speeds are stored as floats; rounding the double reference the same way is
// what lets EXPECT_EQ hold.
float fl(double x) { return static_cast<float>(x); }

}  // namespace

TEST(Eospg, IsothermalAdiabaticPolytropic) {
  set_eos_constants();
  for (double rhocgs : {1e-20, 1e-14, 1e-9, 1e-3}) {
    const double rho = fl(rhocgs / units.udens);
    const double u = 0.0173;
    for (const char* l : {"i", "t"}) {
      eos_one(l, rho, u);
      // The sound speed has no gamma factor here, and the energy must come back untouched.
      const float p = fl(2.0 / 3.0 * u * rho);
      EXPECT_EQ(eosq.pr(1), p) << l;
      EXPECT_EQ(eosq.vsound(1), std::sqrt(p / fl(rho))) << l;
      EXPECT_EQ(part.vxyzu(4, 1), u) << l;
    }
    for (const char* l : {"a", "c"}) {
      eos_one(l, rho, u);
      // With gamma = 5/3 the pressure equals the isothermal one, so only the sound speed, larger
      // by sqrt(5/3), tells the two groups of letters apart.
      const float p = fl((cgas.gamma - 1.0) * u * rho);
      EXPECT_EQ(eosq.pr(1), p) << l;
      EXPECT_FLOAT_EQ(eosq.vsound(1), std::sqrt(cgas.gamma * p / rho)) << l;
      EXPECT_EQ(part.vxyzu(4, 1), u);
    }
    // This law replaces the given energy by K rho^(gamma-1), yet the input must still be positive:
    // "p" is among the failing cases for u = 0.
    eos_one("p", rho, u);
    const double up = polyk2.RK2 * std::pow(rho, cgas.gamma - 1.0);
    EXPECT_DOUBLE_EQ(part.vxyzu(4, 1), up);
    EXPECT_FLOAT_EQ(eosq.pr(1), fl(2.0 / 3.0 * up * rho));
    EXPECT_FLOAT_EQ(eosq.vsound(1), std::sqrt(cgas.gamma * eosq.pr(1) / rho));
  }
}

TEST(Eospg, BothEnergyVariablesGiveOnePressure) {
  set_eos_constants();
  for (double gam : {5.0 / 3.0, 1.4}) {
    // The second gamma would expose a factor 2/3 used in place of gamma - 1.
    cgas.gamma = gam;
    for (double rho : {1e-3, 0.5, 40.0}) {
      const double u = 0.02;
      varet.varet = "intener";
      eos_one("a", rho, u);
      // Kept aside because the next call writes to the same slot.
      const float pa = eosq.pr(1), ca = eosq.vsound(1);
      // the entropy constant of the same state: P = A rho^gamma
      const double a = (gam - 1.0) * u / std::pow(fl(rho), gam - 1.0);
      // For gamma = 5/3 and rho = 0.5, a is 0.02117 and a rho^gamma is 0.00667, the same as (gamma
      // - 1) u rho = 2/3 * 0.02 * 0.5.
      varet.varet = "entropy";
      eos_one("e", rho, a);  // a letter without a law of its own
      EXPECT_FLOAT_EQ(eosq.pr(1), pa) << gam << " " << rho;
      EXPECT_FLOAT_EQ(eosq.vsound(1), ca);
      EXPECT_EQ(part.vxyzu(4, 1), a);  // the entropy constant is not overwritten
      // a letter with a law keeps its law under the entropy variable
      eos_one("a", rho, u);
      EXPECT_EQ(eosq.pr(1), pa);
    }
  }
}

TEST(Eospg, VariableGammaAcrossItsCriticalDensities) {
  set_eos_constants();
  const double k1 = k0();
  const double rc1 = polyk2.rhogam1, rc2 = polyk2.rhogam2, rc3 = polyk2.rhogam3;
  // Each piece starts from the value reached at the end of the one before, which keeps the energy
  // continuous. The middle rise is (1e-10/1e-13)^0.4 = 15.85, held flat up to rhogam3 because the
  // exponent there is 1 - 1 = 0.
  auto closed = [&](double rho) {  // closed form of the three-piece law
    if (rho < rc1) return k1;
    if (rho < rc2) return k1 * std::pow(rho / rc1, 0.4);
    if (rho < rc3) return k1 * std::pow(rc2 / rc1, 0.4);
    return k1 * std::pow(rc2 / rc1, 0.4) * std::pow(rho / rc3, 2.0 / 3.0);
  };
  // Zero marks the first piece, whose sound speed is compared without a gamma factor.
  auto gam = [&](double rho) { return rho < rc1 ? 0.0 : rho < rc2 ? 1.4 : rho < rc3 ? 1.0 : 5.0 / 3.0; };
  for (double rc : {rc1, rc2, rc3})
    for (double f : {0.1, 0.999, 1.0, 1.001, 10.0}) {
      // Rounding can move a density with f = 1 to either side of rc, so closed and gam are given
      // the rounded value that eospg also sees.
      const double rho = fl(rc * f);
      eos_one("v", rho, 123.0);  // the energy follows the density whatever it was
      EXPECT_NEAR(part.vxyzu(4, 1) / closed(rho), 1.0, 1e-12) << rc << " " << f;
      const float p = eosq.pr(1);
      // The pressure takes the factor 2/3 on every piece; the local exponent enters only the sound
      // speed.
      EXPECT_FLOAT_EQ(p, fl(2.0 / 3.0 * closed(rho) * rho));
      if (gam(rho) == 0.0)
        EXPECT_EQ(eosq.vsound(1), std::sqrt(p / fl(rho)));
      else
        EXPECT_FLOAT_EQ(eosq.vsound(1), std::sqrt(gam(rho) * p / fl(rho)));
    }
  // at rho = rhogam1 exactly: the second piece (sound speed with 1.4)
  eos_one("v", rc1, 1.0);
  // If the float falls below rhogam1 the density belongs to the first piece, and the check does
  // not apply.
  if (fl(rc1) >= rc1) {
    EXPECT_FLOAT_EQ(eosq.vsound(1), std::sqrt(1.4 * eosq.pr(1) / fl(rc1)));
  }
  // continuity of the energy at each critical density
  for (double rc : {rc1, rc2, rc3}) {
    // A step of 1e-6 survives rounding to float, and the steepest exponent, 2/3, changes the
    // energy by less than 1e-6, well inside the tolerance.
    eos_one("v", rc * (1 - 1e-6), 1.0);
    const double below = part.vxyzu(4, 1);
    eos_one("v", rc * (1 + 1e-6), 1.0);
    EXPECT_NEAR(part.vxyzu(4, 1) / below, 1.0, 1e-5) << rc;
  }
}

TEST(Eospg, PhysicalBarotropicLaw) {
  set_eos_constants();
  const double k = k0();
  struct Piece {
    double rhoref, gam;
  };
  // The energy is k (1 + (rho/rhoref)^(gam-1)). At rho = rhophys1 the ratio is 1 and the energy is
  // 2k.
  auto piece = [&](double rho) {
    if (rho < physeos.rhophys4) return Piece{physeos.rhophys1, physeos.gamphys1};
    if (rho < physeos.rhophys5) return Piece{physeos.rhophys2, physeos.gamphys2};
    return Piece{physeos.rhophys3, physeos.gamphys3};
  };
  // The values 5.3e-12 and 5.5e-12 lie on either side of rhophys4, 7.4e-11 and 7.6e-11 on either
  // side of rhophys5.
  for (double rhocgs : {1e-16, 2e-13, 5.3e-12, 5.5e-12, 3e-11, 7.4e-11, 7.6e-11, 1e-8}) {
    const double rho = fl(rhocgs / units.udens);
    const Piece p = piece(rho);
    const double u = k * (1.0 + std::pow(rho / p.rhoref, p.gam - 1.0));
    eos_one("x", rho, 1.0);
    EXPECT_NEAR(part.vxyzu(4, 1) / u, 1.0, 1e-12) << rhocgs;
    EXPECT_FLOAT_EQ(eosq.pr(1), fl(2.0 / 3.0 * u * rho));
    EXPECT_FLOAT_EQ(eosq.vsound(1), std::sqrt(p.gam * eosq.pr(1) / fl(rho)));
  }
  // exactly at rhophys4: the second piece
  const double r4 = physeos.rhophys4;
  densi.rho(1) = fl(r4);
  // Read back so that piece and eospg decide from the same rounded density.
  const double rho4 = densi.rho(1);
  eos_one("x", rho4, 1.0);
  const Piece p4 = piece(rho4);
  EXPECT_NEAR(part.vxyzu(4, 1) / (k * (1.0 + std::pow(rho4 / p4.rhoref, p4.gam - 1.0))), 1.0, 1e-12);
  // the pieces join: (5.4e-12/2e-13)^(2/3) = (5.4e-12/2.2222e-14)^0.4 = 9
  eos_one("x", r4 * (1 - 1e-7), 1.0);
  const double below = part.vxyzu(4, 1);
  eos_one("x", r4 * (1 + 1e-7), 1.0);
  EXPECT_NEAR(part.vxyzu(4, 1) / below, 1.0, 1e-5);
  // The bracket is 1 + 9 at this density.
  EXPECT_NEAR(below / k, 10.0, 1e-4);
}

TEST(Eospg, SecondObjectTakesItsOwnEnergy) {
  set_eos_constants();
  // Identities 1 to 10 are object 1 and 11 to 15 object 2. The identity decides, not the slot:
  // slots 3 and 4 would both fall in object 1 by number.
  bodys.n1 = 10;
  bodys.n2 = 5;
  // slot 3 holds identity 12 (object 2), slot 4 identity 16 (neither)
  unique.iunique(3) = 12;
  unique.iunique(4) = 16;
  const double rho = fl(1e-16 / units.udens);
  cgas.encal = "v";
  densi.rho(3) = fl(rho);
  part.vxyzu(4, 3) = 1.0;
  eospg(3, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
  EXPECT_DOUBLE_EQ(part.vxyzu(4, 3), polyk2.uzero_n2);
  // Identity 16 lies beyond n1 + n2 = 15 and follows the ordinary law; 1e-16 is below rhogam1,
  // hence the base energy k0.
  densi.rho(4) = fl(rho);
  part.vxyzu(4, 4) = 1.0;
  eospg(4, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
  EXPECT_DOUBLE_EQ(part.vxyzu(4, 4), k0());
  // the real-gas letter treats object 2 as isothermal at uzero_n2, with no
  // table look-up (the tables are empty here)
  tgtbl.tgtbl.zero();
  cgas.encal = "r";
  part.vxyzu(4, 3) = 5.0;
  eospg(3, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
  EXPECT_EQ(part.vxyzu(4, 3), polyk2.uzero_n2);
  const float p = fl(2.0 / 3.0 * polyk2.uzero_n2 * fl(rho));
  EXPECT_EQ(eosq.pr(3), p);
  EXPECT_EQ(eosq.vsound(3), std::sqrt(p / fl(rho)));
}

TEST(Eospg, RealGasLawWithIdealTables) {
  set_eos_constants();
  // an ideal gas in the tables: cv = R (1/mu) / (gamma - 1), 1/mu constant,
  // for which the real-gas pressure is the adiabatic (gamma - 1) u rho
  const double rmu = 0.42, gam = 5.0 / 3.0;
  const double cv = physcon.rgasconst * rmu / (gam - 1.0);
  const double lcv = std::log10(cv);
  for (int b = 1; b <= 6601; ++b) {
    // Row a stands for log10 u = (a + 1545) * 0.005, from 7.73 to 16.72 in cgs; subtracting log10
    // cv gives log10 T for u = cv T. The density column b plays no part in an ideal gas.
    for (int a = 1; a <= 1799; ++a) tgtbl.tgtbl(a, b) = (a + 1545) * 0.005 - lcv;
    // The table of log10(1/mu) is filled over one row and one column fewer than the temperature
    // table.
    if (b <= 6600)
      for (int a = 1; a <= 1798; ++a) mutbl.mutbl(a, b) = std::log10(rmu);
  }
  cgas.gamma = gam;
  for (double rhocgs : {1e-18, 1e-12, 1e-6})
    for (double t : {20.0, 500.0, 1e4}) {
      const double rho = fl(rhocgs / units.udens);
      // cv is in cgs, so the energy is converted to code units before the call.
      const double u = cv * t / units.uenerg;
      for (const char* l : {"m", "r"}) {
        eos_one(l, rho, u);
        EXPECT_NEAR(eosq.pr(1) / fl((gam - 1.0) * u * rho), 1.0, 1e-6) << l << rhocgs << " " << t;
        EXPECT_NEAR(eosq.vsound(1) / std::sqrt(gam * eosq.pr(1) / rho), 1.0, 1e-6);
        EXPECT_EQ(part.vxyzu(4, 1), u);
      }
    }
}

TEST(Eospg, ManyThreadsGiveTheSerialResult) {
  set_eos_constants();
  const int n = 20000;
  std::vector<float> pser(n + 1), cser(n + 1);
  cgas.encal = "v";
  for (int i = 1; i <= n; ++i) {
    // The densities run from about 1e-15 to 10 g/cm^3 and so cross all three critical densities.
    densi.rho(i) = fl(polyk2.rhogam1 * std::pow(10.0, -2.0 + 16.0 * i / n));
    unique.iunique(i) = i;
    sort.idumpslot(i) = i;
  }
  bodys.n1 = n;
  for (int i = 1; i <= n; ++i) {
    // Reset in both loops, so that the second run does not start from energies left by the first.
    part.vxyzu(4, i) = 1.0;
    eospg(i, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
    pser[i] = eosq.pr(i);
    cser[i] = eosq.vsound(i);
  }
#pragma omp parallel for schedule(runtime)
  // Each call writes only results of its own slot i, so the order of the iterations must not
  // matter and the comparison below can be exact.
  for (int i = 1; i <= n; ++i) {
    part.vxyzu(4, i) = 1.0;
    eospg(i, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
  }
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(eosq.pr(i), pser[i]) << i;
    ASSERT_EQ(eosq.vsound(i), cser[i]) << i;
  }
}

TEST(Eospg, Failures) {
  set_eos_constants();
  struct Case {
    const char* letter;
    const char* var;
    double u;
    std::vector<std::string> messages;
  };
  // An unknown letter fails here with "intener", whereas "e" is accepted under "entropy". The "i"
  // case shows that a negative energy is refused like zero.
  for (const Case& c : {Case{"a", "intener", 0.0, {"ERROR - vxyzu(4,ipart).LE.0"}},
                        Case{"p", "intener", 0.0, {"ERROR - vxyzu(4,ipart).LE.0"}},
                        Case{"i", "intener", -1.0, {"ERROR - vxyzu(4,ipart).LE.0"}},
                        Case{"q", "intener", 1.0, {"encal = q", "ERROR DETECTED IN ROUTINE", "equation of state not defined"}}}) {
    varet.varet = c.var;
    // The failing call ends its process, so it runs in a child whose exit status and output are
    // examined here.
    auto r = testutil::run_child([&] { eos_one(c.letter, 1.0, c.u); });
    EXPECT_NE(r.status, 0) << c.letter;
    for (const auto& m : c.messages) EXPECT_NE(r.out.find(m), std::string::npos) << c.letter << ": " << r.out;
  }
}
