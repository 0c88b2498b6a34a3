// The MPI helpers on several processes.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "base/mpiutil.h"

// The expected values are closed forms in the number of processes. On three, the ranks add 1 + 2 +
// 3 = 6 and the halves 0 + 0.5 + 1 = 1.5. The terms of 2^40 do not fit in 32 bits, so the sum has
// to stay 64 bits wide throughout.
TEST(Mpi, ReductionsOverAllProcesses) {
  const int n = mpiu::size(), me = mpiu::rank();
  ASSERT_TRUE(mpiu::running());
  EXPECT_EQ(mpiu::sum_all(int32_t{me + 1}), n * (n + 1) / 2);
  EXPECT_EQ(mpiu::sum_all(int64_t{1} << 40), n * (int64_t{1} << 40));
  EXPECT_DOUBLE_EQ(mpiu::sum_all(0.5 * me), 0.25 * n * (n - 1));
  EXPECT_EQ(mpiu::min_all(int32_t{10 - me}), 10 - (n - 1));
  EXPECT_EQ(mpiu::max_all(double(me)), double(n - 1));
  EXPECT_EQ(mpiu::min_all(float(me) + 0.5f), 0.5f);
  int32_t v[2] = {me, 1};
  mpiu::sum_all(v, 2);
  EXPECT_EQ(v[0], n * (n - 1) / 2);
  EXPECT_EQ(v[1], n);
  int32_t w[2] = {me, -me};
  mpiu::max_all(w, 2);
  EXPECT_EQ(w[0], n - 1);
  EXPECT_EQ(w[1], 0);
  // After the maximum all ranks hold the same pair, so the minimum must give n - 1 back. A rank
  // whose array had been left unchanged would pull it down to its own number.
  mpiu::min_all(w, 2);
  EXPECT_EQ(w[0], n - 1);
}

// Rank 0 alone receives the total. On three processes it gets 3 and {3, 3}, while rank 2 keeps 1
// and {1, 2}.
TEST(Mpi, RootSumsLeaveTheOthersTheirValues) {
  const int n = mpiu::size(), me = mpiu::rank();
  int32_t s = mpiu::sum_root(int32_t{1});
  EXPECT_EQ(s, me == 0 ? n : 1);
  double d[2] = {1.0, double(me)};
  mpiu::sum_root(d, 2);
  if (me == 0) {
    EXPECT_EQ(d[0], double(n));
    EXPECT_EQ(d[1], 0.5 * n * (n - 1));
  } else {
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], double(me));
  }
}

TEST(Mpi, BroadcastsFromTheRootAndFromAnother) {
  const int n = mpiu::size(), me = mpiu::rank();
  std::string s = me == 0 ? "cloud01" : "";
  mpiu::bcast(s);
  EXPECT_EQ(s, "cloud01");
  // The root here is the last rank, which is rank 0 again when the test runs on one process.
  double x = me == n - 1 ? 3.25 : 0.0;
  mpiu::bcast(x, n - 1);
  EXPECT_EQ(x, 3.25);
  char c[4] = {'a', 'b', 'c', 'd'};
  if (me != 0) c[0] = c[1] = c[2] = c[3] = 0;
  mpiu::bcast(c, 4);
  EXPECT_EQ(c[3], 'd');
}

TEST(Mpi, TokensGiveTurnsInRankOrder) {
  const int n = mpiu::size(), me = mpiu::rank();
  // Each turn appends the rank to a list that travels with the token.
  std::vector<int32_t> order(n, -1);
  mpiu::wait_token();
  if (me > 0) mpiu::recv_bytes(order.data(), n * 4, me - 1, 7);
  order[me] = me;
  if (me + 1 < n) mpiu::send_bytes(order.data(), n * 4, me + 1, 7);
  mpiu::pass_token();
  // Only the last rank holds the full list, so it is the root. On three processes the list grows
  // from {0, -1, -1} over {0, 1, -1} to {0, 1, 2}.
  mpiu::bcast(order.data(), n, n - 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
}

TEST(Mpi, ReceiveReportsTheSizeOfAShorterMessage) {
  const int n = mpiu::size(), me = mpiu::rank();
  // The exchange needs a sender and a receiver; ranks above 1 take part in the barrier alone.
  if (n < 2) return;
  if (me == 1) {
    double v[3] = {1, 2, 3};
    mpiu::send_bytes(v, sizeof v, 0, 11);
  } else if (me == 0) {
    double room[8] = {};
    EXPECT_EQ(mpiu::recv_bytes(room, sizeof room, 1, 11), 24);
    EXPECT_EQ(room[2], 3.0);
  }
  mpiu::barrier();
}
