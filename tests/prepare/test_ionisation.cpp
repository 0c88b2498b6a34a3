// Partition functions and the Saha model at the values the physics gives.
#include <gtest/gtest.h>

#include <cmath>

#include "prepare/ionisation.h"

TEST(Ionisation, RotationalPartitionFunctionLimits) {
  // theta/T large: only J = 0 and J = 1 count, zrot -> 3^(3/4)
  EXPECT_NEAR(zrot(10.0, 85.4), std::pow(3.0, 0.75), 1e-12);
  EXPECT_NEAR(ypara(10.0, 85.4), 1.0, 1e-7);
  EXPECT_NEAR(std::exp(2.0 * 85.4 / 10.0) * yortho(10.0, 85.4), 3.0, 1e-6);
  // T >> theta: zrot approaches T/(2 theta) from above
  const double z = zrot(1.0e4, 85.4);
  EXPECT_NEAR(z, 59.47, 0.01);
  EXPECT_GT(z, 1.0e4 / (2.0 * 85.4));
  // the 3:1 weighting of the two sums
  const double t = 300.0, th = 85.4;
  EXPECT_NEAR(zrot(t, th), std::pow(ypara(t, th), 0.25) * std::pow(std::exp(2 * th / t) * yortho(t, th), 0.75), 1e-12);
}

TEST(Ionisation, Factorial) {
  struct Case {
    int n, f;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{-3, -3}, Case{5, 120}, Case{12, 479001600},
                        Case{13, 1932053504}})  // 13! wraps in 4-byte arithmetic
    EXPECT_EQ(factorial(c.n), c.f) << c.n;
}

TEST(Ionisation, FullyIonisedAtHighTemperature) {
  const double x = 0.7, y = 0.28, rho = 1e-12, t = 1.0e8;  // every Saha factor above its threshold
  double u = 0, cvt = 0, mu = 0, ne = 0;
  ionisation(rho, t, x, y, 0.02, u, cvt, mu, ne);
  EXPECT_NEAR(mu, 1.0 / (0.25 * (8 * x + 3 * y)), 1e-12);
  EXPECT_NEAR(mu, 0.6211, 1e-4);
  const double nh = x * rho / 1.6733e-24, nhe = y * rho / 6.6965466e-24;
  EXPECT_NEAR(ne / (2 * nh + 2 * nhe), 1.0, 1e-12);
  // all energy is translational plus the dissociation and ionisation energies
  const double expect = x * (2.143e12 + 1.304e13) + 8.3145e7 * t * (1.5 * x * 2 + 0.375 * y * 3) +
                        y * 1.892e13;
  EXPECT_NEAR(u / expect, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(cvt, u / t);
}

TEST(Ionisation, MolecularAtLowTemperature) {
  const double x = 0.7, y = 0.28;
  double u = 0, cvt = 0, mu = 0, ne = 0;
  ionisation(1e-12, 10.0, x, y, 0.02, u, cvt, mu, ne);
  EXPECT_NEAR(mu, 1.0 / (0.25 * (2 * x + y)), 1e-6);
  EXPECT_NEAR(mu, 2.381, 1e-3);
  EXPECT_GE(ne, 0.0);
  // energy: molecular hydrogen (translation 1.5 T, frozen rotation and
  // vibration) plus the translation of helium
  const double expect = x * 4.15725e7 * h2energy(10.0) + 8.3145e7 * 10.0 * 0.375 * y;
  EXPECT_NEAR(u / expect, 1.0, 1e-6);
  EXPECT_NEAR(h2energy(10.0), 15.0, 1e-3);
  // generateu is the model for the fixed composition
  double u2 = 0, cvt2 = 0, mu2 = 0;
  generateu(1e-12, 10.0, u2, cvt2, mu2);
  EXPECT_EQ(u2, u);
  EXPECT_EQ(mu2, mu);
}

TEST(Ionisation, EnergyRisesThroughDissociationAndIonisation) {
  // u(T) increases monotonically and the molecular weight falls through the
  // dissociation and ionisation zones
  double uprev = 0, muprev = 10;
  for (double lt = 1.0; lt <= 6.0; lt += 0.05) {
    double u = 0, cvt = 0, mu = 0;
    generateu(1e-10, std::pow(10.0, lt), u, cvt, mu);
    EXPECT_GT(u, uprev) << lt;
    EXPECT_LE(mu, muprev * (1 + 1e-12)) << lt;
    uprev = u;
    muprev = mu;
  }
}
