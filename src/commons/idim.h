// Build-time dimensions of every per-particle and per-process array.
#pragma once
#include <cstdint>

#ifdef TARKU_FUZZ_IDIM
// The fuzzing build holds fewer slots: the set-ups walk every slot of idim
// once per run, and the fuzz targets run thousands of set-ups a second.  For
// the same reason its random placements give up after fewer draws.
constexpr int32_t idim = TARKU_FUZZ_IDIM;
constexpr int64_t max_random_draws = 100000;
#else
constexpr int32_t idim = 1001000;       // particle slots of one process
// Draws that a random placement of one particle or body may take before it
// gives up (reached only when the region admits almost no position).
constexpr int64_t max_random_draws = 10000000;
#endif
constexpr int32_t idim2 = 2002000;      // own slots plus imported or ghost slots
constexpr int32_t idim3 = 3003000;      // derivative arrays and exchange buffers
constexpr int32_t mmax2 = 3003002;      // predicted positions of one evaluation
constexpr int32_t iptdim = 10;          // point masses held by one process
constexpr int32_t nbinmax = 30;         // time-step bins
constexpr int32_t nummaxproc = 128;     // MPI processes
constexpr int32_t nplanetesimal_maxtype = 10;  // solid-particle types (kinds 11..20)
constexpr int32_t iradtrans = 1;        // radiation-transport slots (off)
constexpr int32_t imhd = 1;             // magnetic-field slots (off)

constexpr int32_t ntreemax = 2 * idim + 2;  // tree entries: particles first, then nodes
constexpr int32_t nlevelmax = 1000;         // tree levels
constexpr int32_t nstackwalk = 200;         // tree-walk stack per thread
constexpr int64_t ncompactmax = 120120000;  // compact neighbour list (60 per slot of idim2)
constexpr int32_t nlockpart = 200201;       // particle locks, lock j/10 guards slot j
constexpr int32_t nptneighmax = 100000;     // gas particles listed near one point mass
constexpr int32_t nlstaccmax = 1000000;     // accretion list of one step
constexpr int32_t nbruteneigh = 100000;     // scratch list of the brute-force search
