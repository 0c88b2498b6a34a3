// Block outneigh: the neighbour statistics of one synchronisation interval,
// reset at the start of each interval (and members nhsmall .. nneighhigh at
// every event of it) and printed by the interval report.
#pragma once
#include <cstdint>

struct outneigh_t {
  int64_t nitertot = 0;        // sum of the iteration counts of the density solutions
  int64_t nitercount = 0;      // number of density solutions counted
  int64_t nfixedtot = 0;       // sum behind " mean    no. neighbour fixed pt "
  int64_t nfindtot = 0;        // sum behind " mean    no. neighbour finds    "
  int32_t nitermax = 0;        // largest iteration count of one density solution
  int32_t nhsmall = 0;         // count reported as "h too small"
  int32_t nhbig = 0;           // count reported as "h too big  "
  int32_t nhbelow = 0;         // count reported with hmin
  int32_t nhabove = 0;         // count reported with hmax (smoothing lengths capped there)
  int32_t nneighlow = 0;       // smallest neighbour count (start value 10000)
  int32_t nneighhigh = 0;      // largest neighbour count (start value -1)
  int32_t nneighlowsync = 0;   // smallest neighbour count on synchronised steps (10000)
  int32_t nneighhighsync = 0;  // largest neighbour count on synchronised steps (0)
};
inline outneigh_t outneigh;
