#include "base/random.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "commons/savernd.h"
#include "base/error.h"

namespace {

constexpr int32_t ia = 16807;
constexpr int32_t im = 2147483647;  // 2^31 - 1
constexpr int32_t iq = 127773;      // im / ia
constexpr int32_t ir = 2836;        // im % ia
constexpr int32_t ntab = 32;
constexpr int32_t ndiv = 67108864;  // 1 + (im - 1) / ntab
constexpr double am = 4.656612875245797e-10;
constexpr double rnmx = 0.99999988;

// One step x -> 16807 x mod (2^31 - 1) by Schrage's factorisation, which
// keeps every intermediate inside 32 bits for 1 <= x <= 2^31 - 2.
inline int32_t schrage(int32_t x) {
  const int32_t k = x / iq;
  x = ia * (x - iq * k) - ir * k;
  if (x < 0) x += im;
  return x;
}

// The spare deviate of gasdev; process-local and never dumped.
int32_t iset = 0;
double gset = 0.0;

}  // namespace

double ran1(int32_t idum) {
  const int32_t s = idum <= 0 ? idum : savernd.idum;
  int32_t x;
  int32_t y;
  if (s <= 0 || savernd.iyr == 0) {
    // Seed: 8 warm-up steps, then the shuffle table from its top down.
    // Seed 0, a positive state and -2^31 (whose negation does not fit) start
    // from 1.
    x = (s < 0 && s != INT32_MIN) ? -s : 1;
    for (int32_t k = ntab + 8; k >= 1; --k) {
      x = schrage(x);
      if (k <= ntab) savernd.iv(k) = x;
    }
    y = savernd.iv(1);
  } else {
    x = s;
    y = savernd.iyr;
  }
  x = schrage(x);
  savernd.idum = x;
  const int32_t j = y / ndiv;
  y = savernd.iv(j + 1);
  savernd.iv(j + 1) = x;
  savernd.iyr = y;
  return std::min(static_cast<double>(y) * am, rnmx);
}

double gasdev(int32_t idum) {
  // Both draws of an attempt get the seed: a non-positive one would reseed
  // at every draw and repeat one rejected pair for ever.
  if (idum <= 0) fail("ERROR - gasdev needs a positive seed argument", {idum});
  if (iset == 1) {
    iset = 0;
    return gset;
  }
  double p1;
  double p2;
  double w;
  do {
    const double r1 = ran1(idum);
    const double r2 = ran1(idum);
    p1 = (r1 - 1.0) + r1;
    p2 = (r2 - 1.0) + r2;
    w = p1 * p1 + p2 * p2;
  } while (w >= 1.0 || w == 0.0);
  const double f = std::sqrt(-2.0 * std::log(w) / w);
  gset = p1 * f;
  iset = 1;
  return p2 * f;
}
