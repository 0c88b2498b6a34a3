// Quicksort with a median-of-three pivot, straight insertion for short
// subarrays and an explicit stack that always holds the larger part.
#include "tree/indexx.h"

#include <utility>

#include "driver/error.h"

void indexx(int32_t n, const int32_t* list, const double* keys, int32_t* index) {
  constexpr int m = 7;        // subarrays of at most m entries are sorted by insertion
  constexpr int nstack = 50;  // 25 pending subarrays
  if (n <= 0) return;
  // 1-based views: ix(p) is index(p), key(p) the key of the entry at p.
  int32_t* ix = index - 1;
  auto keyof = [&](int32_t e) { return keys[list[e - 1] - 1]; };
  for (int32_t k = 1; k <= n; ++k) ix[k] = k;
  int32_t istack[nstack];
  int jstack = 0;
  int32_t l = 1, ir = n;
  for (;;) {
    if (ir - l < m) {
      for (int32_t j = l + 1; j <= ir; ++j) {
        int32_t e = ix[j];
        double a = keyof(e);
        int32_t i = j - 1;
        for (; i >= l; --i) {
          if (keyof(ix[i]) <= a) break;
          ix[i + 1] = ix[i];
        }
        ix[i + 1] = e;
      }
      if (jstack == 0) return;
      ir = istack[jstack - 1];
      l = istack[jstack - 2];
      jstack -= 2;
    } else {
      int32_t k = (l + ir) / 2;
      std::swap(ix[k], ix[l + 1]);
      if (keyof(ix[l + 1]) > keyof(ix[ir])) std::swap(ix[l + 1], ix[ir]);
      if (keyof(ix[l]) > keyof(ix[ir])) std::swap(ix[l], ix[ir]);
      if (keyof(ix[l + 1]) > keyof(ix[l])) std::swap(ix[l + 1], ix[l]);
      int32_t i = l + 1, j = ir;
      int32_t e = ix[l];
      double a = keyof(e);
      for (;;) {
        do ++i; while (keyof(ix[i]) < a);
        do --j; while (keyof(ix[j]) > a);
        if (j < i) break;
        std::swap(ix[i], ix[j]);
      }
      ix[l] = ix[j];
      ix[j] = e;
      jstack += 2;
      if (jstack > nstack) {
        error("indexx ", 1);
        abort_job(1);
      }
      if (ir - i + 1 >= j - l) {
        istack[jstack - 1] = ir;
        istack[jstack - 2] = i;
        ir = j - 1;
      } else {
        istack[jstack - 1] = j - 1;
        istack[jstack - 2] = l;
        l = i;
      }
    }
  }
}
