// Particle sets for the decomposition tests: every carried quantity of every
// slot filled with its own random bits, identities unique over all
// processes, dump positions scrambled, a few removed slots and point masses;
// and the record of one particle (everything a migration must carry, by
// identity) to compare sets before and after a migration bit for bit.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commons/accnum.h"
#include "commons/accurpt.h"
#include "commons/active.h"
#include "commons/current.h"
#include "commons/delay.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/dustimplicit.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/gradhterms.h"
#include "commons/inactive.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"

namespace balfix {

enum class Shape { Uniform, Clustered, Disc };

inline const char* name(Shape s) {
  return s == Shape::Uniform ? "uniform" : s == Shape::Clustered ? "clustered" : "disc";
}

// Clears the per-slot state of slots 1..nmax and the counts.
inline void clear(int32_t nmax) {
  for (int32_t i = 1; i <= nmax; ++i) {
    for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = dum.dumxyzmh(k, i) = 0;
    for (int k = 1; k <= 4; ++k)
      part.vxyzu(k, i) = dum.dumvxyzu(k, i) = f1.f1vxyzu(k, i) = f2.f2vxyzu(k, i) = 0;
    phase.iphase(i) = 0;
    ptmass.iptpart(i) = 0;
    sort.idumpslot(i) = sort.idumporder(i) = 0;
    unique.iunique(i) = 0;
  }
  part.npart = 0;
  active.nactive = 0;
  inactive.nlistinactive = 0;
  ptmass.nptmass = ptmass.nptmasstot = 0;
  for (int k = 1; k <= iptdim; ++k) ptmass.listpm(k) = 0;
  typef.ibound = 0;
}

inline void random_position(Shape s, std::mt19937_64& g, double p[3]) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> n(0.0, 1.0);
  if (s == Shape::Uniform) {
    for (int a = 0; a < 3; ++a) p[a] = u(g);
  } else if (s == Shape::Clustered) {
    // Three condensed clumps of different weight.
    static const double centre[3][3] = {{0.3, 0.2, -0.1}, {-0.6, 0.5, 0.4}, {0.1, -0.7, 0.6}};
    const double w = std::uniform_real_distribution<double>(0, 1)(g);
    const int c = w < 0.6 ? 0 : w < 0.9 ? 1 : 2;
    const double sig = c == 0 ? 0.03 : 0.1;
    for (int a = 0; a < 3; ++a) p[a] = centre[c][a] + sig * n(g);
  } else {
    const double r = 0.5 + 1.5 * std::uniform_real_distribution<double>(0, 1)(g);
    const double phi = 3.141592653589793 * u(g);
    p[0] = r * std::cos(phi);
    p[1] = r * std::sin(phi);
    p[2] = 0.05 * r * n(g);
  }
}

// The density, pressure, gradient and derivative quantities of slot i that a
// migration must carry, each handed to f in a fixed order.
template <class F>
void each_gas_quantity(int32_t i, F&& f) {
  f(densi.rho(i));
  f(divve.divv(i));
  f(divve.curlv(i));
  f(divve.ddv(i));
  f(eosq.pr(i));
  f(eosq.vsound(i));
  f(ener1.poten(i));
  f(dustimplicit.dustnorm(i));
  f(gradhterms.gradhs(1, i));
  f(gradhterms.gradhs(2, i));
  f(numpa.alphaMM(i));
  f(ener3.potenadd(i));
  f(planetesimal.dminplan(i));
  for (int k = 1; k <= 2; ++k) {
    f(f1.f1ha(k, i));
    f(f2.f2ha(k, i));
  }
}

template <class T>
void randbits(std::mt19937_64& g, T& v) {
  // Finite values for reals (a NaN would still compare bit for bit, but keep
  // the tree build and the density search sane).
  if constexpr (std::is_floating_point_v<T>)
    v = static_cast<T>(std::uniform_real_distribution<double>(0.01, 2.0)(g));
  else
    v = static_cast<T>(g());
}

// Lays n live particles of shape s on this process, with nholes removed
// slots among them and npm point masses, every carried quantity random.
inline void fill(Shape s, int32_t n, int32_t nholes, int32_t npm, uint64_t seed) {
  const int32_t total = n + nholes;
  clear(std::max(total + 10, 8000));
  std::mt19937_64 g(seed * 7919 + static_cast<uint64_t>(mpi.iproc) * 104729 + 17);
  std::vector<int32_t> perm(static_cast<std::size_t>(total));
  for (int32_t i = 0; i < total; ++i) perm[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(perm.begin(), perm.end(), g);
  std::vector<int32_t> holes(perm.begin(), perm.begin() + nholes);
  std::shuffle(perm.begin(), perm.end(), g);
  part.npart = total;
  for (int32_t i = 1; i <= total; ++i) {
    double p[3];
    random_position(s, g, p);
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, i) = p[a];
    part.xyzmh(4, i) = 1.0 / (n + 1) * (1 + 0.01 * (i % 7));
    part.xyzmh(5, i) = 0.05 + 0.001 * (i % 13);
    for (int k = 1; k <= 4; ++k) {
      randbits(g, part.vxyzu(k, i));
      randbits(g, f1.f1vxyzu(k, i));
      randbits(g, f2.f2vxyzu(k, i));
    }
    timei.isteps(i) = 1 << (1 + static_cast<int>(g() % 20));
    timei.it0(i) = static_cast<int32_t>(g() % 1000);
    timei.it1(i) = static_cast<int32_t>(g() % 1000);
    timeextra.it2(i) = static_cast<int32_t>(g() % 1000);
    phase.iphase(i) = (g() % 10 == 0) ? 11 : 0;  // some solid particles
    current.iscurrent(i) = 0;
    randbits(g, delay.notacc(i));
    sort.idumpslot(i) = perm[static_cast<std::size_t>(i - 1)];
    sort.idumporder(sort.idumpslot(i)) = i;
    unique.iunique(sort.idumpslot(i)) = 10000000LL * (mpi.iproc + 1) + i + 1000000LL * static_cast<int64_t>(seed % 7);
    each_gas_quantity(i, [&](auto& v) { randbits(g, v); });
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    for (int k = 1; k <= 4; ++k) dum.dumvxyzu(k, i) = part.vxyzu(k, i);
    dum.dumalpha(i) = numpa.alphaMM(i);
    dumderivi.dumrho(i) = densi.rho(i);
  }
  for (int32_t h : holes) {
    phase.iphase(h) = -1;
    inactive.listinactive(++inactive.nlistinactive) = h;
  }
  active.nactive = n;
  // Point masses on the first live slots.
  int32_t k = 0;
  for (int32_t i = 1; i <= total && k < npm; ++i) {
    if (phase.iphase(i) == -1) continue;
    ++k;
    phase.iphase(i) = 1;
    ptmass.listpm(k) = i;
    ptmass.iptpart(i) = static_cast<int16_t>(k);
    for (auto* t : {&ptmass.spinx, &ptmass.spiny, &ptmass.spinz, &ptmass.angaddx, &ptmass.angaddy,
                    &ptmass.angaddz, &ptmass.spinadx, &ptmass.spinady, &ptmass.spinadz, &accurpt.xmassacc,
                    &accurpt.dmassacc, &accurpt.xmomaccx, &accurpt.xmomaccy, &accurpt.xmomaccz,
                    &accurpt.dmomaccx, &accurpt.dmomaccy, &accurpt.dmomaccz})
      randbits(g, (*t)(k));
    randbits(g, accnum.accsum(k));
    accnum.naccpt(k) = static_cast<int16_t>(g() % 30000);
  }
  ptmass.nptmass = k;
}

// Moves a fraction of the live particles to new random positions of the
// shape (their predicted copies with them).
inline void scramble(Shape s, double fraction, uint64_t seed) {
  std::mt19937_64 g(seed * 31 + static_cast<uint64_t>(mpi.iproc) * 7 + 3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1 || u(g) >= fraction) continue;
    double p[3];
    random_position(s, g, p);
    for (int a = 0; a < 3; ++a) part.xyzmh(a + 1, i) = dum.dumxyzmh(a + 1, i) = p[a];
  }
}

// Everything a migration carries of one live particle, as bytes, led by its
// identity.  The clock values are left out (the bins start them afresh).
struct Rec {
  int64_t id = 0;
  std::vector<unsigned char> bytes;
  bool operator<(const Rec& o) const { return id < o.id; }
};

template <class T>
void put(std::vector<unsigned char>& b, const T& v) {
  const auto* c = reinterpret_cast<const unsigned char*>(&v);
  b.insert(b.end(), c, c + sizeof(T));
}

inline Rec record(int32_t i) {
  Rec r;
  r.id = unique.iunique(sort.idumpslot(i));
  auto& b = r.bytes;
  for (int k = 1; k <= 5; ++k) put(b, part.xyzmh(k, i));
  for (int k = 1; k <= 4; ++k) {
    put(b, part.vxyzu(k, i));
    put(b, f1.f1vxyzu(k, i));
    put(b, f2.f2vxyzu(k, i));
  }
  put(b, timei.isteps(i));
  put(b, phase.iphase(i));
  put(b, delay.notacc(i));
  each_gas_quantity(i, [&](const auto& v) { put(b, v); });
  if (phase.iphase(i) >= 1 && phase.iphase(i) <= 9) {
    const int k = ptmass.iptpart(i);
    for (auto* t : {&ptmass.spinx, &ptmass.spiny, &ptmass.spinz, &ptmass.angaddx, &ptmass.angaddy,
                    &ptmass.angaddz, &ptmass.spinadx, &ptmass.spinady, &ptmass.spinadz, &accurpt.xmassacc,
                    &accurpt.dmassacc, &accurpt.xmomaccx, &accurpt.xmomaccy, &accurpt.xmomaccz,
                    &accurpt.dmomaccx, &accurpt.dmomaccy, &accurpt.dmomaccz})
      put(b, (*t)(k));
    put(b, accnum.accsum(k));
    put(b, accnum.naccpt(k));
  }
  return r;
}

inline std::vector<Rec> local_records() {
  std::vector<Rec> v;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) != -1) v.push_back(record(i));
  return v;
}

}  // namespace balfix
