// First smoothing lengths of a new particle set: on a uniform lattice every
// interior particle gets the lattice density and a neighbour count in range,
// whatever smoothing length it started with; the clock, list and flags are
// left for the integrator's first step; removed slots are counted in the
// statistics but not evaluated; no particle gives a mean of 0; a disc
// section's edges are filled by its ghosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/call.h"
#include "commons/curlist.h"
#include "commons/current.h"
#include "commons/densi.h"
#include "commons/ghost.h"
#include "commons/mdbound.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/timei.h"
#include "commons/timeextra.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "support/testutil.h"
// The derivative tests' fixtures (kernel tables, run defaults, lattice) and
// their stand-ins for services not yet in the program.
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

namespace {

// Runs hcalc and returns what it printed.
std::string run_hcalc() {
  fio::flush_all();
  testing::internal::CaptureStdout();
  hcalc();
  fio::flush_all();
  return testing::internal::GetCapturedStdout();
}

// The three statistics of the last line.
struct HStats {
  double hmin = 0, hmax = 0, hmean = 0;
};
HStats stats_of(const std::string& out) {
  HStats s;
  const size_t p = out.find(" min h = ");
  EXPECT_NE(p, std::string::npos) << out;
  if (p == std::string::npos) return s;
  std::string line = out.substr(p, out.find('\n', p) - p);
  for (const char* label : {"min h =", "max h =", "av h ="}) {
    const size_t q = line.find(label);
    EXPECT_NE(q, std::string::npos) << line;
    if (q != std::string::npos) line.replace(q, std::string(label).size(), " ");
  }
  std::istringstream in(line);
  in >> s.hmin >> s.hmax >> s.hmean;
  EXPECT_FALSE(in.fail()) << line;
  return s;
}

class Hcalc : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    sphtest::reset_run();
    typef.ibound = 0;
    rbnd.xmin = -1.0;
    rbnd.xmax = 3.0;
    rbnd.ymin = -2.0;
    rbnd.ymax = 0.5;
    rbnd.zmin = 0.0;
    rbnd.zmax = 7.0;
  }
};

// Interior of a 12^3 lattice of spacing 1: more than two smoothing lengths
// from every face.
bool interior(const sphtest::Particle& p) {
  const double lim = 5.5 - 2.0 * 1.2 - 0.5;
  return std::fabs(p.x) < lim && std::fabs(p.y) < lim && std::fabs(p.z) < lim;
}

TEST_F(Hcalc, UniformLatticeGetsItsDensityFromAnyStart) {
  for (double hstart : {0.6, 1.2, 2.5}) {
    sphtest::reset_run();
    std::vector<sphtest::Particle> lat = sphtest::lattice(12, 1.0);
    for (auto& p : lat) p.h = hstart;
    sphtest::load(lat);
    const std::string out = run_hcalc();
    int ninterior = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const double h = part.xyzmh(5, i);
      ASSERT_TRUE(h > 0.0 && std::isfinite(h)) << i;
      if (!interior(lat[i - 1])) continue;
      ++ninterior;
      // lattice density 1 and h = 1.2 (m/rho)^(1/3)
      EXPECT_NEAR(densi.rho(i), 1.0, 0.02) << hstart << " slot " << i;
      EXPECT_NEAR(h, 1.2, 0.01) << hstart << " slot " << i;
      EXPECT_GE(nlim.nneigh(i), nlim.nlmin) << i;
      EXPECT_LE(nlim.nneigh(i), nlim.nlmax) << i;
    }
    EXPECT_GT(ninterior, 100);
    const HStats s = stats_of(out);
    double lo = 1e30, hi = -1e30, sum = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      lo = std::min(lo, part.xyzmh(5, i));
      hi = std::max(hi, part.xyzmh(5, i));
      sum += part.xyzmh(5, i);
    }
    EXPECT_DOUBLE_EQ(s.hmin, lo);
    EXPECT_DOUBLE_EQ(s.hmax, hi);
    EXPECT_DOUBLE_EQ(s.hmean, sum / part.npart);
  }
}

TEST_F(Hcalc, LeavesTheStateForTheFirstStep) {
  std::vector<sphtest::Particle> lat = sphtest::lattice(6, 1.0);
  lat.push_back({40.0, 0.0, 0.0, 1.0, 5.0, 0, 0, 0, 1.0});  // a removed slot far away
  sphtest::load(lat);
  const int32_t dead = part.npart;
  phase.iphase(dead) = -1;
  for (int32_t i = 1; i <= part.npart; ++i) {
    timei.it0(i) = 7;
    timei.it1(i) = 9;
    timei.isteps(i) = 64;
    timeextra.it2(i) = 71;
  }
  timei.imax = timei.imaxstep = 0;
  call.icall = 3;
  btree.treeacc = 0.5;
  const std::string out = run_hcalc();

  EXPECT_NE(out.find(" 70 50 30 60 40 10\n"), std::string::npos) << out;
  const size_t tree = out.find(" Making tree\n"), neigh = out.find(" Calculating neighbour changes\n"),
               minh = out.find(" min h = ");
  EXPECT_LT(tree, neigh);
  EXPECT_LT(neigh, minh);
  EXPECT_NE(out.find(" max h = "), std::string::npos);
  EXPECT_NE(out.find(" av h ="), std::string::npos);

  for (int32_t i = 1; i <= part.npart; ++i) {
    EXPECT_EQ(timei.it0(i), 0);
    EXPECT_EQ(timei.it1(i), 0);
    EXPECT_EQ(timei.isteps(i), 0);
    EXPECT_EQ(timeextra.it2(i), 0);
    EXPECT_EQ(current.iscurrent(i), 0);
  }
  EXPECT_EQ(timei.imaxstep, 1 << 30);
  EXPECT_EQ(timei.imax, 1 << 29);
  EXPECT_EQ(call.icall, 1);
  EXPECT_EQ(btree.treeacc, 0.9);
  EXPECT_EQ(nlim.nlmin, 30);
  EXPECT_EQ(nlim.nlmax, 70);
  EXPECT_EQ(mdbound.boxlx, 4.0);
  EXPECT_EQ(mdbound.boxly, 2.5);
  EXPECT_EQ(mdbound.boxlz, 7.0);
  EXPECT_EQ(ghost.nghost, 0);
  // the list holds the live slots in slot order
  EXPECT_EQ(curlist.nlst, dead - 1);
  EXPECT_EQ(curlist.nlstfull, dead - 1);
  for (int32_t k = 1; k < dead; ++k) EXPECT_EQ(curlist.listcur(k), k);
  // the removed slot keeps its h, which the statistics count, over npart
  EXPECT_EQ(part.xyzmh(5, dead), 5.0);
  const HStats s = stats_of(out);
  EXPECT_DOUBLE_EQ(s.hmax, 5.0);
  double sum = 0;
  for (int32_t i = 1; i <= part.npart; ++i) sum += part.xyzmh(5, i);
  EXPECT_DOUBLE_EQ(s.hmean, sum / part.npart);
}

TEST_F(Hcalc, NoParticleGivesAMeanOfZero) {
  sphtest::load({});
  const HStats s = stats_of(run_hcalc());
  EXPECT_EQ(s.hmean, 0.0);
  EXPECT_EQ(s.hmin, 1e12);
  EXPECT_EQ(s.hmax, -1e12);
}

// A disc section filled by a cubic lattice: its edge ghosts (radial and
// azimuthal mirror images) give the particles at the edges nearly the
// density of the interior, which they lack by far without them.
TEST_F(Hcalc, DiscSectionEdgesGetTheirDensityFromTheGhosts) {
  const double dx = 0.05;
  std::vector<sphtest::Particle> sec;
  for (int i = -30; i <= 30; ++i)
    for (int j = -30; j <= 30; ++j)
      for (int k = -4; k <= 4; ++k) {
        const double x = 1.0 + i * dx, y = j * dx, z = k * dx;
        const double r = std::sqrt(x * x + y * y + z * z);
        if (r > 0.7 && r < 1.3 && std::fabs(std::atan2(y, x)) < 0.4) sec.push_back({x, y, z, 1.0, 1.2 * dx, 0, 0, 0, 1});
      }
  // The mean density of the mid-plane particles between a half and one and
  // a half lattice spacings from an edge, relative to those of the middle
  // of the section (closer to an edge, a lattice that does not follow the
  // edge puts some images nearer than the spacing).
  auto edge_deficit = [&](int ibound) {
    sphtest::reset_run();
    typef.ibound = ibound;
    planet2.radvar = 0.3;
    planet2.phirange = 0.4;
    planet2.HoverR = 0.05;  // the locally isothermal energy of the disc
    cgas.gamma = 1.4;
    xforce.xmass = 1.0;
    sphtest::load(sec);
    run_hcalc();
    double edge = 0, mid = 0;
    int ne = 0, nm = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const auto& q = sec[i - 1];
      if (q.z != 0.0) continue;
      const double r = std::hypot(q.x, q.y), phi = std::atan2(q.y, q.x);
      const double d = std::min({r - 0.7, 1.3 - r, (0.4 - std::fabs(phi)) * r});
      if (d > 0.5 * dx && d < 1.5 * dx) edge += densi.rho(i), ++ne;
      if (d > 3 * dx) mid += densi.rho(i), ++nm;
    }
    EXPECT_GT(ne, 20);
    EXPECT_GT(nm, 50);
    return 1.0 - (edge / ne) / (mid / nm);
  };
  const double with = edge_deficit(100);
  EXPECT_GT(ghost.nghost, 1000) << "images beyond all four edges";
  const double without = edge_deficit(0);
  std::printf("  edge density deficit: %.3f with the ghosts, %.3f without\n", with, without);
  EXPECT_LT(std::fabs(with), 0.07);
  EXPECT_GT(without, 0.1);
}

}  // namespace
