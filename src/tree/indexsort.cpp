// Index sorts: one median-of-three quicksort with insertion sort of short
// pieces and an explicit stack that always holds the larger part, read
// through a list, for three kinds of key; and a heapsort of directly indexed
// keys.
#include "tree/indexsort.h"
#include "tree/indexx.h"

#include <utility>

#include "base/error.h"

namespace {

// index points at index(1); key(e) gives the key of index entry e (1-based).
template <class Key>
void quicksort_index(int32_t n, int32_t* index, Key key) {
  // Pieces of at most seven entries go to insertion sort; eight give ir - l = 7 and are still
  // partitioned.
  constexpr int M = 7;
  // Two slots per waiting piece, so 25 can wait; working on the smaller part first keeps the
  // number waiting near log2(n) at most.
  constexpr int NSTACK = 50;
  int32_t istack[NSTACK];
  int jstack = 0;
  int32_t* ix = index - 1;  // ix[p] is index(p)
  for (int32_t k = 1; k <= n; ++k) ix[k] = k;
  int32_t l = 1, ir = n;
  for (;;) {
    if (ir - l < M) {
      for (int32_t j = l + 1; j <= ir; ++j) {
        const int32_t e = ix[j];
        const auto a = key(e);
        int32_t i = j - 1;
        for (; i >= l; --i) {
          if (key(ix[i]) <= a) break;
          ix[i + 1] = ix[i];
        }
        ix[i + 1] = e;
      }
      if (jstack == 0) return;
      ir = istack[jstack - 1];
      l = istack[jstack - 2];
      jstack -= 2;
    } else {
      const int32_t m = (l + ir) / 2;
      std::swap(ix[m], ix[l + 1]);
      // The three tests leave key(l+1) <= key(l) <= key(ir): the median becomes the pivot at l,
      // and the two ends stop the scans below, which check no bounds.
      if (key(ix[l + 1]) > key(ix[ir])) std::swap(ix[l + 1], ix[ir]);
      if (key(ix[l]) > key(ix[ir])) std::swap(ix[l], ix[ir]);
      if (key(ix[l + 1]) > key(ix[l])) std::swap(ix[l + 1], ix[l]);
      int32_t i = l + 1, j = ir;
      const int32_t e = ix[l];
      const auto a = key(e);
      for (;;) {
        // Both scans also stop at keys equal to the pivot, which splits long runs of ties evenly
        // but leaves tied entries in no set order.
        do ++i; while (key(ix[i]) < a);
        do --j; while (key(ix[j]) > a);
        if (j < i) break;
        std::swap(ix[i], ix[j]);
      }
      // The pivot gets its final place j; l..j-1 and i..ir remain to be sorted.
      ix[l] = ix[j];
      ix[j] = e;
      jstack += 2;
      if (jstack > NSTACK) error("indexx ", 1);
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

}  // namespace

void indexx(int32_t n, const int32_t* list, const double* keys, int32_t* index) {
  if (n < 1) return;
  const int32_t* li = list - 1;
  const double* kv = keys - 1;
  quicksort_index(n, index, [=](int32_t e) { return kv[li[e]]; });
}

void indexx3(int32_t n, const int32_t* list, const FArray2<double>& positions, int32_t iaxis, int32_t* index) {
  if (n < 1) return;
  const double* p = positions.data() + (iaxis - 1);
  const int32_t* li = list - 1;
  // Entries are five doubles apart: axis 3 of entry 2 is at offset 2 + 5 = 7.
  quicksort_index(n, index, [=](int32_t e) { return p[5 * static_cast<int64_t>(li[e] - 1)]; });
}

void indexxi2(int32_t n, const int32_t* list, const int16_t* keys, int32_t* index) {
  if (n < 1) return;
  const int32_t* li = list - 1;
  const int16_t* kv = keys - 1;
  quicksort_index(n, index, [=](int32_t e) { return kv[li[e]]; });
}

void indexx2(int32_t n, const double* keys, int32_t* index) {
  if (n < 1) return;
  int32_t* ix = index - 1;
  const double* kv = keys - 1;
  // A single entry would take ir from 1 to 0, miss the ir == 1 exit and go on to read ix[0].
  if (n == 1) {
    ix[1] = 1;
    return;
  }
  for (int32_t k = 1; k <= n; ++k) ix[k] = k;
  // Places above n/2 have no children, so building the heap starts at n/2 and works down to 1.
  int32_t l = n / 2 + 1, ir = n;
  for (;;) {
    int32_t e;
    if (l > 1) {
      --l;
      e = ix[l];
    } else {
      // The heap is built: its largest entry moves to the end, and the entry displaced there is
      // sifted down from the root.
      e = ix[ir];
      ix[ir] = ix[1];
      --ir;
      if (ir == 1) {
        ix[1] = e;
        return;
      }
    }
    const double q = kv[e];
    int32_t i = l, j = l + l;
    while (j <= ir) {
      // Follow the larger child; j < ir keeps j + 1 inside the heap.
      if (j < ir && kv[ix[j]] < kv[ix[j + 1]]) ++j;
      if (q < kv[ix[j]]) {
        ix[i] = ix[j];
        i = j;
        j += j;
      } else {
        break;
      }
    }
    ix[i] = e;
  }
}
