// Free-format (list-directed) reading and fixed-column reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "io/fio.h"
#include "support/testutil.h"

namespace {

// The targets in braces are filled in place, in order. Commas, blanks and tabs all separate
// values, and a read ends as soon as its last target is filled, which is why labels and further
// numbers behind it do no harm.
TEST(FreeRead, SeparatorsAndLines) {
  int32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(fio::read_free_string("1 2 3", {a, b, c}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(fio::read_free_string("4,5,6", {a, b, c}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{4, 5, 6}));
  // A comma with blanks around it is one separator; tabs are blanks.
  ASSERT_TRUE(fio::read_free_string("  7 ,  8\t,9  ", {a, b, c}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{7, 8, 9}));
  // The rest of the last line (a label) is ignored.
  int32_t n = 0;
  ASSERT_TRUE(fio::read_free_string("  4  label text", {n}).ok());
  EXPECT_EQ(n, 4);
  // A read that needs more values continues on the next line.
  double x = 0, y = 0, z = 0;
  // The first line fills x and y, the second fills z, and the 99 on the third line is not needed.
  ASSERT_TRUE(fio::read_free_string("1.5 2.5\n  3.5  label\n99", {x, y, z}).ok());
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, 2.5);
  EXPECT_EQ(z, 3.5);
  // Blank lines are passed over; a value list may end with a comma before the line end.
  ASSERT_TRUE(fio::read_free_string("1,\n\n  2,\n3", {a, b, c}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
}

// Accepted spellings include D, d and q as exponent letters and a bare signed exponent, so
// 1.00000+100 is 1e100. That last form is what the fixed-width output writes for three-digit
// exponents. A value too small for a double, such as 1e-400, becomes zero without an error.
TEST(FreeRead, Reals) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"1.0D-03", 1.0e-3}, {"1.0d-03", 1.0e-3}, {"1.00000+100", 1e100}, {"1.00000-100", 1e-100},
      {"+5", 5.0},         {"-2.5E2", -250.0},  {".5", 0.5},           {"5.", 5.0},
      {"3", 3.0},          {"1e-400", 0.0},     {"0.1", 0.1},          {"-0.0", -0.0},
      {"1.0E+00", 1.0},    {"2.5q1", 25.0},
  };
  for (const auto& c : cases) {
    // No row expects -7, so a target that was not written shows up as a failure.
    double v = -7;
    ASSERT_TRUE(fio::read_free_string(c.text, {v}).ok()) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
    // -0.0 and 0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(v), std::signbit(c.want)) << c.text;
  }
  double v = 0;
  ASSERT_TRUE(fio::read_free_string("NaN", {v}).ok());
  EXPECT_TRUE(std::isnan(v));
  ASSERT_TRUE(fio::read_free_string("-Infinity", {v}).ok());
  EXPECT_EQ(v, -INFINITY);
  float f = 0;
  ASSERT_TRUE(fio::read_free_string("0.1", {f}).ok());
  // The result must be the float nearest to 0.1, which differs from the double 0.1.
  EXPECT_EQ(f, 0.1f);
  // Beyond the range: a long mantissa overflows even with a negative
  // exponent, and many leading zeros underflow even with a positive one.
  const std::string big = "1" + std::string(400, '0') + "E-1";
  // The value is 10^-401 times 10^10, or 10^-391, far below the smallest double. The one above is
  // 10^400 times 10^-1, or 10^399, above the largest. Looking at the exponent alone would misjudge
  // both.
  const std::string tiny = "0." + std::string(400, '0') + "1E+10";
  v = -7;
  ASSERT_TRUE(fio::read_free_string(tiny, {v}).ok());
  EXPECT_EQ(v, 0.0);
  // Too large is an error, while too small quietly gives zero.
  EXPECT_GT(fio::read_free_string(big, {v}).code, 0);
  // Texts that are not a single valid real number, down to an exponent without digits. One entry,
  // 1,5x, is the exception: the comma ends a good value 1 and the rest is never looked at.
  const char* bad[] = {"abc", "1.5.", "1e", "1.0E+", "--1", "1,5x", "e5", "1e999"};
  for (const char* t : bad) {
    double w = 0;
    fio::ReadStatus st = fio::read_free_string(t, {w});
    if (std::strcmp(t, "1,5x") == 0) {  // the first value is fine, the rest ignored
      EXPECT_TRUE(st.ok());
      continue;
    }
    EXPECT_GT(st.code, 0) << t;
    EXPECT_NE(st.msg.find("expected a real number"), std::string::npos) << st.msg;
  }
}

TEST(FreeRead, IntegersLogicalsTexts) {
  int32_t i = 0;
  ASSERT_TRUE(fio::read_free_string("+5", {i}).ok());
  EXPECT_EQ(i, 5);
  // A real number is refused for an integer target rather than cut to 1, and the message names the
  // line of the text and the word found.
  fio::ReadStatus st = fio::read_free_string("1.5", {i});
  EXPECT_GT(st.code, 0);
  EXPECT_EQ(st.msg, "ERROR - read error in text line 1: expected an integer, found '1.5'");
  // The range is that of the target, so 300 is a valid integer but too large for eight bits.
  int8_t k = 0;
  st = fio::read_free_string("300", {k});
  EXPECT_GT(st.code, 0);
  EXPECT_NE(st.msg.find("out of range"), std::string::npos);
  int64_t big = 0;
  ASSERT_TRUE(fio::read_free_string("-9000000000", {big}).ok());
  EXPECT_EQ(big, -9000000000LL);

  // Only the first letter counts, in either case and after an optional point, so Fxyz reads as
  // false.
  struct L {
    const char* text;
    bool want;
  } logs[] = {{"T", true}, {"F", false}, {".TRUE.", true}, {".FALSE.", false}, {"t", true},
              {"f", false}, {".t", true}, {"true", true}, {"Fxyz", false}};
  for (const auto& c : logs) {
    // Both targets start with the opposite of the wanted value, so a read that leaves them alone
    // cannot pass.
    bool b = !c.want;
    int32_t b4 = c.want ? 0 : 1;
    // Ref::logical marks a 32-bit integer as a logical target, which receives 1 or 0; the same
    // text is given twice to fill both kinds.
    ASSERT_TRUE(fio::read_free_string(std::string(c.text) + " " + c.text, {b, fio::Ref::logical(b4)}).ok());
    EXPECT_EQ(b, c.want) << c.text;
    EXPECT_EQ(b4, c.want ? 1 : 0) << c.text;
  }
  bool b = false;
  EXPECT_GT(fio::read_free_string("X", {b}).code, 0);
  // In quotes the letter is a text and no longer a logical value.
  EXPECT_GT(fio::read_free_string("'T'", {b}).code, 0);

  // Quotes of either kind protect blanks and commas, and a doubled quote inside gives one. Results
  // are padded with blanks to the six characters of the target, which full() shows.
  FText<6> t1, t2, t3;
  ASSERT_TRUE(fio::read_free_string("s 'a b,c' \"it\"\"s\"", {t1, t2, t3}).ok());
  EXPECT_EQ(t1.full(), "s     ");
  EXPECT_EQ(t2.full(), "a b,c ");
  EXPECT_EQ(t3.full(), "it\"s  ");
  ASSERT_TRUE(fio::read_free_string("abcdefghij,'x''y'", {t1, t2}).ok());
  EXPECT_EQ(t1.full(), "abcdef");  // cut to the target's width
  EXPECT_EQ(t2.full(), "x'y   ");
}

// A null value, meaning nothing between two commas, uses up a target but leaves it as it was. All
// targets therefore start at -1, and a -1 afterwards marks a null or a target that was not
// reached.
TEST(FreeRead, RepeatsNullsSlash) {
  int32_t a = -1, b = -1, c = -1, d = -1;
  ASSERT_TRUE(fio::read_free_string("3*0 4", {a, b, c, d}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 0, 0, 4}));
  a = b = c = d = -1;
  // The last comma only closes the 3 and does not make a fourth null, so the read looks for more
  // input and finds the end. The three values before that are stored all the same.
  EXPECT_TRUE(fio::read_free_string("1,,3,", {a, b, c, d}).eof());  // a fourth value is missing
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, -1, 3}));
  a = b = c = d = -1;
  // Here a second comma follows the one that closes the 3, and it supplies the null for d.
  ASSERT_TRUE(fio::read_free_string("1, ,3 ,,", {a, b, c, d}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{1, -1, 3, -1}));
  a = b = c = d = -1;
  // The leading comma is a null for a, and 2* without a value stands for two nulls, for c and d.
  ASSERT_TRUE(fio::read_free_string(",2 2*", {a, b, c, d}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{-1, 2, -1, -1}));
  a = b = c = d = -1;
  // A slash ends the whole read successfully: c and d keep their values and the 7 8 behind it is
  // ignored.
  ASSERT_TRUE(fio::read_free_string("5 6 / 7 8", {a, b, c, d}).ok());
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{5, 6, -1, -1}));
  a = b = c = d = -1;
  ASSERT_TRUE(fio::read_free_string("5/", {a, b}).ok());
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, -1);
  FText<4> t1, t2;
  ASSERT_TRUE(fio::read_free_string("2*'ab'", {t1, t2}).ok());
  EXPECT_EQ(t2.full(), "ab  ");
  // A repeat count must be at least one.
  EXPECT_GT(fio::read_free_string("0*5", {a}).code, 0);
}

// Each read on a unit starts at a fresh line, whatever was left over on the line before, but may
// run on over as many lines as its targets need.
TEST(FreeRead, UnitReadsStartOnNewLines) {
  testutil::TempDir dir;
  testutil::write_file("inspho", "1 2 3 label one\n 4.5, T  label two\n'run' 7\n8\n");
  ASSERT_EQ(fio::open(11, "inspho", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read}), 0);
  int32_t a, b;
  double x;
  bool l;
  FText<8> name;
  fio::read_free_or_die(11, {a, b});  // the 3 and the label are ignored
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  fio::read_free_or_die(11, {x, l});
  EXPECT_EQ(x, 4.5);
  EXPECT_TRUE(l);
  int32_t n1, n2;
  // The third line gives the name and the 7, and n2 takes the 8 from the line after it.
  fio::read_free_or_die(11, {name, n1, n2});  // continues on the fourth line
  EXPECT_EQ(name.str(), "run");
  EXPECT_EQ(n1, 7);
  EXPECT_EQ(n2, 8);
  fio::ReadStatus st = fio::read_free(11, {a});
  EXPECT_TRUE(st.eof());
  // The message counts the lines already read and says what kind of value was wanted, so a short
  // input file can be put right from it.
  EXPECT_EQ(st.msg, "ERROR - end of file in file inspho after line 4: expected an integer");
  fio::close(11);
}

// read_free reports a failure in its status, while read_free_or_die ends the process with the same
// message. The first half uses the former, the child processes below the latter.
TEST(FreeRead, ErrorNamesFileAndLine) {
  testutil::TempDir dir;
  testutil::write_file("inspho", "1.0\n2.0\n abc  label\n");
  fio::open_or_die(12, "inspho", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  double v;
  EXPECT_TRUE(fio::read_free(12, {v}).ok());
  EXPECT_TRUE(fio::read_free(12, {v}).ok());
  fio::ReadStatus st = fio::read_free(12, {v});
  EXPECT_EQ(st.code, 1);
  EXPECT_EQ(st.msg, "ERROR - read error in file inspho line 3: expected a real number, found 'abc'");
  // A failed read does not block the unit: after a rewind it starts again at the first line.
  fio::rewind(12);
  EXPECT_TRUE(fio::read_free(12, {v}).ok());
  EXPECT_EQ(v, 1.0);
  fio::close(12);

  // The stopping variant ends the process with a non-zero status and the message.
  auto r = testutil::run_child([] {
    fio::open_or_die(12, "inspho", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
    double a, b, c;
    fio::read_free_or_die(12, {a, b});
    fio::read_free_or_die(12, {c});
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - read error in file inspho line 3: expected a real number, found 'abc'"), std::string::npos)
      << r.out;
  // End of file in a stopping read is such an error too.
  r = testutil::run_child([] {
    fio::open_or_die(12, "inspho", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
    double a[4];
    fio::read_free_or_die(12, {a[0], a[1]});
    // read_line takes the third line as plain text, whatever it holds, so the following read finds
    // the end of the file and not the bad word.
    std::string l = fio::read_line(12);
    fio::read_free_or_die(12, {a[3]});
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - end of file in file inspho after line 3: expected a real number"), std::string::npos)
      << r.out;
  // A missing input file is a clear error naming it, and is not created.
  r = testutil::run_child([] {
    fio::open_or_die(13, "nofile", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - cannot open nofile: No such file or directory"));
  EXPECT_FALSE(testutil::read_file("nofile").size());
  // Status Unknown does not help when the unit is for reading only: the missing file is still an
  // error.
  EXPECT_NE(fio::open(13, "nofile", {fio::Status::Unknown, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read}), 0);
}

// Free output must give back each value bit for bit. The seed is fixed, so a failing line comes up
// again on the next run.
TEST(FreeRead, WrittenValuesReadBackExactly) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<uint64_t> bits;
  for (int k = 0; k < 2000; ++k) {
    uint64_t u = bits(rng);
    double v;
    // Random bits read as a double cover the whole range of exponents, very small numbers
    // included, which evenly spread values would hardly reach. Infinities and NaNs are passed over
    // below.
    std::memcpy(&v, &u, 8);
    if (!std::isfinite(v)) continue;
    float f = static_cast<float>(k * 0.37f - 11.1f);
    std::string line = fio::free_text({v, f, k, k % 2 == 0});
    ASSERT_EQ(line[0], ' ');
    double rv = 0;
    float rf = 0;
    int32_t rk = -1;
    // The start value is the opposite of what was written, so the logical must really be read.
    bool rb = k % 2 != 0;
    ASSERT_TRUE(fio::read_free_string(line, {rv, rf, rk, rb}).ok()) << line;
    // Comparing bytes also tells -0.0 from 0.0.
    EXPECT_EQ(std::memcmp(&rv, &v, 8), 0) << line;
    EXPECT_EQ(rf, f) << line;
    EXPECT_EQ(rk, k);
    EXPECT_EQ(rb, k % 2 == 0);
  }
  // Our own 1PE12.5 output with three-digit exponents reads back.
  double v = 0;
  // The text here is -1.25000-150, without an E, so the reader has to see the second sign as the
  // start of the exponent.
  ASSERT_TRUE(fio::read_free_string(fio::fmtPE(-1.25e-150, 12, 5), {v}).ok());
  EXPECT_EQ(v, -1.25e-150);
  ASSERT_TRUE(fio::read_free_string(fio::fmtE(6.5e200, 12, 4), {v}).ok());
  EXPECT_EQ(v, 6.5e200);
}

// read_I and read_A take a starting column counted from 1 and a width. In the first line, columns
// 7 and 8 hold 10, and the last 0 lies outside the field.
TEST(FixedRead, Columns) {
  int64_t v = -5;
  ASSERT_TRUE(fio::read_I("nstep 100", 7, 2, v).ok());
  EXPECT_EQ(v, 10);
  // A field beyond the end of the line counts as blank, and a blank integer field reads as zero,
  // not as an error; v is overwritten.
  ASSERT_TRUE(fio::read_I("nstep", 7, 2, v).ok());
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(fio::read_I("synct -1", 7, 3, v).ok());
  EXPECT_EQ(v, -1);
  ASSERT_TRUE(fio::read_I("  1 2", 1, 5, v).ok());  // blanks inside the field are ignored
  EXPECT_EQ(v, 12);
  fio::ReadStatus st = fio::read_I("at x", 4, 1, v);
  EXPECT_GT(st.code, 0);
  EXPECT_EQ(st.msg, "ERROR - read error in column 4: expected an integer, found 'x'");
  // Text is padded with blanks to the width asked for when the line is too short.
  EXPECT_EQ(fio::read_A("auto", 1, 6), "auto  ");
  EXPECT_EQ(fio::read_A("message text", 3, 4), "ssag");

  int32_t n = -1;
  ASSERT_TRUE(fio::read_fixed("nstep 100", "(6X,I2)", {n}).ok());
  EXPECT_EQ(n, 10);
  ASSERT_TRUE(fio::read_fixed("nstep", "(6X,I2)", {n}).ok());
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(fio::read_fixed("synct -1", "(6X,I3)", {n}).ok());
  EXPECT_EQ(n, -1);
  FText<4> word;
  FText<2> two;
  double x = 0, y = 0, z = 0;
  // The F6.0 field is columns 6 to 11, the F8.3 field columns 12 to 19 and the F4.1 field starts
  // at column 20, where the line has only three characters left. A point in the field overrides
  // the d of the descriptor, as 1.5e3 and 2.5 show.
  ASSERT_TRUE(fio::read_fixed("dens 1.5e3   12345 2.5", "(A4,1X,F6.0,F8.3,F4.1)", {word, x, y, z}).ok());
  EXPECT_EQ(word.str(), "dens");
  EXPECT_EQ(x, 1500.0);
  EXPECT_EQ(y, 12.345);  // no point in the field: the last 3 digits are decimals
  EXPECT_EQ(z, 2.5);
  ASSERT_TRUE(fio::read_fixed("abcdef", "(A4)", {two}).ok());
  EXPECT_EQ(two.full(), "cd");  // a field wider than the target gives its rightmost characters
  ASSERT_TRUE(fio::read_fixed("ab", "(A)", {word}).ok());
  EXPECT_EQ(word.full(), "ab  ");
  // The same variable is given three times, so the last field, 3, is what remains.
  ASSERT_TRUE(fio::read_fixed(" 1 2 3", "(3I2)", {n, n, n}).ok());
  EXPECT_EQ(n, 3);
  EXPECT_GT(fio::read_fixed("x", "(F4.1)", {x}).code, 0);
  // Unlike output, a read does not start the layout again for the targets that are left.
  EXPECT_GT(fio::read_fixed("1", "(I2,I2)", {n, n, n}).code, 0);  // layout ends with targets left
}

}  // namespace

namespace {

TEST(FreeRead, StandardInputIsUnitFive) {
  testutil::TempDir dir;
  testutil::write_file("answers", "3 0.25\nyes\n");
  auto r = testutil::run_child([] {
    // The child takes its standard input from the file. Exit status 9 sets a failed setup apart
    // from the status 2 expected below.
    if (!std::freopen("answers", "r", stdin)) std::_Exit(9);
    int32_t n = 0;
    double x = 0;
    fio::read_free_or_die(5, {n, x});
    std::string l = fio::read_line(5);
    fio::write_free(6, {n, x, l});
    // Both lines are used up by now, so this read stops the process.
    fio::read_free_or_die(5, {n});  // end of input stops the process
  });
  EXPECT_EQ(r.status, 2);
  // The output line comes before the error, so what was written to unit 6 earlier is not lost when
  // the process stops.
  EXPECT_EQ(r.out, " 3 2.5E-01 yes\nERROR - end of file in standard input after line 2: expected an integer\n");
}

}  // namespace
