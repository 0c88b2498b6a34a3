// The neighbour and gravity walk of one particle used by the density
// iteration: the neighbour list (into the caller's thread-private list) and
// the gravitational acceleration and potential of every particle and tree
// node that is not a neighbour.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/nlim.h"
#include "tree/walklayout.h"

// Walks for particle ipart (an own slot, or an imported one above npart whose
// position lies at entry ipart + ntot + 2).  Returns the number of neighbours
// written to neighlist(1..); adds the gravity (x, y, z, potential, the
// potential as a negative value) into g when gravity is on or ipart is a
// point mass.
int32_t sph_walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 int32_t igrav, int32_t* neighlist, double g[4]);

// The calling thread's arrays of a grouped candidate walk (leaf-array
// indices and lanes, idim + 256 entries each), reserved at its first call.
void group_walk_arrays(int32_t*& leafidx, uint16_t*& lanes);

// The walks of sph_walk without gravity of the imported particles of slots
// first .. first + n - 1 (n <= 16, consecutive arrivals: their sender's walk
// order), made together (treewalk_group_candidates) when they are all gas
// or solid and the walk layout holds the leaves.  Returns the number of
// entries of the group's walk, its leaf-array indices and lanes at leafidx
// and lanes (the calling thread's), or -1 when the particles must walk
// alone.
int32_t imported_group_walk(int32_t first, int32_t n, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                            const int32_t*& leafidx, const uint16_t*& lanes);

// The neighbours of sph_walk without gravity of each imported particle of
// slots first .. first + n - 1 in turn, made together where they can be:
// use(slot, count) with the particle's neighbours (slots, in its own walk's
// order) at neighlist[0 .. count) and its neighbour count set, bit for bit
// what sph_walk gives it alone.
template <class Use>
void imported_neighbours(int32_t first, int32_t n, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                         int32_t* neighlist, Use&& use) {
  const int32_t* leafidx = nullptr;
  const uint16_t* lanes = nullptr;
  const int32_t m = imported_group_walk(first, n, npart, ntot, xyzmh, leafidx, lanes);
  const WalkLeaf* const lf = walk_layout().lf;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = first + i;
    int32_t c = 0;
    if (m < 0) {
      double g[4] = {0, 0, 0, 0};
      c = sph_walk(s, npart, ntot, xyzmh, 0, neighlist, g);
    } else {
      const uint16_t bit = static_cast<uint16_t>(1u << i);
      for (int32_t k = 0; k < m; ++k)
        if (lanes[k] & bit) neighlist[c++] = lf[leafidx[k]].idx;
      nlim.nneigh(s) = c;
    }
    use(s, c);
  }
}
