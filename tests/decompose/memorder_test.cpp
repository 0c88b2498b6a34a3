// The spatial memory order of the particles: every particle keeps its whole
// state and its dump position, the lists that name slots follow their
// particles, neighbours in space become neighbours in memory, and the order
// is a function of the particle state alone (the same from any slot order,
// as a restarted run needs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "commons/abundances.h"
#include "commons/acclist.h"
#include "commons/mpichar.h"
#include "commons/planetesimal_i.h"
#include "commons/typef.h"
#include "decompose/balfix.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "support/testutil.h"

namespace {

using namespace balfix;

// A migration's record of slot i, with what only a slot carries besides:
// the predicted state, the clocks and the abundances.
Rec full_record(int32_t i) {
  Rec r = record(i);
  for (int k = 1; k <= 5; ++k) put(r.bytes, dum.dumxyzmh(k, i));
  for (int k = 1; k <= 4; ++k) put(r.bytes, dum.dumvxyzu(k, i));
  put(r.bytes, dum.dumalpha(i));
  put(r.bytes, dumderivi.dumrho(i));
  put(r.bytes, timei.it0(i));
  put(r.bytes, timei.it1(i));
  put(r.bytes, timeextra.it2(i));
  put(r.bytes, current.iscurrent(i));
  for (auto* a : {&abundances.h2ratio, &abundances.abHIq, &abundances.abhpq, &abundances.abeq, &abundances.abco})
    put(r.bytes, (*a)(i));
  return r;
}

int64_t identity(int32_t slot) { return unique.iunique(sort.idumpslot(slot)); }

// The clustered set with removed slots, point masses, an accretion list and
// abundances.
void lay(uint64_t seed) {
  testutil::start_process();
  mpichar.mpitype = "d";
  fill(Shape::Clustered, 2000, 40, 3, seed);
  typef.ipdvwork = 4;
  std::mt19937_64 g(seed);
  for (int32_t i = 1; i <= part.npart; ++i)
    for (auto* a : {&abundances.h2ratio, &abundances.abHIq, &abundances.abhpq, &abundances.abeq, &abundances.abco})
      randbits(g, (*a)(i));
  acclist.nlstacc = 0;
  for (int32_t i = 7; i <= part.npart; i += 97) acclist.listacc(++acclist.nlstacc) = i;
  // the nearest gas of every particle: another slot, or none
  for (int32_t i = 1; i <= part.npart; ++i)
    planetesimal_i.inearplan(i) = i % 5 == 0 ? 0 : static_cast<int32_t>(1 + g() % part.npart);
}

// The identity of the particle that each live particle names as its nearest
// gas (0 for none), by the particle's identity.
std::vector<std::pair<int64_t, int64_t>> nearest_gas() {
  std::vector<std::pair<int64_t, int64_t>> v;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    const int32_t j = planetesimal_i.inearplan(i);
    v.emplace_back(identity(i), j == 0 ? 0 : identity(j));
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Exchanges the particles of slots i and j, each with its state and its dump
// position, through the slot after the last one in use.
void swap_slots(int32_t i, int32_t j) {
  const int32_t spare = part.npart + 1;
  const int32_t pi = sort.idumpslot(i), pj = sort.idumpslot(j);
  const int64_t idi = unique.iunique(pi), idj = unique.iunique(pj);
  sort.idumpslot(spare) = spare;
  move_particle(i, spare);
  move_particle(j, i);
  move_particle(spare, j);
  sort.idumpslot(i) = pj;
  sort.idumpslot(j) = pi;
  sort.idumporder(pj) = i;
  sort.idumporder(pi) = j;
  unique.iunique(pi) = idi;
  unique.iunique(pj) = idj;
  unique.iunique(spare) = 0;
}

// Puts the particles in other slots at random, as another history of the
// same particles would have left them; the lists follow.
void shuffle_slots(uint64_t seed) {
  const int32_t n = part.npart;
  std::vector<int32_t> where(static_cast<std::size_t>(n) + 1);  // new slot of each old slot
  std::vector<int32_t> who(static_cast<std::size_t>(n) + 1);    // old slot now in each slot
  for (int32_t i = 1; i <= n; ++i) where[i] = who[i] = i;
  std::mt19937_64 g(seed);
  for (int32_t k = 0; k < 3 * n; ++k) {
    const int32_t a = 1 + static_cast<int32_t>(g() % n), b = 1 + static_cast<int32_t>(g() % n);
    if (a == b) continue;
    swap_slots(a, b);
    std::swap(who[a], who[b]);
    where[who[a]] = a;
    where[who[b]] = b;
  }
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) inactive.listinactive(k) = where[inactive.listinactive(k)];
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) acclist.listacc(k) = where[acclist.listacc(k)];
}

// Mean distance between the particles of consecutive live slots.
double consecutive_distance() {
  double sum = 0;
  int32_t m = 0, prev = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    if (prev > 0) {
      double d2 = 0;
      for (int a = 1; a <= 3; ++a) d2 += std::pow(part.xyzmh(a, i) - part.xyzmh(a, prev), 2);
      sum += std::sqrt(d2);
      ++m;
    }
    prev = i;
  }
  return sum / m;
}

TEST(MemoryOrder, EveryParticleKeepsItsStateAndTheListsFollowIt) {
  lay(5);
  std::vector<Rec> before;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) != -1) before.push_back(full_record(i));
  std::vector<int64_t> sinks, holes, accreted;
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) sinks.push_back(identity(ptmass.listpm(k)));
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) holes.push_back(identity(inactive.listinactive(k)));
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) accreted.push_back(identity(acclist.listacc(k)));
  const double spread = consecutive_distance();
  const auto nearest = nearest_gas();

  memory_order();

  EXPECT_TRUE(nearest_gas() == nearest);

  std::vector<Rec> after;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) != -1) after.push_back(full_record(i));
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k].id, before[k].id);
    EXPECT_TRUE(after[k].bytes == before[k].bytes) << after[k].id;
  }
  // Sinks, holes (in their list order) and accreted slots name the same
  // particles; the removed slots come after every live one.
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    EXPECT_EQ(identity(ptmass.listpm(k)), sinks[k - 1]);
    EXPECT_EQ(ptmass.iptpart(ptmass.listpm(k)), k);
  }
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) {
    EXPECT_EQ(identity(inactive.listinactive(k)), holes[k - 1]);
    EXPECT_GT(inactive.listinactive(k), part.npart - inactive.nlistinactive);
  }
  for (int32_t k = 1; k <= acclist.nlstacc; ++k) EXPECT_EQ(identity(acclist.listacc(k)), accreted[k - 1]);
  rebuild_bins();
  balance_check_local(true);
  // Neighbours in memory are neighbours in space.
  EXPECT_LT(consecutive_distance(), 0.1 * spread);
  typef.ipdvwork = 0;
}

TEST(MemoryOrder, TheOrderDependsOnTheParticlesAloneNotOnTheirSlots) {
  lay(8);
  memory_order();
  std::vector<Rec> first;
  std::vector<int32_t> lists;
  for (int32_t i = 1; i <= part.npart; ++i) first.push_back(full_record(i));
  for (int32_t k = 1; k <= inactive.nlistinactive; ++k) lists.push_back(inactive.listinactive(k));
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) lists.push_back(ptmass.listpm(k));
  for (const uint64_t seed : {1u, 2u}) {
    shuffle_slots(seed);
    memory_order();
    std::vector<int32_t> again;
    for (int32_t k = 1; k <= inactive.nlistinactive; ++k) again.push_back(inactive.listinactive(k));
    for (int32_t k = 1; k <= ptmass.nptmass; ++k) again.push_back(ptmass.listpm(k));
    EXPECT_EQ(again, lists) << seed;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const Rec r = full_record(i);
      EXPECT_EQ(r.id, first[i - 1].id) << "slot " << i;
      EXPECT_TRUE(r.bytes == first[i - 1].bytes) << "slot " << i;
    }
  }
  typef.ipdvwork = 0;
}

}  // namespace
