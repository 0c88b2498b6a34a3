// Index sort of 8-byte real keys read through a list: index(1..n) is filled
// so that keys(list(index(k))) does not decrease.  Arrays passed by pointer
// point at their entry 1; keys and list are not changed.
#pragma once
#include <cstdint>

void indexx(int32_t n, const int32_t* list, const double* keys, int32_t* index);
