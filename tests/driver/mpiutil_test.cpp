// The MPI helpers without MPI running: every call acts on one process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/mpiutil.h"
#include "support/testutil.h"

TEST(MpiLocal, ReductionsAndBroadcastsActOnOneProcess) {
  EXPECT_FALSE(mpiu::running());
  EXPECT_EQ(mpiu::rank(), 0);
  EXPECT_EQ(mpiu::size(), 1);
  EXPECT_EQ(mpiu::sum_all(int32_t{7}), 7);
  EXPECT_EQ(mpiu::sum_all(int64_t{1} << 40), int64_t{1} << 40);
  EXPECT_EQ(mpiu::min_all(2.5), 2.5);
  EXPECT_EQ(mpiu::max_all(-3.0f), -3.0f);
  EXPECT_EQ(mpiu::sum_root(4.0), 4.0);
  int32_t v[3] = {1, 2, 3};
  mpiu::sum_all(v, 3);
  mpiu::max_all(v, 3);
  EXPECT_EQ(v[2], 3);
  std::string s = "run01";
  mpiu::bcast(s);
  EXPECT_EQ(s, "run01");
  mpiu::barrier();
  mpiu::wait_token();
  mpiu::pass_token();
}

// One process both sends and receives here, so send_bytes has to return before the matching
// receive is called, and the message must be kept until then.
TEST(MpiLocal, MessagesToOneselfAndTheirRoom) {
  const char text[] = "particles";
  mpiu::send_bytes(text, sizeof text, 0, 5);
  char buf[32] = {};
  // The count includes the terminating zero: nine letters and one byte make 10, not the 32 bytes
  // of room.
  EXPECT_EQ(mpiu::recv_bytes(buf, sizeof buf, 0, 5), static_cast<int64_t>(sizeof text));
  EXPECT_STREQ(buf, "particles");
  // The receive is expected to end its process, hence the child. Four doubles are 32 bytes against
  // room for two, 16 bytes, and the error line gives both sizes in that order.
  auto r = testutil::run_child([] {
    double big[4] = {1, 2, 3, 4};
    mpiu::send_bytes(big, sizeof big, 0, 6);
    double small[2];
    mpiu::recv_bytes(small, sizeof small, 0, 6);
  });
  EXPECT_TRUE(testutil::failed_with(r, " ERROR - recv_bytes message.GT.room 32 16"));
}
