// Fortran-indexed arrays and fixed-width texts.
#include <gtest/gtest.h>

#include <type_traits>

#include "commons/farray.h"
#include "commons/ftext.h"

// Checks the Fortran-style containers against raw storage: values are written through the index
// operators and read back through data() or ptr(), so both the bounds and the column-major layout
// are pinned. The text tests then cover blank padding, cutting at the fixed width, and comparison
// by content or over a given length.
TEST(FArray, OneBasedZeroFilledWithLowerBound) {
  FArray1<double> a(5);
  EXPECT_EQ(a.lbound(), 1);
  EXPECT_EQ(a.ubound(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(a(i), 0.0);
  a(1) = 1.5;
  a(5) = 2.5;
  EXPECT_EQ(a.data()[0], 1.5);
  EXPECT_EQ(a.data()[4], 2.5);
  FArray1<int> b(3, 0);
  b(0) = 7;
  EXPECT_EQ(b.lbound(), 0);
  EXPECT_EQ(b.ubound(), 2);
  EXPECT_EQ(*b.ptr(0), 7);
}

TEST(FArray, FirstIndexRunsFastest) {
  FArray2<int> x(5, 4);
  x(2, 1) = 21;
  x(1, 2) = 12;
  x(5, 4) = 54;
  EXPECT_EQ(x.data()[1], 21);
  EXPECT_EQ(x.data()[5], 12);
  EXPECT_EQ(x.data()[19], 54);
  EXPECT_EQ(x.ptr(1, 2) - x.ptr(1, 1), 5);
  FArray3<int> y(2, 3, 4);
  y(2, 3, 4) = 1;
  EXPECT_EQ(y.data()[1 + 2 * (2 + 3 * 3)], 1);
  EXPECT_EQ(y.size(), 24);
  // Extents come first, then lower bounds: indices run 0..2 and -1..0, so z(2, 0) is at offset 2 +
  // 3 * 1 = 5, the last element.
  FArray2<double> z(3, 2, 0, -1);
  z(0, -1) = 1.0;
  z(2, 0) = 2.0;
  EXPECT_EQ(z.data()[0], 1.0);
  EXPECT_EQ(z.data()[5], 2.0);
}

TEST(FArray, SmallArraysAndZeroing) {
  FSmall<int, 32> iv{};
  for (int i = 1; i <= 32; ++i) iv(i) = i;
  EXPECT_EQ(iv.data()[31], 32);
  FSmall<double, 3, 0> s{};
  s(0) = 4.0;
  EXPECT_EQ(s.data()[0], 4.0);
  FArray1<int> a(4);
  a(3) = 9;
  a.zero();
  EXPECT_EQ(a(3), 0);
}

#ifdef TARKU_BOUNDS_CHECK
TEST(FArray, OutOfBoundsIndexStops) {
  FArray2<int> x(5, 4);
  // Index (6, 1) would map to offset 5, still inside the 20 elements, so each index must be
  // checked against its own extent, not just the final offset.
  EXPECT_DEATH(x(6, 1) = 0, "out of bounds");
  EXPECT_DEATH(x(1, 0) = 0, "out of bounds");
}
#endif

TEST(FText, AssignmentCutsOrPads) {
  FText<7> w("ab");
  EXPECT_EQ(w.full(), "ab     ");
  EXPECT_EQ(w.str(), "ab");
  w = "rdump_wrapper";
  EXPECT_EQ(w.full(), "rdump_w");
  FText<3> blank;
  EXPECT_TRUE(blank.blank());
  EXPECT_EQ(blank.full(), "   ");
}

TEST(FText, ComparisonIgnoresTrailingBlanks) {
  FText<11> c("evolution");
  EXPECT_TRUE(c == "evolution");
  EXPECT_TRUE(c == "evolution   ");
  // Only trailing blanks are ignored; a missing last letter still makes the texts differ.
  EXPECT_FALSE(c == "evolutio");
  EXPECT_TRUE(c == FText<20>("evolution"));
}

TEST(FText, MatchesOverGivenLengthAndStarts) {
  FText<11> p("planet");
  EXPECT_TRUE(p.matches("planet", 7));   // seventh character is a blank
  FText<11> px("planetx");
  EXPECT_FALSE(px.matches("planet", 7));
  EXPECT_TRUE(px.starts("planet"));
  FText<11> e("evolution2");
  EXPECT_TRUE(e.matches("evolution", 9));
  EXPECT_TRUE(e.starts("evol"));
  // The length 4 goes beyond the width 3 of the text.
  EXPECT_FALSE(FText<3>("ab").matches("abcd", 4));
}
