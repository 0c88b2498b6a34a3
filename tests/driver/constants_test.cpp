// Physical constants and code units: the gravitational constant is 1 in code
// units, the stored densities give back their cgs values, and pi is the
// program's 12-decimal value.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/astrcon.h"
#include "commons/expan.h"
#include "commons/physcon.h"
#include "commons/physcon2.h"
#include "commons/physeos.h"
#include "commons/polyk2.h"
#include "commons/units.h"
#include "commons/vargam.h"
#include "base/constants.h"
#include "support/testutil.h"

namespace {
// The constants and units live in global blocks, so each test that reads them calls this first and
// does not depend on another test having run.
void setup_units() { testutil::start_process(); }
// The tolerance scales with b, the expected value, so the order of the arguments matters. With b =
// 0 it demands equality, and a NaN on either side gives false.
bool near_rel(double a, double b, double tol = 1e-14) { return std::fabs(a - b) <= tol * std::fabs(b); }
}  // namespace

TEST(Constants, StoredAsTabled) {
  setup_units();
  EXPECT_EQ(physcon.gravconst, 6.672041e-8);
  EXPECT_EQ(physcon.clight, 2.997924e10);
  EXPECT_EQ(physcon.rgasconst, 8.314e7);
  EXPECT_EQ(physcon.radconst, 7.5646e-15);
  EXPECT_EQ(physcon.fourpi, 12.566370614356);
  EXPECT_EQ(physcon2.velecth, 621252.9631789763);
  EXPECT_EQ(astrcon.msun, 1.991e33);
  EXPECT_EQ(astrcon.au, 1.496e13);
  EXPECT_EQ(astrcon.parsec, 3.086e18);
  EXPECT_EQ(astrcon.molweight, 1.0 / 0.42);
}

TEST(Constants, PiHasTwelveDecimalsOnly) {
  setup_units();
  EXPECT_EQ(physcon.pi, 3.141592653589);
  EXPECT_NE(physcon.pi, M_PI);
  // The cut after 12 decimals leaves a difference of about 7.93e-13, far above the spacing of
  // doubles near pi (about 4.4e-16), so the subtraction resolves it.
  EXPECT_NEAR(M_PI - physcon.pi, 7.93e-13, 1e-14);
  // Multiplying by 4 is exact in binary, so the tabled 12.566370614356 must match to the last bit.
  // A fourpi built from M_PI would fail here.
  EXPECT_EQ(physcon.fourpi, 4.0 * 3.141592653589);
}

TEST(Units, GravitationalConstantIsOneInCodeUnits) {
  setup_units();
  EXPECT_EQ(units.umass, 1.991e33);
  EXPECT_EQ(units.udist, 5.2 * 1.496e13);
  // In code units G becomes G * M * T^2 / L^3, which is 1 when T = sqrt(L^3 / (G * M)).
  const double g = physcon.gravconst * units.umass * units.utime * units.utime /
                   (units.udist * units.udist * units.udist);
  EXPECT_NEAR(g, 1.0, 1e-14);
  EXPECT_TRUE(near_rel(units.udens * units.udist * units.udist * units.udist, units.umass));
  // uenerg is an energy per unit mass, L^2 / T^2, whereas uenvol on the next line is an energy per
  // volume, M / (L * T^2).
  EXPECT_TRUE(near_rel(units.uenerg * units.utime * units.utime, units.udist * units.udist));
  EXPECT_TRUE(near_rel(units.uenvol, units.umass / (units.udist * units.utime * units.utime)));
  // Magnetic field unit: B^2 / (4 pi) is an energy density.
  EXPECT_TRUE(near_rel(units.umagfd * units.umagfd / physcon.fourpi, units.uenvol, 1e-13));
  // Orders of magnitude: 5.2 au in cm, one orbit period at that radius / 2 pi in s.
  EXPECT_NEAR(units.udist, 7.7792e13, 1e9);
  // With L = 7.7792e13 cm, L^3 / (G * M) is about 3.544e15 s^2, whose root is 5.953e7 s.
  EXPECT_NEAR(units.utime, 5.953021108997e7, 1e2);
  EXPECT_NEAR(units.udens, 4.22928009660015e-9, 1e-19);
}

TEST(Units, DensitiesComeBackInCgs) {
  setup_units();
  struct D {
    double code, cgs;
  };
  const D table[] = {
      {polyk2.rhogam1, 1e-13}, {polyk2.rhogam2, 1e-10}, {polyk2.rhogam3, 1.0},
      {physeos.rhophys1, 2e-13}, {physeos.rhophys2, 2e-13 / 9}, {physeos.rhophys3, 2.9e-12},
      {physeos.rhophys4, 5.4e-12}, {physeos.rhophys5, 7.5e-11}, {physeos.rhophys6, 2e-13},
  };
  // A tolerance of 1e-15 leaves only a few rounding steps, enough for the division into code units
  // and the multiplication back.
  for (const D& d : table) EXPECT_TRUE(near_rel(d.code * units.udens, d.cgs, 1e-15)) << d.cgs;
  EXPECT_EQ(physeos.gamphys1, 5.0 / 3.0);
  EXPECT_EQ(physeos.gamphys2, 1.4);
  EXPECT_EQ(physeos.gamphys3, 2.0);
  EXPECT_EQ(vargam.vargam(1), 1.4);
  EXPECT_EQ(vargam.vargam(2), 1.0);
  EXPECT_EQ(vargam.vargam(3), 5.0 / 3.0);
}

TEST(Units, ScalingOfHomologousExpansion) {
  double a = 0, adot = 0, hexp = 0;
  // With no expansion velocity the factor must stay exactly 1 at each time, so the comparisons use
  // no tolerance.
  expan.vexpan = 0;
  for (double t : {0.0, 1.0, 1e6}) {
    scaling(t, a, adot, hexp);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(adot, 0.0);
    EXPECT_EQ(hexp, 0.0);
  }
  // A velocity of 0.5 at time 2 gives a = 1 + 0.5 * 2 = 2 and hexp = adot / a = 0.5 / 2 = 0.25.
  expan.vexpan = 0.5;
  scaling(2.0, a, adot, hexp);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(adot, 0.5);
  EXPECT_EQ(hexp, 0.25);
  // This test runs in the test process itself, so the global is put back to 0 for whatever runs
  // next.
  expan.vexpan = 0;
}
