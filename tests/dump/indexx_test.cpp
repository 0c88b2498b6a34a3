// The index sort of 8-byte keys read through a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tree/indexx.h"

// Sorts doubles through a shuffled 1-based list and checks the outcome without a reference sort:
// index must be a permutation of 1..n, and the keys reached through it must not decrease. Lengths
// from 0 to 20000 run with random, ascending, descending and constant keys.
TEST(Indexx, PermutationWithNonDecreasingKeys) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {0, 1, 2, 7, 8, 9, 100, 20000}) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(n * 10 + kind);
      std::vector<double> keys(static_cast<std::size_t>(n) + 3);
      for (double& k : keys) k = u(gen);
      if (kind == 1) std::sort(keys.begin(), keys.end());
      if (kind == 2) std::sort(keys.rbegin(), keys.rend());
      if (kind == 3) std::fill(keys.begin(), keys.end(), 0.5);
      // The list reads the keys in a shuffled order, offset by 3.
      std::vector<int32_t> list(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) list[static_cast<std::size_t>(i)] = i + 4;
      std::shuffle(list.begin(), list.end(), gen);
      std::vector<int32_t> index(static_cast<std::size_t>(n) + 1, -1);
      indexx(n, list.data(), keys.data(), index.data());
      std::vector<int32_t> seen(index.begin(), index.begin() + n);
      std::sort(seen.begin(), seen.end());
      for (int i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
      // Two hops of 1-based numbers: index names a list entry, which names a key. With list {5, 4}
      // and index[0] = 2 the smallest key is keys[3].
      for (int k = 1; k < n; ++k)
        ASSERT_LE(keys[list[index[k - 1] - 1] - 1], keys[list[index[k] - 1] - 1]) << k;
      EXPECT_EQ(index[static_cast<std::size_t>(n)], -1);  // nothing written past n
      // Up to 7 equal keys must keep list order; for longer lists the order of ties is left open.
      if (kind == 3 && n <= 7) {
        for (int k = 0; k < n; ++k) EXPECT_EQ(index[k], k + 1);
      }
    }
  }
}
