// Entry of every single-process test binary.
#include <gtest/gtest.h>

#include "support/testutil.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testutil::init(argc, argv);
  return RUN_ALL_TESTS();
}
