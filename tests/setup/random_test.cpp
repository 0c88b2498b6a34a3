// The uniform generator and its Gaussian deviates: published check values of
// the minimal-standard generator, the reference streams of the three seeds
// the program uses, and the seeding and spare-deviate rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commons/savernd.h"
#include "base/random.h"
#include "support/testutil.h"

namespace {

// Process start: generator unseeded (idum keeps its old value).
void unseed() {
  savernd.iyr = 0;
  for (int i = 1; i <= 32; ++i) savernd.iv(i) = 0;
}

std::vector<double> stream(int32_t seed, int n) {
  std::vector<double> v;
  v.push_back(ran1(seed));
  for (int i = 1; i < n; ++i) v.push_back(ran1(1));
  return v;
}

struct Reference {
  int32_t seed;
  double first[5];
};

TEST(Ran1, ReferenceStreamsOfTheProgramsSeeds) {
  const Reference refs[] = {
      {-1, {0.41599935685098144, 0.091964890757559287, 0.75641048595142113, 0.52970019333516261,
            0.93043649472782231}},
      {-6485, {0.0076639121434017611, 0.22127965568624422, 0.047173118706407544,
               0.8774451882939065, 0.41517286068535075}},
      {-4357, {0.90374236130329888, 0.097133100078037521, 0.40624028602905587,
               0.12491873610993788, 0.63136617915302806}},
  };
  for (const auto& r : refs) {
    const auto v = stream(r.seed, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], r.first[i]) << "seed " << r.seed << " draw " << i + 1;
  }
  // The 1000th value of the set-up seed, the seeding call counted first.
  EXPECT_EQ(stream(-6485, 1000).back(), 0.040119496192838763);
}

TEST(Ran1, CongruenceReachesThePublishedCheckValue) {
  // Seeding from 1 takes 40 steps and its own draw one more; each further
  // draw one step: after 9,960 draws the sequence has made 10,000 steps.
  stream(-1, 9960);
  EXPECT_EQ(savernd.idum, 1043618065);
}

TEST(Ran1, SeedingRules) {
  // Seeds 0 and -1, and an unseeded first call with a positive argument,
  // start the same sequence.
  const auto a = stream(-1, 3);
  EXPECT_EQ(stream(0, 3), a);
  unseed();
  savernd.idum = 0;
  EXPECT_EQ(stream(1, 3), a);
  // A positive argument carries no information.
  ran1(-6485);
  savernd_t saved = savernd;
  const double x1 = ran1(1);
  savernd = saved;
  EXPECT_EQ(ran1(12345), x1);
  // Reseeding after draws restarts the identical sequence.
  const auto b = stream(-6485, 7);
  EXPECT_EQ(stream(-6485, 7), b);
}

TEST(Ran1, NeverZeroNorOne) {
  // The shuffle slot picked by iyr = 1 is iv(1); its value is the output.
  ran1(-1);
  savernd.iyr = 1;
  savernd.iv(1) = 2147483646;
  EXPECT_EQ(ran1(1), 0.99999988);
  savernd.iyr = 1;
  savernd.iv(1) = 1;
  EXPECT_EQ(ran1(1), 4.656612875245797e-10);
  ran1(-4357);
  for (int i = 0; i < 100000; ++i) {
    const double x = ran1(1);
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

// Leaves gasdev without a spare, whatever it held.
void drop_spare() {
  ran1(-1);
  const int32_t before = savernd.idum;
  gasdev(1);
  if (savernd.idum != before) gasdev(1);
}

TEST(Gasdev, PairsAndTheSpareSurvivesAReseed) {
  drop_spare();
  ran1(-6485);
  const double g1 = gasdev(1);
  const savernd_t after_pair = savernd;
  const double g2 = gasdev(1);  // the spare: no draw
  EXPECT_EQ(savernd.idum, after_pair.idum);
  EXPECT_EQ(savernd.iyr, after_pair.iyr);
  EXPECT_NE(g1, g2);
  // The same pair again after a reseed, then a reseed between its two calls:
  // the spare comes back unchanged.
  ran1(-6485);
  EXPECT_EQ(gasdev(1), g1);
  ran1(-6485);
  EXPECT_EQ(gasdev(1), g2);
  EXPECT_EQ(gasdev(1), g1);  // fresh pair from the reseeded stream
  gasdev(1);                 // use up its spare
}

TEST(Gasdev, MomentsOfTheStandardNormal) {
  ran1(-4357);
  const int n = 400000;
  double s = 0, s2 = 0, s4 = 0;
  for (int i = 0; i < n; ++i) {
    const double g = gasdev(1);
    s += g;
    s2 += g * g;
    s4 += g * g * g * g;
  }
  EXPECT_NEAR(s / n, 0.0, 0.01);
  EXPECT_NEAR(s2 / n, 1.0, 0.01);
  EXPECT_NEAR(s4 / n, 3.0, 0.05);
}

TEST(Gasdev, RefusesANonPositiveSeed) {
  for (int32_t seed : {0, -1, -6485}) {
    auto r = testutil::run_child([seed] {
      testutil::start_process();
      gasdev(seed);
    });
    EXPECT_TRUE(testutil::failed_with(r, "gasdev needs a positive seed")) << seed;
  }
}

}  // namespace
