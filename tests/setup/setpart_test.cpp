// The set-up dialogue on one process, from answer files: the golden
// numbers of the two reference clouds, the answer accounting, the lattice
// counts, the body-centred lattice, the change menu, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "commons/bodys.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/stepopt.h"
#include "commons/unique.h"
#include "setup/dialogue.h"
#include "setup/setpart.h"
#include "setup/setupfix.h"
#include "support/testutil.h"

namespace {

using setuptest::begin_dialogue;
using setuptest::dialogue_part;

TEST(Setpart, UniformSphereOfVariantA) {
  testutil::TempDir dir;
  const auto recs = dialogue_part(setuptest::variant_a());
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  EXPECT_EQ(setuptest::next_unread(), setuptest::sentinel);
  EXPECT_EQ(newset.npartwanted, 22736);
  EXPECT_EQ(part.npart, 10432);
  EXPECT_EQ(bodys.n1, 10432);
  EXPECT_EQ(bodys.n2, 0);
  EXPECT_EQ(unique.iuniquemax, 10432);
  for (int32_t i = 1; i <= part.npart; ++i) ASSERT_EQ(unique.iunique(i), i);
  EXPECT_EQ(polyk2.rhozero, 0.23873241463790332);
  EXPECT_EQ(stepopt.dtmax, 0.011107207345393109);
  double mass = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    mass += part.xyzmh(4, i);
    const double r2 = part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                      part.xyzmh(3, i) * part.xyzmh(3, i);
    ASSERT_LE(r2, 1.0);
    ASSERT_EQ(part.xyzmh(5, i), 0.07368062997280775);
  }
  EXPECT_NEAR(mass, 1.0, 1e-12);
  // 10 K isothermal gas.
  EXPECT_EQ(cgas.encal, "i");
  EXPECT_EQ(cgas.gamma, 1.0);
  EXPECT_EQ(typef.iselfgrav, 1);
}

TEST(Setpart, CubeOfVariantB) {
  testutil::TempDir dir;
  const auto recs = dialogue_part(setuptest::variant_b());
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  EXPECT_EQ(setuptest::next_unread(), setuptest::sentinel);
  EXPECT_EQ(newset.npartwanted, 810);
  ASSERT_EQ(part.npart, 512);
  // 8 x 8 x 8 points from -0.875 to 0.875.
  std::set<std::array<double, 3>> pts;
  for (int32_t i = 1; i <= part.npart; ++i) pts.insert({part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)});
  EXPECT_EQ(pts.size(), 512u);
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 8; ++c)
        ASSERT_TRUE(pts.count({-0.875 + 0.25 * a, -0.875 + 0.25 * b, -0.875 + 0.25 * c})) << a << b << c;
  // Mean density 1 of mass 8 in volume 8 is not what was asked: mass 1.
  EXPECT_EQ(polyk2.rhozero, 1.0 / 8.0);
}

}  // namespace
