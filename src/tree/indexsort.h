// Arrays passed by pointer point at their entry 1 (list(1), index(1), keys(1)).
// Index sorts: fill index(1..n) so that the keys read through it do not
// decrease; keys and lists are not changed.  (indexx, the 8-byte key sort
// through a list, lives in tree/indexx.h.)
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Quicksort of coordinate iaxis (1 x, 2 y, 3 z) of positions(., list(index(k))).
void indexx3(int32_t n, const int32_t* list, const FArray2<double>& positions, int32_t iaxis, int32_t* index);
// Quicksort of 2-byte integer keys(list(index(k))); keys indexed from 1.
void indexxi2(int32_t n, const int32_t* list, const int16_t* keys, int32_t* index);
// Heapsort of 8-byte keys(index(k)) read directly; keys indexed from 1.
void indexx2(int32_t n, const double* keys, int32_t* index);
