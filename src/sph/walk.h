// The neighbour and gravity walk of one particle used by the density
// iteration: the neighbour list (into the caller's thread-private list) and
// the gravitational acceleration and potential of every particle and tree
// node that is not a neighbour.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Walks for particle ipart (an own slot, or an imported one above npart whose
// position lies at entry ipart + ntot + 2).  Returns the number of neighbours
// written to neighlist(1..); adds the gravity (x, y, z, potential, the
// potential as a negative value) into g when gravity is on or ipart is a
// point mass.
int32_t sph_walk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& xyzmh,
                 int32_t igrav, int32_t* neighlist, double g[4]);
