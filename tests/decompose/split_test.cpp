// Split of a one-block dump: every process keeps its own particles of the
// same block, so over all ranks the kept identities are the block, each
// once; point masses and removed slots follow their slots.  The spherical
// partitions on their worked points (signs, poles, the axis, the equator),
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "commons/ener3.h"
#include "commons/planet2.h"
#include "decompose/balfix.h"
#include "decompose/decompose.h"
#include "support/testutil.h"

namespace {

constexpr int32_t nblock = 3000;

// The block as every process reads it: positions over a sphere, a few on
// the axes, the equator and the origin; slot s has identity 100 + s; two
// point masses (slots 5 and 2900) and removed slots every 97th slot.
void lay_block() {
  balfix::clear(nblock + 10);
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t s = 1; s <= nblock; ++s) {
    double p[3] = {u(g), u(g), u(g)};
    if (s <= 12) {
      const double special[12][3] = {{0, 0, 0},  {0, 0, 1},   {0, 0, -1}, {0.5, 0, 0}, {0, -0.3, 0}, {1, 1, 1},
                                     {-1, 1, -1}, {-1, -1, -1}, {0, 0, 2}, {-0.2, 0, 0}, {0.1, -0.1, 0}, {0, 1, -1}};
      for (int a = 0; a < 3; ++a) p[a] = special[s - 1][a];
    }
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, s) = p[a];
    part.xyzmh(4, s) = 0.001 * s;
    part.xyzmh(5, s) = 0.01;
    for (int k = 1; k <= 4; ++k) part.vxyzu(k, s) = s + 0.25 * k;
    timei.isteps(s) = 2 * s;
    phase.iphase(s) = 0;
    densi.rho(s) = static_cast<float>(s);
    ener3.potenadd(s) = static_cast<float>(-s);
    gradhterms.gradhs(1, s) = 1.0f + s;
    gradhterms.gradhs(2, s) = 2.0f + s;
    numpa.alphaMM(s) = 0.5f * s;
    unique.iunique(s) = 100 + s;
  }
  inactive.nlistinactive = 0;
  for (int32_t s = 97; s <= nblock; s += 97) {
    phase.iphase(s) = -1;
    inactive.listinactive(++inactive.nlistinactive) = s;
  }
  ptmass.nptmass = 2;
  ptmass.listpm(1) = 5;
  ptmass.listpm(2) = 2900;
  phase.iphase(5) = 1;
  phase.iphase(2900) = 3;
  for (int k = 1; k <= 2; ++k) {
    ptmass.spinx(k) = 10.0 * k;
    ptmass.spinadz(k) = -10.0 * k;
  }
  part.npart = nblock;
}

void run_split() {
  int32_t offset = 0;
  split(part.npart, ptmass.nptmass, offset, nblock, inactive.nlistinactive, timei.isteps, phase.iphase,
        part.xyzmh, part.vxyzu, densi.rho, ener3.potenadd, gradhterms.gradhs, numpa.alphaMM, unique.iunique,
        ptmass.listpm, ptmass.spinx, ptmass.spiny, ptmass.spinz, ptmass.angaddx, ptmass.angaddy,
        ptmass.angaddz, ptmass.spinadx, ptmass.spinady, ptmass.spinadz, inactive.listinactive);
  EXPECT_EQ(offset, part.npart);
}

void start(int32_t numproc, int32_t iproc, const char* type) {
  testutil::start_process();
  mpi.numproc = numproc;
  mpi.iproc = iproc;
  mpichar.mpitype = type;
  mpireal.xcentre = 0.1;
  mpireal.ycentre = -0.05;
  mpireal.zcentre = 0.0;
  planet2.phirange = 2.0;
}

// Splits the block on every rank and checks that the ranks' shares are the
// block, disjoint, each in block order with everything carried.
void expect_partition(int32_t numproc, const char* type) {
  std::set<int64_t> seen;
  int32_t npm = 0, nholes = 0;
  for (int32_t r = 0; r < numproc; ++r) {
    start(numproc, r, type);
    lay_block();
    run_split();
    int64_t previd = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const int64_t id = unique.iunique(i);
      const int32_t s = static_cast<int32_t>(id - 100);
      ASSERT_GT(id, previd) << type << numproc << " rank " << r;
      previd = id;
      EXPECT_TRUE(seen.insert(id).second) << "identity " << id << " twice";
      // The particle's own values came along.
      EXPECT_EQ(timei.isteps(i), 2 * s);
      EXPECT_EQ(part.vxyzu(4, i), s + 1.0);
      EXPECT_EQ(part.xyzmh(4, i), 0.001 * s);
      EXPECT_EQ(densi.rho(i), static_cast<float>(s));
      EXPECT_EQ(ener3.potenadd(i), static_cast<float>(-s));
      EXPECT_EQ(gradhterms.gradhs(2, i), 2.0f + s);
      EXPECT_EQ(numpa.alphaMM(i), 0.5f * s);
      const int32_t owner = std::string(type) == "s"
                                ? split_sphere_owner(numproc, part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i))
                                : classify(type[0], part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i));
      EXPECT_EQ(owner, r);
    }
    for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
      const int32_t m = ptmass.listpm(k);
      const int64_t id = unique.iunique(m);
      const int32_t pk = id == 105 ? 1 : 2;  // which of the two it was
      EXPECT_TRUE(id == 105 || id == 3000);
      EXPECT_EQ(ptmass.spinx(k), 10.0 * pk);
      EXPECT_EQ(ptmass.spinadz(k), -10.0 * pk);
      if (k == 2) {
        EXPECT_EQ(unique.iunique(ptmass.listpm(1)), 105);  // order kept
      }
      ++npm;
    }
    for (int32_t k = 1; k <= inactive.nlistinactive; ++k) {
      const int32_t m = inactive.listinactive(k);
      EXPECT_EQ(phase.iphase(m), -1);
      EXPECT_EQ((unique.iunique(m) - 100) % 97, 0);
      if (k > 1) {
        EXPECT_GT(m, inactive.listinactive(k - 1));
      }
      ++nholes;
    }
  }
  EXPECT_EQ(static_cast<int32_t>(seen.size()), nblock) << type << " " << numproc;
  EXPECT_EQ(npm, 2);
  EXPECT_EQ(nholes, nblock / 97);
}

TEST(Split, DiscTypesShareTheBlockAmongAnyCount) {
  for (const char* t : {"d", "p", "r"})
    for (int32_t p : {1, 2, 3, 4, 8}) expect_partition(p, t);
}

TEST(Split, SpherePartitionsShareTheBlock) {
  for (int32_t p : {2, 4, 8, 10, 12, 14, 16, 32, 38, 48, 64, 74, 122, 128}) expect_partition(p, "s");
}

TEST(Split, OneProcessOfADiscTypeKeepsEverySlot) {
  start(1, 0, "d");
  lay_block();
  run_split();
  EXPECT_EQ(part.npart, nblock);
  EXPECT_EQ(ptmass.nptmass, 2);
  EXPECT_EQ(ptmass.listpm(2), 2900);
  EXPECT_EQ(inactive.nlistinactive, nblock / 97);
  EXPECT_EQ(inactive.listinactive(1), 97);
}

TEST(SphereOwner, SignRulesAndTheBandedPoles) {
  struct Case {
    int32_t numproc;
    double x, y, z;
    int32_t owner;
  };
  const std::vector<Case> cases = {
      {8, 1, 1, 1, 0},      {8, -1, 1, -1, 3},   {8, -1, -1, -1, 7}, {8, 0, 0, 0, 0},
      {2, -1e-9, 5, 5, 1},  {4, 1, -1, -1, 2},   {4, -1, 3, 0, 1},
      // Poles and the axis: the cap, rank numproc/2 in the north, 0 in the south.
      {10, 0, 0, 0, 5},     {10, 0, 0, 3, 5},    {10, 0, 0, -3, 0},  {128, 0, 0, 0, 64},
      {128, 0, 0, -1e-9, 0}, {32, 1e-3, 0, 50, 16},
      // The equator is in the north, in zone H; azimuth -pi opens the cells.
      {10, -1, -1e-12, 0, 6}, {10, 1, 0, 0, 8},  {10, 1, 0, -1e-9, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(split_sphere_owner(c.numproc, c.x, c.y, c.z), c.owner)
        << c.numproc << " (" << c.x << ", " << c.y << ", " << c.z << ")";
  // Every rank of every banded partition owns some direction.
  for (int32_t p : {10, 12, 14, 16, 32, 38, 48, 64, 74, 122, 128}) {
    std::set<int32_t> owners;
    for (int i = 0; i <= 400; ++i)
      for (int j = 0; j < 400; ++j) {
        const double theta = 3.141592653589793 * i / 400, phi = 2 * 3.141592653589793 * (j + 0.5) / 400;
        const int32_t o = split_sphere_owner(p, std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                             std::cos(theta));
        ASSERT_GE(o, 0);
        ASSERT_LT(o, p);
        owners.insert(o);
      }
    EXPECT_EQ(static_cast<int32_t>(owners.size()), p) << p;
  }
  EXPECT_EQ(split_sphere_owner(6, 1, 1, 1), -1);
  EXPECT_EQ(split_sphere_owner(1, 1, 1, 1), -1);
}

TEST(Split, RefusalsComeBeforeAnythingChanges) {
  struct Row {
    int32_t numproc;
    const char* type;
    const char* text;
  };
  const std::vector<Row> rows = {{1, "s", " Currently invalid number of processes  1"},
                                 {6, "s", " Currently invalid number of processes  6"},
                                 {4, "b", " Currently invalid MPI domain decompostion "},
                                 {4, "c", " Currently invalid MPI domain decompostion "},
                                 {2, "x", " Currently invalid MPI domain decompostion "}};
  for (const Row& r : rows) {
    start(r.numproc, 0, r.type);
    lay_block();
    EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { run_split(); }), r.text)) << r.type;
  }
}

TEST(Split, KindsOfKeptListsAreChecked) {
  start(2, 0, "d");
  lay_block();
  phase.iphase(5) = 0;  // a point mass whose particle is gas
  part.xyzmh(3, 5) = 1.0;  // kept on rank 0 (above the centre)
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { run_split(); }),
                                    "ERROR - iphase(listpm(nptmassnew)).LE.0"));
  start(2, 0, "d");
  lay_block();
  phase.iphase(97) = 0;  // a listed removed slot that is live
  part.xyzmh(3, 97) = 1.0;
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { run_split(); }), "ERROR - iphase(listinactive("));
}

}  // namespace
