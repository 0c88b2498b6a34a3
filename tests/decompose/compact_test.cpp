// The closing steps of a migration on one process: received particles fill
// the last listed holes from the top, a moved particle takes its identity
// and point-mass link along, the bins start afresh from each step (steps that
// are no power of two refused), and a balance on one process moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/cgas.h"
#include "commons/ghost.h"
#include "commons/kerne.h"
#include "commons/mpiarrr.h"
#include "commons/rbnd.h"
#include "decompose/balfix.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "support/testutil.h"

namespace {

using namespace balfix;

void start() {
  testutil::start_process();
  mpichar.mpitype = "d";
  mpireal.xcentre = mpireal.ycentre = mpireal.zcentre = 0.0;
}

// 100 slots at entry with nsent of them sent away (listed as holes in
// ascending order, as the sending turn lists them) and nrecv received.
void migrated(int32_t nsent, int32_t nrecv) {
  fill(Shape::Uniform, 100 + nrecv, 0, 0, 11);
  // Dump positions in slot order, identities by slot.
  for (int32_t i = 1; i <= 100 + nrecv; ++i) {
    sort.idumpslot(i) = sort.idumporder(i) = i;
    unique.iunique(i) = 5000 + i;
  }
  for (int32_t k = 1; k <= nsent; ++k) {
    const int32_t hole = 4 * k;
    phase.iphase(hole) = -1;
    inactive.listinactive(++inactive.nlistinactive) = hole;
  }
  active.nactive = 100 + nrecv - nsent;
}

TEST(Compaction, ReceivedParticlesFillTheLastHolesFromTheTop) {
  struct Row {
    int32_t nsent, nrecv, npart, nholes;
  };
  // 20 sent, 5 received: npart back to 100, 15 holes still listed; 5 sent,
  // 20 received: 120 .. 116 fill the holes, npart 115; nothing received.
  const std::vector<Row> rows = {{20, 5, 100, 15}, {5, 20, 115, 0}, {7, 0, 100, 7}, {0, 3, 103, 0}};
  // The fill alone: the memory order that follows it is tested on its own.
  decomp::keep_slot_order = true;
  for (const Row& r : rows) {
    start();
    migrated(r.nsent, r.nrecv);
    std::vector<Rec> moved;
    for (int32_t i = 100 + r.nrecv; i > 100; --i) moved.push_back(record(i));
    std::vector<int32_t> holes;
    for (int32_t k = 1; k <= r.nsent; ++k) holes.push_back(inactive.listinactive(k));
    balance_close(100);
    EXPECT_EQ(part.npart, r.npart) << r.nsent << " " << r.nrecv;
    EXPECT_EQ(inactive.nlistinactive, r.nholes);
    // Highest received slot into the last listed hole, and so on down.
    for (std::size_t m = 0; m < moved.size() && m < holes.size(); ++m) {
      const int32_t j = holes[holes.size() - 1 - m];
      const Rec now = record(j);
      EXPECT_EQ(now.id, moved[m].id) << "hole " << j;
      EXPECT_TRUE(now.bytes == moved[m].bytes) << "hole " << j;
      // The vacated dump position holds no identity any more.
      EXPECT_EQ(unique.iunique(100 + r.nrecv - static_cast<int32_t>(m)), 0);
    }
    for (int32_t k = 1; k <= inactive.nlistinactive; ++k) EXPECT_EQ(phase.iphase(inactive.listinactive(k)), -1);
    balance_check_local(true);
  }
  decomp::keep_slot_order = false;
}

TEST(Compaction, AMovedPointMassTakesItsLinkAlong) {
  start();
  fill(Shape::Uniform, 10, 0, 0, 3);
  phase.iphase(9) = 2;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 9;
  ptmass.iptpart(9) = 1;
  phase.iphase(4) = -1;
  const int64_t id = unique.iunique(sort.idumpslot(9));
  move_particle(9, 4);
  EXPECT_EQ(ptmass.listpm(1), 4);
  EXPECT_EQ(ptmass.iptpart(4), 1);
  EXPECT_EQ(ptmass.iptpart(9), 0);
  EXPECT_EQ(phase.iphase(9), -1);
  EXPECT_EQ(phase.iphase(4), 2);
  EXPECT_EQ(unique.iunique(sort.idumpslot(4)), id);
  EXPECT_EQ(unique.iunique(sort.idumpslot(9)), 0);
  // A point-mass particle that no point mass names cannot move.
  phase.iphase(5) = 3;
  ptmass.iptpart(5) = 0;
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { move_particle(5, 9); }),
                                    "ERROR - ipt.LE.0 .OR. ipt.GT.nptmass"));
}

TEST(Bins, EveryLiveParticleStartsAtClockZeroInTheBinOfItsStep) {
  start();
  clear(40);
  part.npart = 32;
  for (int32_t k = 1; k <= 30; ++k) timei.isteps(k) = 1 << k;
  phase.iphase(31) = phase.iphase(32) = -1;  // removed slots keep their clock
  timei.isteps(31) = 3;
  timei.it0(31) = 77;
  rebuild_bins();
  for (int32_t b = 1; b <= 30; ++b) {
    EXPECT_EQ(timeextra.nlstbins(b), 1);
    EXPECT_EQ(timeextra.listbins(1, b), b);
    EXPECT_EQ(timeextra.it1bin(b), 1 << (b - 1));
    EXPECT_EQ(timeextra.it2bin(b), 1 << b);
    EXPECT_EQ(timei.it0(b), 0);
    EXPECT_EQ(timei.it1(b), 1 << (b - 1));
    EXPECT_EQ(timeextra.it2(b), 1 << b);
  }
  EXPECT_EQ(timei.it0(31), 77);
}

TEST(Bins, StepsWithoutABinAreRefused) {
  struct Row {
    int32_t step;
    const char* text;
  };
  // 3 and 6 round to bins whose half step differs, 5 to one whose full
  // step differs; 1 would be bin 0, which has no list, like 0 or below.
  const std::vector<Row> rows = {{3, "ERROR - it1bin B"},       {6, "ERROR - it1bin B"},
                                 {5, "ERROR - it2bin B"},       {1, "ERROR - ibin.GT.nbinmax B"},
                                 {0, "ERROR - ibin.GT.nbinmax B"}, {-4, "ERROR - ibin.GT.nbinmax B"}};
  for (const Row& r : rows) {
    start();
    clear(5);
    part.npart = 2;
    timei.isteps(1) = 4;
    timei.isteps(2) = r.step;
    EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { rebuild_bins(); }), r.text)) << r.step;
  }
}

TEST(BalanceOneProcess, NothingMovesAndTheBinsAndTreeAreRebuilt) {
  const char* types[] = {"b", "d", "p", "r", "s"};
  for (const char* t : types) {
    start();
    mpichar.mpitype = t;
    reset_decomposition_fit();
    fill(Shape::Clustered, 300, 12, 2, 9);
    std::vector<Rec> before = local_records();
    const int32_t nholes = inactive.nlistinactive;
    balance();
    EXPECT_EQ(part.npart, 312) << t;
    EXPECT_EQ(inactive.nlistinactive, nholes);
    EXPECT_EQ(active.nactive, 300);
    EXPECT_EQ(ptmass.nptmass, 2);
    EXPECT_EQ(ptmass.nptmasstot, 2);
    // Every particle keeps its state (in the slot its place in memory gives it).
    std::vector<Rec> after = local_records();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) EXPECT_TRUE(after[k].bytes == before[k].bytes);
    balance_check_local(true);
  }
}

TEST(BalanceOneProcess, RemovedSlotsWidenTheBoxButAreNeverCounted) {
  start();
  mpichar.mpitype = "b";
  fill(Shape::Uniform, 50, 3, 0, 4);
  const int32_t hole = inactive.listinactive(1);
  part.xyzmh(1, hole) = 40.0;
  part.xyzmh(3, hole) = -9.0;
  balance();
  EXPECT_EQ(mpiarrr.boxmax(1), 40.0);
  EXPECT_EQ(mpiarrr.boxmin(3), -9.0);
  EXPECT_EQ(phase.iphase(inactive.listinactive(1)), -1);
  EXPECT_EQ(part.xyzmh(1, inactive.listinactive(1)), 40.0);
}

TEST(BalanceOneProcess, GhostsOfTheBoundaryAreRebuiltAndPredicted) {
  start();
  fill(Shape::Uniform, 400, 0, 0, 4);
  for (int32_t i = 1; i <= part.npart; ++i) {
    phase.iphase(i) = 0;
    for (int a = 1; a <= 3; ++a) part.xyzmh(a, i) = dum.dumxyzmh(a, i) = 0.9 * part.xyzmh(a, i);
  }
  // Reflective sphere of radius 1: the particles within two smoothing
  // lengths of the wall get mirror images after the real slots.
  typef.ibound = 3;
  rbnd.rmax = 1.0;
  kerne.wsupport = 2.0;
  balance();
  EXPECT_EQ(part.npart, 400);
  ASSERT_GT(ghost.nghost, 0);
  for (int32_t g = part.npart + 1; g <= part.npart + ghost.nghost; ++g) {
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(dum.dumxyzmh(k, g), part.xyzmh(k, g)) << g;
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(dum.dumvxyzu(k, g), part.vxyzu(k, g)) << g;
    const double r = std::sqrt(part.xyzmh(1, g) * part.xyzmh(1, g) + part.xyzmh(2, g) * part.xyzmh(2, g) +
                               part.xyzmh(3, g) * part.xyzmh(3, g));
    EXPECT_GT(r, 1.0) << "a mirror image lies outside the wall";
  }
  // A boundary code without ghosts builds the tree over the particles alone.
  typef.ibound = 7;
  balance();
  EXPECT_EQ(ghost.nghost, 0);
  typef.ibound = 0;
}

TEST(BalanceOneProcess, RadiativeRunIsRefused) {
  start();
  fill(Shape::Uniform, 20, 0, 0, 4);
  cgas.encal = "r";
  EXPECT_TRUE(testutil::failed_with(testutil::run_child([] { balance(); }),
                                    "ERROR - balance: radiative transport is not built"));
  cgas.encal = "i";
}

TEST(BalanceOneProcess, RecentringRules) {
  struct Row {
    double rhocentre;
    bool moves;
  };
  // The densest gas must exceed rhocentre; a tie keeps the centre.
  const std::vector<Row> rows = {{4.0, false}, {3.99, true}, {-1.0, true}};
  for (const Row& r : rows) {
    start();
    mpichar.mpitype = "r";
    fill(Shape::Uniform, 50, 0, 0, 8);
    for (int32_t i = 1; i <= 50; ++i) {
      densi.rho(i) = 1.0f;
      phase.iphase(i) = 0;
    }
    densi.rho(7) = densi.rho(30) = 4.0f;  // the first of equal maxima wins
    mpireal.rhocentre = r.rhocentre;
    mpireal.xcentre = 0.5;
    const double x7 = part.xyzmh(1, 7);
    balance();
    if (r.moves)
      EXPECT_EQ(mpireal.xcentre, x7) << r.rhocentre;
    else
      EXPECT_EQ(mpireal.xcentre, 0.5) << r.rhocentre;
  }
}

}  // namespace
