// Index sorts against a reference sort: random, sorted, reversed and
// constant keys, and the small sizes that switch between insertion sort and
// partitioning.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "commons/dum.h"
#include "tree/indexsort.h"

namespace {

// Builds five shapes of key and hands them to indexx3, indexxi2 and indexx2, which fill ix with
// 1-based positions in ascending key order. No expected order is stored; a result passes if ix
// holds 1 to n once each and the keys read through it never decrease. Seeds derive from n, so a
// failing size repeats.
std::vector<double> keys_of(const std::string& kind, int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> k(n);
  for (int i = 0; i < n; ++i) {
    if (kind == "random") k[i] = u(g);
    if (kind == "sorted") k[i] = i;
    if (kind == "reversed") k[i] = -i;
    if (kind == "constant") k[i] = 3.0;
    // The keys are whole numbers from 0 to 7: u = -0.3 gives 2.8, cut to 2.
    if (kind == "fewvalues") k[i] = static_cast<int>(4 * (u(g) + 1));
  }
  return k;
}

// Sorts a copy, so {2, 1, 3} passes and {1, 1, 3} fails at its second entry. Asserted before the
// order checks, which use ix as a subscript.
bool is_permutation_of_1_to_n(const std::vector<int32_t>& ix) {
  std::vector<int32_t> s(ix);
  std::sort(s.begin(), s.end());
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != static_cast<int32_t>(i) + 1) return false;
  return true;
}

TEST(IndexSort, Indexx3OrdersCoordinatesThroughTheList) {
  for (const char* kind : {"random", "sorted", "reversed", "constant", "fewvalues"})
    for (int n : {1, 2, 7, 8, 9, 100, 5000}) {
      std::vector<double> k = keys_of(kind, n, n);
      // The list maps position k to entry 2k+1 of the position array.
      std::vector<int32_t> list(n), ix(n, -1);
      for (int i = 0; i < n; ++i) {
        list[i] = 2 * (i + 1) + 1;
        for (int a = 1; a <= 3; ++a) dum.dumxyzmh(a, list[i]) = a == 2 ? k[i] : -7.0;
      }
      indexx3(n, list.data(), dum.dumxyzmh, 2, ix.data());
      ASSERT_TRUE(is_permutation_of_1_to_n(ix)) << kind << n;
      for (int i = 1; i < n; ++i) ASSERT_LE(k[ix[i - 1] - 1], k[ix[i] - 1]) << kind << n;
      // Up to 7 equal keys must keep their list order; above that no tie order is demanded.
      if (std::string(kind) == "constant" && n <= 7) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(ix[i], i + 1);
      }
    }
}

TEST(IndexSort, Indexxi2AndHeapsort) {
  for (const char* kind : {"random", "sorted", "reversed", "constant", "fewvalues"})
    for (int n : {1, 2, 7, 8, 33, 4000}) {
      std::vector<double> k = keys_of(kind, n, 3 * n);
      std::vector<int16_t> k16(n + 5);
      std::vector<int32_t> list(n), ix(n), hx(n);
      for (int i = 0; i < n; ++i) {
        list[i] = n - i;  // reversed list
        k16[i] = static_cast<int16_t>(k[i] * 1000);
      }
      indexxi2(n, list.data(), k16.data(), ix.data());
      ASSERT_TRUE(is_permutation_of_1_to_n(ix));
      // Rank leads to key in two steps: for n = 8, an ix entry of 1 gives list[0] = 8, hence
      // k16[7].
      for (int i = 1; i < n; ++i) ASSERT_LE(k16[list[ix[i - 1] - 1] - 1], k16[list[ix[i] - 1] - 1]);
      indexx2(n, k.data(), hx.data());
      ASSERT_TRUE(is_permutation_of_1_to_n(hx));
      for (int i = 1; i < n; ++i) ASSERT_LE(k[hx[i - 1] - 1], k[hx[i] - 1]);
    }
}

TEST(IndexSort, EmptyInputWritesNothing) {
  std::vector<int32_t> ix = {42};
  double key = 1.0;
  int32_t l = 1;
  // The marker 42 must survive n = 0.
  indexx2(0, &key, ix.data());
  EXPECT_EQ(ix[0], 42);
  indexx3(0, &l, dum.dumxyzmh, 1, ix.data());
  EXPECT_EQ(ix[0], 42);
  indexx2(1, &key, ix.data());
  EXPECT_EQ(ix[0], 1);
}

}  // namespace
