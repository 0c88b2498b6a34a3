// The exchanges of a derivative evaluation alone, on hand-made send lists and
// import blocks: the imports land every value of every peer in its slot in
// rank order, the returns add every copy's sums into its owner, blocks far
// larger than the old receive sizes pass, the radiation values of imported
// slots above the own-slot range fit, the point-mass ring gathers every point
// mass, and the sink-candidate agreement refuses a candidate whose kernel
// reaches particles of another process in the middle of their step; a
// density pass sends a particle only to the processes its kernel can reach.
//
// With TARKU_EXCHANGE_FAULT set, the test Fault instead runs one of the
// over-full receives (a message that does not fit the room left) that must
// stop the job with its failure line; test_exchange.cpp starts it under mpirun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/farray.h"
#include "commons/gradhterms.h"
#include "commons/idim.h"
#include "commons/kerne.h"
#include "commons/treecom_P.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/nextmpt.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "sph/exchange.h"

namespace {

int me() { return mpiu::rank(); }
int np() { return mpiu::size(); }

// Slot of the m-th particle that process p sends to process q (m = 1..).
int32_t sent_slot(int p, int q, int m) { return ((m + 3 * q + p) % 40) + 1; }
// Length of the send list of p to q; some lists were pruned to empty (the
// peer stays marked and still gets its messages, with no elements).
int32_t list_len(int p, int q) { return (p + q) % 3 == 1 ? 0 : 4 + p + 2 * q; }

// Hand-made bookkeeping: every process sends list_len(me, q) particles to
// every other process q and imports from every other process.
void connect_all() {
  mpi.numproc = np();
  mpi.iproc = me();
  mpilog.lexchangeany = np() > 1;
  mpiint.inumofreturns = np() - 1;
  mpiint.maxnneighsentback = 0;
  mpiint.nsendpeers = 0;
  for (int q = 0; q < np(); ++q) {
    mpilog.lexchange(q) = q != me();
    mpiarri.irecvfrom(q) = q != me();
    mpiarri.nneighsentback(q) = q == me() ? 0 : list_len(me(), q);
    for (int m = 1; m <= mpiarri.nneighsentback(q); ++m) mpiarri.ineighsend(m, q) = sent_slot(me(), q, m) - 1;
    mpiint.maxnneighsentback = std::max(mpiint.maxnneighsentback, mpiarri.nneighsentback(q));
  }
}

// Values of own slot s on process p.
double code(int p, int s, int k) { return 1000.0 * p + s + 0.125 * k; }

void fill_own(int32_t npart) {
  for (int32_t s = 1; s <= npart; ++s) {
    sort.idumpslot(s) = s;
    unique.iunique(s) = 100000 * me() + s;
    divve.divv(s) = static_cast<float>(code(me(), s, 1));
    eosq.pr(s) = static_cast<float>(code(me(), s, 2));
    eosq.vsound(s) = static_cast<float>(code(me(), s, 3));
    gradhterms.gradhs(1, s) = static_cast<float>(code(me(), s, 4));
    gradhterms.gradhs(2, s) = static_cast<float>(code(me(), s, 5));
    dum.dumalpha(s) = static_cast<float>(code(me(), s, 6));
    for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, s) = code(me(), s, 10 + c);
    for (int c = 1; c <= 5; ++c) dum.dumekcle(c, s) = code(me(), s, 20 + c);
  }
}

// The k-th import block comes from the k-th other process in rank order.
int block_source(int k) { return k - 1 < me() ? k - 1 : k; }

TEST(ExchangeMpi, ImportsLandEveryValueInRankOrderAndReturnsAddIntoTheOwners) {
  if (std::getenv("TARKU_EXCHANGE_FAULT")) GTEST_SKIP();
  for (int32_t ntot : {60, idim + 10}) {  // imported slots below and above the own-slot range
    const int32_t npart = 40;
    connect_all();
    fill_own(npart);
    typef.iartvisc = 6;
    cgas.encal = "r";
    exch::import_remaining(npart, ntot, dum.dumvxyzu, dum.dumalpha, &dum.dumekcle);
    ASSERT_EQ(mpiint.nsendpeers, np() - 1);
    int32_t expect_total = 0;
    for (int k = 1; k <= np() - 1; ++k) {
      const int p = block_source(k);
      ASSERT_EQ(mpiarri.iprocblock(k), p);
      ASSERT_EQ(mpiarri.inumblock(k), list_len(p, me()));
      ASSERT_EQ(mpiarri.istartblock(k), ntot + 1 + expect_total);
      for (int m = 1; m <= mpiarri.inumblock(k); ++m) {
        const int32_t j = mpiarri.istartblock(k) + m - 1, s = sent_slot(p, me(), m);
        EXPECT_EQ(unique.iunique(j), 100000 * p + s);
        EXPECT_EQ(divve.divv(j), static_cast<float>(code(p, s, 1)));
        EXPECT_EQ(eosq.pr(j), static_cast<float>(code(p, s, 2)));
        EXPECT_EQ(eosq.vsound(j), static_cast<float>(code(p, s, 3)));
        EXPECT_EQ(gradhterms.gradhs(1, j), static_cast<float>(code(p, s, 4)));
        EXPECT_EQ(gradhterms.gradhs(2, j), static_cast<float>(code(p, s, 5)));
        EXPECT_EQ(dum.dumalpha(j), static_cast<float>(code(p, s, 6)));
        // The radiation values of the copies fit, also above slot idim+1.
        EXPECT_EQ(dum.dumekcle(5, j), code(p, s, 25));
      }
      expect_total += mpiarri.inumblock(k);
    }
    EXPECT_EQ(mpiint.inumbertotal, expect_total);

    // Second import: the changed energies, pressures and sound speeds.
    for (int32_t s = 1; s <= npart; ++s) {
      dum.dumvxyzu(4, s) = -code(me(), s, 14);
      eosq.pr(s) = static_cast<float>(-code(me(), s, 2));
    }
    exch::import_second(ntot, dum.dumvxyzu, &dum.dumekcle);
    for (int k = 1; k <= np() - 1; ++k)
      for (int m = 1; m <= mpiarri.inumblock(k); ++m) {
        const int32_t j = mpiarri.istartblock(k) + m - 1, s = sent_slot(block_source(k), me(), m);
        EXPECT_EQ(dum.dumvxyzu(4, j), -code(block_source(k), s, 14));
        EXPECT_EQ(eosq.pr(j), static_cast<float>(-code(block_source(k), s, 2)));
      }

    // Return: each copy carries (q+1) times its owner's identity, which the
    // owner adds over every process q that holds a copy.
    for (int32_t s = 1; s <= npart; ++s) {
      for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, s) = c;
      ener1.poten(s) = -1.0f;
    }
    for (int32_t k = 1; k <= mpiint.inumbertotal; ++k) {
      const int32_t j = ntot + k;
      for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, j) = c * (me() + 1) * static_cast<double>(unique.iunique(j));
      ener1.poten(j) = static_cast<float>(me() + 1);
    }
    exch::return_forces(ntot, f1.f1vxyzu);
    for (int32_t s = 1; s <= npart; ++s) {
      double w = 0;
      for (int q = 0; q < np(); ++q) {
        if (q == me()) continue;
        for (int m = 1; m <= list_len(me(), q); ++m)
          if (sent_slot(me(), q, m) == s) w += q + 1;
      }
      const double id = 100000.0 * me() + s;
      for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(f1.f1vxyzu(c, s), c + c * id * w) << s;
      EXPECT_FLOAT_EQ(ener1.poten(s), static_cast<float>(-1.0 + w));
    }
  }
  cgas.encal = "i";
  typef.iartvisc = 0;
}

TEST(ExchangeMpi, SecondImportTakesABlockLargerThanTheOldReceiveSize) {
  if (std::getenv("TARKU_EXCHANGE_FAULT")) GTEST_SKIP();
  // 300,000 particles in one block: more than the 250,250 velocity records
  // a receive of 1,001,000 8-byte reals held.
  const int32_t n = 300000, ntot = 300000;
  mpi.numproc = np();
  mpi.iproc = me();
  const int from = 0, to = np() - 1;
  for (int q = 0; q < np(); ++q) {
    mpilog.lexchange(q) = me() == from && q == to;
    mpiarri.irecvfrom(q) = me() == to && q == from;
    mpiarri.nneighsentback(q) = mpilog.lexchange(q) ? n : 0;
  }
  mpilog.lexchangeany = me() == from;
  mpiint.inumofreturns = me() == to ? 1 : 0;
  mpiint.inumbertotal = me() == to ? n : 0;
  if (me() == from)
    for (int m = 1; m <= n; ++m) {
      mpiarri.ineighsend(m, to) = m - 1;
      dum.dumvxyzu(1, m) = m;
    }
  if (me() == to) {
    mpiarri.inumblock(1) = n;
    mpiarri.istartblock(1) = ntot + 1;
    mpiarri.iprocblock(1) = from;
  }
  exch::import_second(ntot, dum.dumvxyzu, nullptr);
  if (me() == to) {
    EXPECT_EQ(dum.dumvxyzu(1, ntot + 1), 1.0);
    EXPECT_EQ(dum.dumvxyzu(1, ntot + n), static_cast<double>(n));
  }
  for (int q = 0; q < np(); ++q) mpilog.lexchange(q) = mpiarri.irecvfrom(q) = mpiarri.nneighsentback(q) = 0;
}

TEST(ExchangeMpi, PointMassRingGathersEveryPointMass) {
  if (std::getenv("TARKU_EXCHANGE_FAULT")) GTEST_SKIP();
  mpi.numproc = np();
  mpi.iproc = me();
  const int32_t ntot = 50;
  mpiint.inumbertotal = 7;
  // Process p holds p % 3 point masses at slots 10, 20; total over all.
  int32_t total = 0;
  for (int p = 0; p < np(); ++p) total += p % 3;
  ptmass.nptmass = me() % 3;
  ptmass.nptmasstot = total;
  for (int k = 1; k <= ptmass.nptmass; ++k) {
    ptmass.listpm(k) = 10 * k;
    for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, 10 * k) = 100.0 * me() + 10 * k + c;
  }
  exch::ptmass_ring(ntot, dum.dumxyzmh);
  ASSERT_EQ(ptmass.nptmasslocal, total);
  // The others' point masses follow the imported particles, in ring order.
  int32_t n = ptmass.nptmass, entry = 2 * ntot + 2 + mpiint.inumbertotal;
  for (int c = 1; c < np(); ++c) {
    const int src = (me() - c + np()) % np();
    for (int k = 1; k <= src % 3; ++k) {
      ++n;
      ++entry;
      EXPECT_EQ(ptmass.listpm(n), entry);
      EXPECT_EQ(dum.dumxyzmh(1, entry), 100.0 * src + 10 * k + 1);
      EXPECT_EQ(dum.dumxyzmh(5, entry), 100.0 * src + 10 * k + 5);
    }
  }
  ptmass.nptmass = ptmass.nptmasstot = ptmass.nptmasslocal = 0;
  mpiint.inumbertotal = 0;
}

TEST(ExchangeMpi, SinkAgreementRefusesACandidateNearParticlesInMidStep) {
  if (std::getenv("TARKU_EXCHANGE_FAULT")) GTEST_SKIP();
  // Process p holds a candidate at x = p (density 1 + p, h = 0.6) and a
  // particle at x = p + 0.5; the particles of process 1 are in mid-step.
  connect_all();
  kerne.wsupport = 2.0;  // the kernel's support radius (neighbours within 2h)
  const int32_t npart = 2, ntot = 2;
  mpiint.inumbertotal = 0;
  const int busy = 1;
  for (int s = 1; s <= 2; ++s) {
    dum.dumxyzmh(1, s) = me() + 0.5 * (s - 1);
    dum.dumxyzmh(2, s) = dum.dumxyzmh(3, s) = 0.0;
    dum.dumxyzmh(4, s) = 1.0;
    dum.dumxyzmh(5, s) = 0.6;
    phase.iphase(s) = 0;
    timei.it0(s) = me() == busy ? 7 : 0;
  }
  nextmpt.icandlocal = 1;
  nextmpt.irhonex = 1;
  nextmpt.rhonex = static_cast<float>(1 + me());
  exch::sink_agreement(npart, ntot, dum.dumxyzmh, 0);
  // Expected: the densest candidate whose kernel (2h = 1.2) holds no
  // particle of another process in mid-step.
  int expect = -1;
  for (int p = np() - 1; p >= 0 && expect < 0; --p) {
    bool ok = true;
    for (int q = 0; q < np(); ++q)
      for (int s = 1; s <= 2; ++s)
        if (q != p && q == busy && std::fabs(q + 0.5 * (s - 1) - p) < 1.2) ok = false;
    if (ok) expect = p;
  }
  EXPECT_EQ(nextmpt.icandtot, 1);
  EXPECT_EQ(mpiint.iproccand, expect);
  EXPECT_EQ(nextmpt.icandlocal, me() == expect ? 1 : 0);

  // Equal densities and nobody in mid-step: the highest rank wins.
  for (int s = 1; s <= 2; ++s) timei.it0(s) = 0;
  nextmpt.icandlocal = 1;
  nextmpt.rhonex = 2.0f;
  exch::sink_agreement(npart, ntot, dum.dumxyzmh, 0);
  EXPECT_EQ(mpiint.iproccand, np() - 1);
  EXPECT_EQ(nextmpt.icandlocal, me() == np() - 1 ? 1 : 0);
  // No candidate anywhere: the agreement ends at once.
  nextmpt.icandlocal = 0;
  exch::sink_agreement(npart, ntot, dum.dumxyzmh, 0);
  EXPECT_EQ(nextmpt.icandtot, 0);
  for (int q = 0; q < np(); ++q) mpilog.lexchange(q) = mpiarri.irecvfrom(q) = 0;
}

// The particles of the reach test: process p owns a band of particles at
// x = 10p .. 10p + 1 (h = 0.1, the first 0.2), and, before the next band,
// one 0.15 from it (its own kernel reaches it), one 0.3 from it (only the
// larger h of the next band's particle reaches it) and one 0.5 from it
// (nothing reaches it).  Positions are unique, so x names a particle.
struct Reach {
  double x, y, z, h;
};
std::vector<Reach> reach_set(int p, int nproc) {
  std::vector<Reach> r;
  for (int k = 0; k < 6; ++k) r.push_back({10.0 * p + 0.2 * k, 0.01 * k, 0.0, k == 0 ? 0.2 : 0.1});
  if (p + 1 < nproc) {
    const double xb = 10.0 * (p + 1);
    r.push_back({xb - 0.15, 0.0, 0.0, 0.1});
    r.push_back({xb - 0.3, 0.0, 0.0, 0.1});
    r.push_back({xb - 0.5, 0.0, 0.0, 0.1});
  }
  return r;
}
std::vector<double>& reach_received() {
  static std::vector<double> v;
  return v;
}
int32_t recording_sums(int32_t ipart, int32_t, int32_t ntot, int32_t, FArray2<double>& xyzmh,
                       FArray2<double>&, int32_t*) {
#pragma omp critical(reach_record)
  reach_received().push_back(xyzmh(1, ipart + ntot + 2));
  return 0;
}

TEST(ExchangeMpi, DensityPassSendsAParticleOnlyWhereItsKernelCanReach) {
  if (std::getenv("TARKU_EXCHANGE_FAULT")) GTEST_SKIP();
  mpi.numproc = np();
  mpi.iproc = me();
  kerne.wsupport = 2.0;
  ptmass.nptmass = 0;
  ptmass.nptmasstot = 0;
  const std::vector<Reach> mine = reach_set(me(), np());
  const int32_t n = static_cast<int32_t>(mine.size());
  for (int32_t i = 1; i <= n; ++i) {
    const Reach& r = mine[i - 1];
    dum.dumxyzmh(1, i) = r.x;
    dum.dumxyzmh(2, i) = r.y;
    dum.dumxyzmh(3, i) = r.z;
    dum.dumxyzmh(4, i) = 1.0;
    dum.dumxyzmh(5, i) = r.h;
    phase.iphase(i) = 0;
    mpiarri.listsend(i) = i - 1;
  }
  // The reach reads the tree's particle range only.
  parms.ntreepart = n;
  parms.itreeroot = n + 1;
  reach_received().clear();
  exch::exchange_density_begin();
  exch::exchange_density_pass(2, n, n, dum.dumxyzmh, f1.f1vxyzu, n, n * np(), recording_sums,
                              recording_sums, false);
  // Received: every particle of another process that has a neighbour here
  // by the walk's criterion, and none of the particles out of every reach.
  std::vector<double> got = reach_received();
  std::sort(got.begin(), got.end());
  for (int q = 0; q < np(); ++q) {
    if (q == me()) continue;
    for (const Reach& a : reach_set(q, np())) {
      bool neighbour = false;
      for (const Reach& b : mine) {
        const double d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
        const double rr = 2.0 * std::max(a.h, b.h);
        if (d2 < rr * rr) neighbour = true;
      }
      const bool received = std::binary_search(got.begin(), got.end(), a.x);
      if (neighbour) {
        EXPECT_TRUE(received) << "x = " << a.x << " from " << q;
      }
      const double xb = 10.0 * (q + 1);
      if (a.x == xb - 0.5 || std::abs(q - me()) >= 2) {
        EXPECT_FALSE(received) << "x = " << a.x << " from " << q;
      }
    }
  }
  // The particle reached only through the larger h of the next band's one.
  if (me() >= 1) {
    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), 10.0 * me() - 0.3));
  }
  parms.ntreepart = 0;
  parms.itreeroot = 0;
}

// Over-full receives: each must stop the job with its failure line.
int32_t toy_sums(int32_t ipart, int32_t, int32_t, int32_t, FArray2<double>&, FArray2<double>&,
                 int32_t*) {
  return 1;  // every received particle has a neighbour here
}

TEST(ExchangeMpi, Fault) {
  const char* f = std::getenv("TARKU_EXCHANGE_FAULT");
  if (!f) GTEST_SKIP();
  const std::string fault(f);
  mpi.numproc = np();
  mpi.iproc = me();
  if (fault == "import") {
    // Copies that do not fit the slots left above ntot.
    connect_all();
    fill_own(40);
    if (me() == 0) {
      mpiarri.nneighsentback(1) = 10;
      for (int m = 1; m <= 10; ++m) mpiarri.ineighsend(m, 1) = m - 1;
    }
    exch::import_remaining(40, me() == 1 ? idim2 - 5 : 40, dum.dumvxyzu, dum.dumalpha, nullptr);
  } else if (fault == "ring") {
    // Positions of a density pass past the position array.
    exch::exchange_density_begin();
    for (int j = 1; j <= 5; ++j) mpiarri.listsend(j) = j - 1;
    exch::exchange_density_pass(2, 5, me() == 1 ? 1501498 : 5, dum.dumxyzmh, f1.f1vxyzu, 5, 10,
                                toy_sums);
  } else if (fault == "sendlist") {
    // A send list that would grow past its 500,500 entries.
    exch::exchange_density_begin();
    for (int q = 0; q < np(); ++q)
      if (q != me()) mpiarri.nneighsentback(q) = ineighproc - 2;
    for (int j = 1; j <= 5; ++j) {
      mpiarri.listsend(j) = j - 1;
      phase.iphase(j) = 0;
    }
    exch::exchange_density_pass(2, 5, 5, dum.dumxyzmh, f1.f1vxyzu, 5, 10, toy_sums);
  } else if (fault == "return") {
    // A copy's return that does not match the owner's send list.
    connect_all();
    mpiint.nsendpeers = np() - 1;
    mpiint.inumbertotal = 0;
    for (int k = 1; k <= np() - 1; ++k) {
      mpiarri.iprocblock(k) = block_source(k);
      mpiarri.istartblock(k) = 41 + 3 * (k - 1);
      mpiarri.inumblock(k) = 3;
      mpiint.inumbertotal += 3;
    }
    exch::return_forces(40, f1.f1vxyzu);
  } else if (fault == "sinks") {
    // More point masses than the ten a process can hold.
    ptmass.nptmass = 6;
    ptmass.nptmasstot = 6 * np();
    for (int k = 1; k <= 6; ++k) ptmass.listpm(k) = k;
    exch::ptmass_ring(10, dum.dumxyzmh);
  }
  mpiu::barrier();
  ADD_FAILURE() << "the fault " << fault << " did not stop the job";
}

}  // namespace
