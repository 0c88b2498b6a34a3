// Owner rules of every decomposition type, on the worked cases of their
// boundaries: split positions, slab boundaries, the disc centre and azimuth
// +pi, the odd process counts, and the refusals at the start of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpiarrr.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/planet2.h"
#include "decompose/decompose.h"
#include "support/testutil.h"

namespace {

void reset(int32_t numproc, const char* type) {
  testutil::start_process();
  mpi.numproc = numproc;
  mpichar.mpitype = type;
  for (int k = 1; k <= mpiarrr.splitpos.size(); ++k) mpiarrr.splitpos(k) = 0.0;
  mpiarri.nsplit(1) = mpiarri.nsplit(2) = mpiarri.nsplit(3) = 0;
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;
  planet2.phirange = 0.0;
}

struct Case {
  double x, y, z;
  int32_t owner;
};

TEST(ClassifyBinary, EightProcessesWithCutsAtZeroSumTheSigns) {
  reset(8, "b");
  for (int ix = -1; ix <= 1; ++ix)
    for (int iy = -1; iy <= 1; ++iy)
      for (int iz = -1; iz <= 1; ++iz) {
        // A coordinate on a cut (0) is on its upper side.
        int32_t want = (ix >= 0 ? 1 : 0) + (iy >= 0 ? 2 : 0) + (iz >= 0 ? 4 : 0);
        EXPECT_EQ(classify('b', 0.5 * ix, 0.25 * iy, 2.0 * iz), want) << ix << iy << iz;
        EXPECT_EQ(classify_binary(0.5 * ix, 0.25 * iy, 2.0 * iz), want);
      }
}

TEST(ClassifyBinary, EachLevelUsesTheCutOfItsOwnNode) {
  reset(4, "b");
  mpiarrr.splitpos(93 + 1) = 1.0;   // root: x at 1
  mpiarrr.splitpos(93 + 2) = -2.0;  // below the root cut: y at -2
  mpiarrr.splitpos(93 + 3) = 5.0;   // at or above it: y at 5
  const std::vector<Case> cases = {
      {0.0, -3.0, 0.0, 0}, {0.0, -2.0, 0.0, 2}, {0.0, 4.0, 0.0, 2},
      {1.0, 4.0, 0.0, 1},  {1.0, 5.0, 0.0, 3},  {7.0, -9.0, 0.0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(classify('b', c.x, c.y, c.z), c.owner) << c.x << " " << c.y;
}

TEST(ClassifyBinary, OneProcessOwnsEverythingWhateverTheCuts) {
  reset(1, "b");
  mpiarrr.splitpos(94) = 100.0;
  EXPECT_EQ(classify('b', -1e30, 0, 0), 0);
  EXPECT_EQ(classify('b', 1e30, 0, 0), 0);
}

TEST(ClassifyCartesian, SlabIndicesCombineAxisByAxis) {
  reset(16, "c");
  mpiarri.nsplit(1) = 4;
  mpiarri.nsplit(2) = 2;
  mpiarri.nsplit(3) = 2;
  for (int j = 1; j <= 3; ++j) mpiarrr.splitpos(j) = j;  // x boundaries 1, 2, 3
  mpiarrr.splitpos(31 + 1) = 0.0;                        // y boundary 0
  mpiarrr.splitpos(62 + 1) = 10.0;                       // z boundary 10
  const std::vector<Case> cases = {
      {9.0, 9.0, 99.0, 15},  // above every boundary: (3*2+1)*2+1
      {0.0, -1.0, 0.0, 0},   {1.0, -1.0, 0.0, 4},  // on a boundary: upper slab
      {2.5, 0.0, 10.0, 11},  {0.5, 0.0, 9.999, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify('c', c.x, c.y, c.z), c.owner) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(classify_cartesian(c.x, c.y, c.z), c.owner);
  }
}

TEST(ClassifyDisc, SectorsAboutTheCentre) {
  reset(8, "d");  // four sectors above, four below
  mpireal.xcentre = 1.0;
  mpireal.ycentre = 2.0;
  mpireal.zcentre = 3.0;
  const double s = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {1.0, 2.0, -50.0, 0},           // on the axis, also below the centre
      {1.0 - 1.0, 2.0 - 1e-9, 3.0, 0},  // azimuth just above -pi
      {1.0 + s, 2.0 - 2 * s, 3.0, 1},  {1.0 + 1.0, 2.0 + 1e-9, 3.0, 2},
      {1.0 - s, 2.0 + s, 3.0, 3},      {1.0 + 1.0, 2.0 + 1e-9, 2.5, 6},
      {1.0 + 1.0, 2.0 + 1e-9, 3.0, 2},  // dz = 0 counts as above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify('d', c.x, c.y, c.z), c.owner) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(classify_disc(c.x, c.y, c.z), c.owner);
  }
}

TEST(ClassifyDisc, AzimuthPlusPiLandsPastTheLastSector) {
  // atan2(+0, -1) is the true pi, above the stored constant: sector = half.
  struct Row {
    int32_t numproc;
    double dz;
    int32_t owner;
  };
  const std::vector<Row> rows = {
      {8, 1.0, 4}, {8, 0.0, 4}, {8, -1.0, 7}, {4, -1.0, 3}, {2, 1.0, 1}, {2, -1.0, 1}, {3, -1.0, 2}};
  for (const Row& r : rows) {
    reset(r.numproc, "d");
    EXPECT_EQ(classify('d', -1.0, +0.0, r.dz), r.owner) << r.numproc << " " << r.dz;
  }
}

TEST(ClassifyDisc, OneProcessAndOddCounts) {
  reset(1, "d");
  for (double a = -3.0; a < 3.2; a += 0.4) {
    EXPECT_EQ(classify('r', std::cos(a), std::sin(a), -1.0), 0);
    EXPECT_EQ(classify('r', std::cos(a), std::sin(a), 1.0), 0);
  }
  // Three processes: one sector above, one below; rank 2 owns no azimuth
  // (only the +pi seam, which the clamp leaves to it below the centre).
  reset(3, "d");
  for (double a = -3.1; a < 3.1; a += 0.1) {
    EXPECT_EQ(classify('d', std::cos(a), std::sin(a), 1.0), 0) << a;
    EXPECT_EQ(classify('d', std::cos(a), std::sin(a), -1.0), 1) << a;
  }
}

TEST(ClassifyDisc, TypePGivesTheFarFieldToProcessZero) {
  reset(8, "p");
  planet2.phirange = 4.0;  // radius 2
  // Exactly at half of phirange: not beyond it, the sector rule holds.
  EXPECT_EQ(classify('p', 2.0, 1e-12, 0.0), 2);
  EXPECT_EQ(classify('p', 2.0, 1e-12, -1e-6), 0);  // just beyond in 3-D
  EXPECT_EQ(classify('p', 0.0, 0.0, -1.0), 0);
  EXPECT_EQ(classify('p', -1.0, -1e-9, -1.0), 4);
  // The same positions under "d" ignore the far field.
  mpichar.mpitype = "d";
  EXPECT_EQ(classify('d', 2.0, 1e-12, -1e-6), 6);
}

TEST(ClassifySphere, EveryPositionOnProcessZero) {
  reset(8, "s");
  EXPECT_EQ(classify('s', 5.0, -3.0, 2.0), 0);
  EXPECT_EQ(classify_sphere(-5.0, 3.0, -2.0), 0);
}

TEST(ClassifyFailures, OwnerRulesStopOnWhatNamesNoProcess) {
  reset(8, "x");
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { classify('x', 0, 0, 0); }),
                                    "ERROR - mpitype x not defined"));
  // Cartesian slab counts that name a cell beyond the last rank.
  reset(8, "c");
  mpiarri.nsplit(1) = 4;
  mpiarri.nsplit(2) = 2;
  mpiarri.nsplit(3) = 2;
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { classify('c', 1, 1, 1); }),
                                    "ERROR - classify_cartesian"));
  // The slab counts of two processes (2, 2, 0) name no process at all.
  reset(2, "c");
  mpiarri.nsplit(1) = 2;
  mpiarri.nsplit(2) = 2;
  mpiarri.nsplit(3) = 0;
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { classify('c', 1, 1, 1); }),
                                    "ERROR - classify_cartesian"));
}

TEST(CheckDecomposition, RefusesWhatTheProcessCountCannotCarry) {
  struct Row {
    const char* type;
    int32_t numproc;
    const char* text;  // nullptr: accepted
  };
  const std::vector<Row> rows = {
      {"b", 1, nullptr}, {"b", 2, nullptr}, {"b", 8, nullptr}, {"c", 4, nullptr},
      {"c", 8, nullptr}, {"d", 3, nullptr}, {"p", 5, nullptr}, {"r", 7, nullptr},
      {"s", 3, nullptr}, {"b", 3, "ERROR - numproc is not a power of two"},
      {"b", 6, "ERROR - numproc is not a power of two"},
      {"c", 12, "ERROR - numproc is not a power of two"},
      {"c", 1, "ERROR - mpitype c needs at least 4 processes"},
      {"c", 2, "ERROR - mpitype c needs at least 4 processes"},
      {"q", 2, "ERROR - mpitype q not defined"}, {" ", 1, "ERROR - mpitype"},
  };
  for (const Row& r : rows) {
    reset(r.numproc, r.type);
    auto res = testutil::run_child([] { check_decomposition(); });
    if (r.text)
      EXPECT_TRUE(testutil::failed_with(res, r.text)) << r.type << " " << r.numproc;
    else
      EXPECT_EQ(res.status, 0) << r.type << " " << r.numproc << res.out;
  }
  reset(4, "s");
  auto res = testutil::run_child([] { check_decomposition(); });
  EXPECT_EQ(res.status, 0);
  EXPECT_NE(res.out.find("gathers every particle on process 0"), std::string::npos) << res.out;
}

}  // namespace
