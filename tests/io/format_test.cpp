// Edit-descriptor output: tables of (value, descriptor) -> exact text, worked
// out by hand from Fortran's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/fio.h"

namespace {

// A NaN equals nothing, itself included. It can still sit in the tables below because the
// formatted text is what gets compared, not the value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One row of the real-number tables: value, field width w, digits d and the exact field text. The
// leading and trailing blanks in want count, so its length is w, except in the w = 0 row, where
// the field is just as wide as the number needs.
struct RealCase {
  double v;
  int w, d;
  const char* want;
};

// A 1PE field has one digit before the point and d after it. With d = 5 a positive number needs 11
// characters (1.00000E+00) and a negative one 12, so 1.0 in width 8 and -1.0 in width 11 both turn
// into asterisks.
TEST(Format, OnePE) {
  const RealCase cases[] = {
      {0.0, 12, 5, " 0.00000E+00"},
      {1.0, 12, 5, " 1.00000E+00"},
      {-1.0, 12, 5, "-1.00000E+00"},
      {1.5e-7, 12, 5, " 1.50000E-07"},
      {9.999996e-3, 12, 5, " 1.00000E-02"},  // the carry moves into the exponent
      {9.999995e-3, 12, 5, " 9.99999E-03"},  // stored just below the tie
      {12345.678, 12, 5, " 1.23457E+04"},
      {1e100, 12, 5, " 1.00000+100"},        // three-digit exponent drops the E
      {-1e-100, 12, 5, "-1.00000-100"},
      {1e-300, 12, 5, " 1.00000-300"},
      {1.7976931348623157e308, 12, 5, " 1.79769+308"},
      {4.9406564584124654e-324, 12, 5, " 4.94066-324"},
      {9.99999e99, 12, 5, " 9.99999E+99"},
      {9.999996e99, 12, 5, " 1.00000+100"},
      {-0.0, 12, 5, "-0.00000E+00"},
      {1.125, 10, 2, "  1.12E+00"},           // exact tie to even
      {1.375, 10, 2, "  1.38E+00"},
      {2.5, 8, 0, "  2.E+00"},
      {M_PI, 14, 7, " 3.1415927E+00"},
      {M_PI, 15, 8, " 3.14159265E+00"},
      {M_PI, 16, 9, " 3.141592654E+00"},
      {1.0, 11, 4, " 1.0000E+00"},
      {1.0, 8, 5, "********"},
      {-1.0, 11, 5, "***********"},
      {kNaN, 12, 5, "         NaN"},
      {kInf, 12, 5, "    Infinity"},
      {-kInf, 12, 5, "   -Infinity"},
      {-kInf, 8, 1, "    -Inf"},
      {kNaN, 2, 1, "**"},
  };
  // All rows share this one check, so value and descriptor are streamed into the message to tell
  // which row failed.
  for (const auto& c : cases) EXPECT_EQ(fio::fmtPE(c.v, c.w, c.d), c.want) << c.v << " 1PE" << c.w << "." << c.d;
}

// The E form puts all d digits after the point, so its exponent is one higher than in 1PE: 1.0 is
// 0.1000E+01. This moves the limit where the E is dropped: 1e100 becomes 0.1000+101, while 1e-100
// becomes 0.1000E-99 and keeps its letter.
TEST(Format, EZeroPointForm) {
  const RealCase cases[] = {
      {1.0, 12, 4, "  0.1000E+01"},
      {0.0, 12, 4, "  0.0000E+00"},
      {-123.456, 12, 4, " -0.1235E+03"},
      {6.6726e-8, 12, 4, "  0.6673E-07"},
      {0.99996, 12, 4, "  0.1000E+01"},
      {1e100, 12, 4, "  0.1000+101"},
      {1e-100, 12, 4, "  0.1000E-99"},
      {-0.0, 12, 3, "  -0.000E+00"},
      {1.0, 10, 4, "0.1000E+01"},
      {-1.0, 10, 4, "-.1000E+01"},   // the leading zero goes when only that makes it fit
      {-1.0, 9, 4, "*********"},
      {kNaN, 12, 3, "         NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(fio::fmtE(c.v, c.w, c.d), c.want) << c.v << " E" << c.w << "." << c.d;
  // D differs from E only in the exponent letter.
  EXPECT_EQ(fio::fmtD(1.0, 12, 4), "  0.1000D+01");
  // The scale factor moves one digit before the point and still prints four after it, so five
  // digits are significant here instead of four.
  EXPECT_EQ(fio::fmtPD(1.0, 12, 4), "  1.0000D+00");
}

TEST(Format, Fixed) {
  const RealCase cases[] = {
      {0.5, 6, 3, " 0.500"},
      {0.5, 5, 3, "0.500"},
      {0.5, 4, 3, ".500"},
      {-0.5, 5, 3, "-.500"},
      {-0.5, 4, 3, "****"},
      {100.0, 6, 3, "******"},
      {99.999, 6, 2, "100.00"},
      {3.14159, 8, 3, "   3.142"},
      {-2.5, 8, 4, " -2.5000"},
      {1234.5625, 10, 3, "  1234.562"},  // exact tie to even
      {0.125, 5, 2, " 0.12"},
      {0.375, 5, 2, " 0.38"},
      {3.0, 5, 0, "   3."},
      {-0.0, 6, 3, "-0.000"},
      {-0.0001, 6, 3, "-0.000"},
      {1e20, 8, 3, "********"},
      {kNaN, 8, 3, "     NaN"},
      {kInf, 8, 3, "Infinity"},
      {kInf, 4, 1, " Inf"},
      {-kInf, 8, 3, "    -Inf"},
      {kNaN, 2, 1, "**"},
      {0.5, 0, 3, "0.500"},
  };
  for (const auto& c : cases) EXPECT_EQ(fio::fmtF(c.v, c.w, c.d), c.want) << c.v << " F" << c.w << "." << c.d;
}

// G rounds to d significant digits first and then chooses the form. From 0.1 up to below 10^d it
// prints an F field of width w-4 and four blanks, otherwise an E field. With d = 4, 9999.0 stays
// fixed, while 9999.6 rounds to 10000 and goes to E. The four blanks are not lent to a number that
// is too wide: -1.00 has five characters, so G8.3 gives asterisks.
TEST(Format, General) {
  const RealCase cases[] = {
      {1.4, 8, 3, "1.40    "},
      {1.4, 12, 4, "   1.400    "},
      {0.1, 12, 4, "  0.1000    "},
      {0.05, 12, 4, "  0.5000E-01"},
      {0.099996, 12, 4, "  0.1000    "},  // rounds up into the fixed range
      {9999.0, 12, 4, "   9999.    "},
      {9999.6, 12, 4, "  0.1000E+05"},  // rounds up out of it
      {10000.0, 12, 4, "  0.1000E+05"},
      {0.0, 12, 4, "   0.000    "},
      {-2.5, 12, 4, "  -2.500    "},
      {999.0, 8, 3, "999.    "},
      {1000.0, 8, 3, ".100E+04"},
      {0.0, 8, 3, "0.00    "},
      {0.5, 8, 3, ".500    "},       // the leading zero goes to fit F4.3
      {0.099996, 8, 3, ".100    "},
      {123.456, 12, 4, "   123.5    "},
      // F(w-4) does not fit: the whole field of w is asterisks.
      {-1.0, 8, 3, "********"},
      {-0.5, 8, 3, "********"},
      {-0.1, 8, 3, "********"},
      {-999.0, 8, 3, "********"},
      {-2.5, 7, 2, "*******"},
      {-0.5, 9, 3, "-.500    "},
      {-1.0, 9, 3, "-1.00    "},
      {-0.0, 8, 3, "-.00    "},
      {1.4, 3, 2, "***"},
      {0.0, 3, 2, "***"},
      {0.09996, 12, 4, "  0.9996E-01"},
      {kNaN, 8, 3, "     NaN"},
      {-kInf, 12, 4, "   -Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(fio::fmtG(c.v, c.w, c.d), c.want) << c.v << " G" << c.w << "." << c.d;
  // The scale factor acts only when G falls back to the exponent form. 0.05 is therefore shifted
  // to 5.0000E-02, while 1.4 in the next check prints as it does without scaling.
  EXPECT_EQ(fio::fmtPG(0.05, 12, 4), "  5.0000E-02");
  EXPECT_EQ(fio::fmtPG(1.4, 8, 3), "1.40    ");
  // The form is chosen with four digits, where 9999.6 rounds out of the fixed range, but the
  // scaled output has five digits and so shows 9.9996 without the carry.
  EXPECT_EQ(fio::fmtPG(9999.6, 12, 4), "  9.9996E+03");
  EXPECT_EQ(fio::fmtPG(-1.0, 8, 3), "********");
  // One more column is enough: G9.3 leaves five characters for -1.00, where G8.3 leaves four.
  EXPECT_EQ(fio::format("(G8.3,'|',G9.3)", {-1.0, -1.0}), std::vector<std::string>{"********|-1.00    "});
}

TEST(Format, IntegerLogicalText) {
  // Integer rows: value, width and expected field. The sign needs a column too, so -10 overflows
  // width 2. The smallest 32-bit value has 11 characters and overflows width 10, although its
  // positive neighbour 2147483647 just fits. Width 0 means as wide as needed.
  struct ICase {
    int64_t v;
    int w;
    const char* want;
  } icases[] = {
      {5, 2, " 5"}, {-9, 2, "-9"}, {99, 2, "99"}, {100, 2, "**"}, {-10, 2, "**"}, {0, 3, "  0"},
      {1234, 4, "1234"}, {-1234, 5, "-1234"}, {123456, 6, "123456"}, {3, 8, "       3"},
      {2147483647, 10, "2147483647"}, {-2147483647 - 1, 10, "**********"}, {42, 0, "42"},
  };
  for (const auto& c : icases) EXPECT_EQ(fio::fmtI(c.v, c.w), c.want) << c.v << " I" << c.w;
  // This variant never loses digits in these cases: a number too long for the width gets a blank
  // and all its digits instead of asterisks.
  EXPECT_EQ(fio::fmtI_wide(9999, 3), " 9999");
  EXPECT_EQ(fio::fmtI_wide(12, 3), " 12");
  EXPECT_EQ(fio::fmtL(true, 1), "T");
  EXPECT_EQ(fio::fmtL(false, 3), "  F");
  // Text that is too long keeps its first characters, and text that is too short is set to the
  // right of the field.
  EXPECT_EQ(fio::fmtA("abcdefghijk", 7), "abcdefg");
  EXPECT_EQ(fio::fmtA("abc", 6), "   abc");
  // A fixed-width text is printed with its blank padding, so the bar stands in column 21 even
  // though only four letters were given.
  FText<20> run("run1");
  EXPECT_EQ(fio::format("(A20,'|')", {run})[0], "run1                |");
  // Without a width, A takes the length of the text itself, trailing blanks included.
  EXPECT_EQ(fio::format("(A)", {"as it is  "})[0], "as it is  ");
}

// format returns one string for each output line, so the number of elements is checked along with
// the text.
TEST(Format, Layouts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fio::format("(2X,I2,'  label')", {5}), V{"   5  label"});
  EXPECT_EQ(fio::format("(1X,3(I2,1X),'end')", {1, 2, 3}), V{"  1  2  3 end"});
  EXPECT_EQ(fio::format("(I2,4(1X,F6.3))", {7, 0.5, -0.25, 1.0, 2.0}), V{" 7  0.500 -0.250  1.000  2.000"});
  // The items run out: the output stops before the next data descriptor.
  EXPECT_EQ(fio::format("(I3,' a',I3,' b')", {7}), V{"  7 a"});
  EXPECT_EQ(fio::format("(' only text')", {}), V{" only text"});
  // Items left at the end: the layout starts again (from its last group).
  EXPECT_EQ(fio::format("(' h',2I3)", {1, 2, 3, 4, 5}), (V{" h  1  2", " h  3  4", " h  5"}));
  // Only the group (I2) is repeated, so the x appears once. In the check above there is no inner
  // group, and the heading comes back on each line.
  EXPECT_EQ(fio::format("('x',(I2))", {1, 2, 3}), (V{"x 1", " 2", " 3"}));
  EXPECT_EQ(fio::format("(I2/I2)", {1, 2}), (V{" 1", " 2"}));
  // A slash ends the current line and begins another, so a trailing slash leaves an empty last
  // line, and a slash alone gives two empty lines.
  EXPECT_EQ(fio::format("(A,/)", {"ab"}), (V{"ab", ""}));
  EXPECT_EQ(fio::format("(/)", {}), (V{"", ""}));
  // nX writes blanks only before something that follows it.
  EXPECT_EQ(fio::format("(I2,3X)", {1}), V{" 1"});
  // Inside quotes, a doubled quote stands for one quote character.
  EXPECT_EQ(fio::format("('it''s',\"q\")", {}), V{"it'sq"});
  // The scale factor persists for the rest of the layout, F included.
  EXPECT_EQ(fio::format("(1PE12.5,F8.3)", {1.0, 2.0}), V{" 1.00000E+00  20.000"});
  // The scale factor may stand alone before a comma; it then applies to what follows, repeated
  // descriptors included.
  EXPECT_EQ(fio::format("(1P,E12.4)", {1.0}), V{"  1.0000E+00"});
  EXPECT_EQ(fio::format("(1P,3E12.4)", {1.0, -2.0, 3e-5}), V{"  1.0000E+00 -2.0000E+00  3.0000E-05"});
  // The scale stays in force until it is set again, so 0P is needed to get back to the plain E
  // form.
  EXPECT_EQ(fio::format("(E12.4,1PE12.4,0PE12.4)", {1.0, 1.0, 1.0}), V{"  0.1000E+01  1.0000E+00  0.1000E+01"});
  // ES puts a nonzero digit before the point without any scale factor.
  EXPECT_EQ(fio::format("(ES10.3)", {12.5}), V{" 1.250E+01"});
  EXPECT_EQ(fio::format("(L1,1X,L2)", {true, 0}), V{"T  F"});
  EXPECT_EQ(fio::format("(A7,A4)", {"dumpfileabc", "ab"}), V{"dumpfil  ab"});
  EXPECT_EQ(fio::format("(F8.3)", {2}), V{"   2.000"});  // an integer given to F
  EXPECT_EQ(fio::format("(G8.3,G4.0,G3.0)", {1.4, 12, "x"}), V{"1.40      12  x"});
  // The colon stops the output when no items are left; without it the text after it would still be
  // printed.
  EXPECT_EQ(fio::format("(I3,:,' never')", {1}), V{"  1"});
  EXPECT_EQ(fio::format("(I3,I3)", {std::size_t{5}, static_cast<unsigned char>(7)}), V{"  5  7"});
  EXPECT_EQ(fio::format("(A1,A2)", {'s', 'x'}), V{"s x"});  // a char is a one-letter text
}

// Free output puts a blank before each item, and an empty list still gives that one blank.
TEST(Format, FreeText) {
  EXPECT_EQ(fio::free_text({1, 2.5, true, "abc", false}), " 1 2.5E+00 T abc F");
  EXPECT_EQ(fio::free_text({}), " ");
  // Only as many digits are printed as are needed to get the same number back, with at least one
  // after the point. Unlike 1PE, the E stays in front of a three-digit exponent.
  EXPECT_EQ(fio::free_real(0.1), "1.0E-01");
  EXPECT_EQ(fio::free_real(1e100), "1.0E+100");
  EXPECT_EQ(fio::free_real(-0.0), "-0.0E+00");
  EXPECT_EQ(fio::free_real(1.0), "1.0E+00");
  EXPECT_EQ(fio::free_real(kNaN), "NaN");
  EXPECT_EQ(fio::free_real(-kInf), "-Infinity");
  // A float is shortened at its own precision. If it were widened to double first, digits such as
  // 1.0000000149 would appear here.
  EXPECT_EQ(fio::free_text({0.1f}), " 1.0E-01");
  EXPECT_EQ(fio::free_text({0.1f, 0.1}), " 1.0E-01 1.0E-01");
  EXPECT_EQ(fio::free_real(M_PI), "3.141592653589793E+00");
  EXPECT_EQ(fio::free_text({int64_t{-9000000000}}), " -9000000000");
}

}  // namespace

#include "support/testutil.h"

namespace {

TEST(Format, NestedGroupsAndReversion) {
  using V = std::vector<std::string>;
  // Reversion goes back to the last outer group together with its repeat count.
  EXPECT_EQ(fio::format("(' t',2(I2,2(1X,A1)))", {1, "a", "b", 2, "c", "d", 3, "e"}),
            (V{" t 1 a b 2 c d", " 3 e"}));
  // The last line takes the 6 and stops at the next I2, which has no item, so the closing bar is
  // not printed.
  EXPECT_EQ(fio::format("(I1,2(I2),'|')", {1, 2, 3, 4, 5, 6}), (V{"1 2 3|", " 4 5|", " 6"}));
  // 5H takes the next five characters as they stand, without quotes.
  EXPECT_EQ(fio::format("(5HLabel,I2)", {3}), V{"Label 3"});
  // Blanks outside quotes mean nothing, even between a count and its letter.
  EXPECT_EQ(fio::format("( 2X , I2 , 2 X , 'a' )", {1}), V{"   1  a"});
  // With F the scale factor changes the printed number itself: -1P divides it by ten. With E, as
  // in the next check, the exponent makes up for the shift and the value stays the same.
  EXPECT_EQ(fio::format("(-1PF8.3)", {12.5}), V{"   1.250"});
  EXPECT_EQ(fio::format("(2PE12.4)", {1.5}), V{"  15.000E-01"});
}

// Misuse ends the process, so each faulty call runs in a child process and the test looks at what
// the child left behind.
TEST(Format, MisuseStopsWithAMessage) {
  auto r = testutil::run_child([] { fio::format("(I2", {1}); });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - bad layout (I2: missing ')'"));
  r = testutil::run_child([] { fio::format("(I2)", {1.5}); });
  EXPECT_TRUE(testutil::failed_with(r, "descriptor I given a real"));
  r = testutil::run_child([] { fio::format("(Q2)", {1}); });
  EXPECT_TRUE(testutil::failed_with(r, "unknown descriptor 'Q'"));
}

}  // namespace
