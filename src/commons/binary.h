// Block binary: the dead-particle boundary and the counters of reassigned,
// accreted and killed particles.
#pragma once
#include <cstdint>

struct binary_t {
  double deadrad = 0;    // radius of the dead-particle boundary
  double specang = 0;
  double fractan = 0;    // tangential velocity fraction of entering particles
  double fracrad = 0;    // radial velocity fraction of entering particles
  double anglostx = 0, anglosty = 0, anglostz = 0;  // angular momentum lost here
  double ptmassin = 0;
  int32_t nstop = 0;      // stop once more particles than this were accreted
  int32_t nfastdump = 0;  // from nstop - nfastdump accreted on, dump every interval
  int32_t nreassign = 0;
  int32_t naccrete = 0;
  int32_t nkill = 0;
};
inline binary_t binary;
