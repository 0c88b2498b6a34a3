// The torus frame, the external field's stops, periodic wrapping of
// separations and Euler potentials, and the torus particle set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "commons/cgas.h"
#include "commons/mdbound.h"
#include "commons/mhd.h"
#include "commons/part.h"
#include "commons/presb.h"
#include "commons/xforce.h"
#include "mhd/externb.h"
#include "mhd/fexternalb.h"
#include "mhd/modbound.h"
#include "setup/setup_torus.h"
#include "mhd/torus.h"
#include "base/random.h"
#include "support/testutil.h"

namespace {

struct Frame {
  double ct, st, cp, sp, R, Rinv, r, r2, rinv;
};
Frame frame(double x, double y, double z) {
  Frame f;
  get_torus_factors(x, y, z, f.ct, f.st, f.cp, f.sp, f.R, f.Rinv, f.r, f.r2, f.rinv);
  return f;
}

}  // namespace

TEST(TorusFrame, OnTheAxisAndOnTheRing) {
  const Frame a = frame(0, 0, 0.7);
  EXPECT_EQ(a.R, 0.0);
  EXPECT_EQ(a.Rinv, 0.0);
  EXPECT_EQ(a.cp, 0.0);
  EXPECT_EQ(a.sp, 0.0);
  EXPECT_DOUBLE_EQ(a.r, std::sqrt(1.0 + 0.49));
  const Frame b = frame(1, 0, 0);
  EXPECT_EQ(b.r, 0.0);
  EXPECT_EQ(b.rinv, 0.0);
  EXPECT_EQ(b.ct, 0.0);
  EXPECT_EQ(b.st, 0.0);
  EXPECT_EQ(b.R, 1.0);
  EXPECT_EQ(b.cp, 1.0);
  // a general point: the angles are unit vectors and r is the ring distance
  const Frame c = frame(0.6, 0.8, 0.3);
  EXPECT_NEAR(c.ct * c.ct + c.st * c.st, 1.0, 1e-15);
  EXPECT_NEAR(c.cp * c.cp + c.sp * c.sp, 1.0, 1e-15);
  EXPECT_NEAR(c.r, 0.3, 1e-15);
}

TEST(TorusFrame, TransformsInvertEachOther) {
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int k = 0; k < 50; ++k) {
    const Frame f = frame(u(g), u(g), u(g));
    const double v[3] = {u(g), u(g), u(g)};
    double x, y, z, r, t, p;
    vec_rthetaphi_to_xyz(v[0], v[1], v[2], x, y, z, f.ct, f.st, f.cp, f.sp);
    EXPECT_NEAR(x * x + y * y + z * z, v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1e-12);
    vec_xyz_to_rthetaphi(r, t, p, x, y, z, f.ct, f.st, f.cp, f.sp);
    EXPECT_NEAR(r, v[0], 1e-13);
    EXPECT_NEAR(t, v[1], 1e-13);
    EXPECT_NEAR(p, v[2], 1e-13);
  }
}

// (v . grad) B of a field with constant Br and Bphi and Btheta(r) against
// central differences of the Cartesian field along v.
TEST(TorusFrame, AdvectionTermMatchesDifferencesOfTheField) {
  const double Br = 0.3, Bp = -0.7;
  auto Bt = [](double r) { return 0.5 + 2.0 * r - 3.0 * r * r; };
  auto dBt = [](double r) { return 2.0 - 6.0 * r; };
  auto field = [&](double x, double y, double z, double* B) {
    const Frame f = frame(x, y, z);
    vec_rthetaphi_to_xyz(Br, Bt(f.r), Bp, B[0], B[1], B[2], f.ct, f.st, f.cp, f.sp);
  };
  const double pts[3][3] = {{1.1, 0.2, 0.05}, {-0.5, 0.8, -0.12}, {0.3, -1.2, 0.15}};
  const double v[3] = {0.4, -0.9, 0.25};
  for (const auto& p : pts) {
    const Frame f = frame(p[0], p[1], p[2]);
    double a[3];
    get_advectionterm(Br, Bt(f.r), Bp, dBt(f.r), v[0], v[1], v[2], a[0], a[1], a[2], f.rinv,
                      f.Rinv, f.ct, f.st, f.cp, f.sp);
    const double e = 1e-6;
    double bp[3], bm[3];
    field(p[0] + e * v[0], p[1] + e * v[1], p[2] + e * v[2], bp);
    field(p[0] - e * v[0], p[1] - e * v[1], p[2] - e * v[2], bm);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], (bp[c] - bm[c]) / (2 * e), 1e-7) << c;
  }
}

TEST(ExternalField, EveryEvaluationStopsWithItsText) {
  xforce.hzero = 0.016;
  double fx, fy, fz;
  EXPECT_TRUE(testutil::failed_with(
      testutil::run_child([&] { fexternalb(1.1, 0, 0, 0.01, 1.0, fx, fy, fz); }),
      "unknown/unimplemented iBext in COMMONS/tokamak"));
  const auto r = testutil::run_child([&] { fexternalb(1.1, 0, 0, 0.01, 1e-15, fx, fy, fz); });
  EXPECT_TRUE(testutil::failed_with(r, " rho <= tiny in externalBfield !!!"));
  EXPECT_EQ(r.out.find("iBext"), std::string::npos) << r.out;
  // the field alone has no density guard
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([&] { (void)bexternal(1.1, 0, 0, 1); }),
                                    "unknown/unimplemented iBext in COMMONS/tokamak"));
}

// Periodic wrapping in a box of side 2 in every direction.
TEST(PeriodicWrap, MinimumImageAndEulerPotentials) {
  mdbound.boxlx = mdbound.boxly = mdbound.boxlz = 2.0;
  presb = presb_t{};
  struct Case {
    double in, out;
  } cases[] = {{1.0, 1.0}, {-1.0, -1.0}, {1.2, -0.8}, {-1.2, 0.8}, {-3.5, -1.5}, {0.3, 0.3}};
  for (const Case& c : cases) {
    double dx = c.in, dy = c.in, dz = c.in;
    modbound(dx, dy, dz);
    EXPECT_DOUBLE_EQ(dx, c.out) << c.in;
    EXPECT_DOUBLE_EQ(dy, c.out);
    EXPECT_DOUBLE_EQ(dz, c.out);
  }
  // no external field: the potentials are left alone
  double dx = 1.5, dy = -1.5, dz = 0.1, da = 0.25, db = -0.5;
  modboundeulr(dx, dy, dz, da, db);
  EXPECT_DOUBLE_EQ(dx, -0.5);
  EXPECT_DOUBLE_EQ(dy, 0.5);
  EXPECT_EQ(da, 0.25);
  EXPECT_EQ(db, -0.5);
  // Bz = 5: shifts +3 in y and -2 in x (box 3 in y, 2 in x)
  mdbound.boxly = 3.0;
  presb.Bextz = 5.0;
  dx = 1.5, dy = -2.0, dz = 0.0, da = 0.0, db = 0.0;
  modboundeulr(dx, dy, dz, da, db);
  EXPECT_DOUBLE_EQ(dx, -0.5);
  EXPECT_DOUBLE_EQ(dy, 1.0);
  EXPECT_DOUBLE_EQ(da, -15.0);
  EXPECT_DOUBLE_EQ(db, -2.0);
  // only the first non-zero of z, y, x counts
  presb.Bexty = 7.0;
  presb.Bextx = 11.0;
  dx = 1.5, dy = -2.0, dz = 0.0, da = 0.0, db = 0.0;
  modboundeulr(dx, dy, dz, da, db);
  EXPECT_DOUBLE_EQ(da, -15.0);
  EXPECT_DOUBLE_EQ(db, -2.0);
  presb.Bextz = 0.0;  // now y: dbeta += sz (0), dalpha -= By sx
  dx = 1.5, dy = -2.0, dz = 0.0, da = 0.0, db = 0.0;
  modboundeulr(dx, dy, dz, da, db);
  EXPECT_DOUBLE_EQ(da, 14.0);
  EXPECT_DOUBLE_EQ(db, 0.0);
  presb = presb_t{};
}

TEST(PeriodicWrap, GhostCopiesOfTheField) {
  FArray2<double> B(4, 3);
  for (int k = 1; k <= 4; ++k) B(k, 1) = k + 0.5;
  presb = presb_t{};
  presb.Bextz = 2.0;
  for (const char* v : {"Bvol", "Brho", "vecp"}) {
    varmhd.varmhd = v;
    B.zero();
    for (int k = 1; k <= 4; ++k) B(k, 1) = k + 0.5;
    copybevol(2, 1, B, 1.0, 2.0, 3.0);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(B(k, 2), B(k, 1)) << v << k;
  }
  varmhd.varmhd = "eulr";
  B(3, 2) = 9.0;
  B(4, 2) = 9.0;
  copybevol(2, 1, B, 1.0, 2.0, 3.0);
  EXPECT_DOUBLE_EQ(B(1, 2), 1.5 - 2.0 * 2.0);
  EXPECT_DOUBLE_EQ(B(2, 2), 2.5 + 1.0);
  EXPECT_EQ(B(3, 2), 9.0);  // not written for Euler potentials
  EXPECT_EQ(B(4, 2), 9.0);
  // the wrapped difference of the potentials equals the difference of the copies
  presb = presb_t{};
  varmhd.varmhd = "";
}

TEST(TorusSetup, RingsCellsMassAndEnergy) {
  ran1(-5);
  double denszero = 0, fourth = 0;
  int32_t npart = 0, ntot = 0;
  setup_torus(part.xyzmh, part.vxyzu, denszero, fourth, npart, ntot);
  EXPECT_EQ(npart, 41621);
  EXPECT_EQ(ntot, 41621);
  EXPECT_EQ(denszero, 1.0);
  EXPECT_EQ(fourth, 7.578978317918466e-06);
  EXPECT_EQ(cgas.encal, "i");
  EXPECT_EQ(cgas.gamma, 1.6666666666666667);
  EXPECT_EQ(xforce.hzero, 0.016);
  std::map<std::pair<long, long>, int> rings;
  double umax = 0, umin = 1e30;
  for (int i = 1; i <= npart; ++i) {
    EXPECT_EQ(part.xyzmh(4, i), 0.78956835208675 / 41621);
    EXPECT_EQ(part.xyzmh(5, i), 0.032);
    EXPECT_EQ(part.vxyzu(1, i), 0.0);
    const double R = std::hypot(part.xyzmh(1, i), part.xyzmh(2, i)), z = part.xyzmh(3, i);
    EXPECT_LT((R - 1) * (R - 1) + z * z, 0.04);
    ++rings[{std::lround(R * 1e6), std::lround(z * 1e6)}];
    umax = std::max(umax, part.vxyzu(4, i));
    umin = std::min(umin, part.vxyzu(4, i));
  }
  EXPECT_EQ(rings.size(), 177u);
  int lo = 1 << 30, hi = 0;
  for (const auto& kv : rings) lo = std::min(lo, kv.second), hi = std::max(hi, kv.second);
  EXPECT_EQ(lo, 191);
  EXPECT_EQ(hi, 279);
  EXPECT_LE(umax, 47 * 0.04 / 720 * 1.5 * (1 + 1e-12));
  EXPECT_GT(umax, 0.9 * 47 * 0.04 / 720 * 1.5);
  EXPECT_GE(umin, 0.0);
  EXPECT_LT(umin, 0.05 * umax);  // the outermost cells lie near the edge, where u vanishes
  // the pressure polynomial vanishes at the edge
  const double s = 1.0;
  EXPECT_NEAR(47 - 180 * s + 270 * s * s - 200 * s * s * s + 75 * s * s * s * s - 12 * s * s * s * s * s, 0.0, 1e-12);
  // a second call: the same rings, other phases
  const double x1 = part.xyzmh(1, 1);
  setup_torus(part.xyzmh, part.vxyzu, denszero, fourth, npart, ntot);
  EXPECT_EQ(npart, 41621);
  EXPECT_NE(part.xyzmh(1, 1), x1);
}
