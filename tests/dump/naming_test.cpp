// The numbered series of dump names, the announcement of a new dump file,
// positioning an open dump file by record, and per-process names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumpfixture.h"
#include "support/testutil.h"

using namespace dumptest;

// Checks how dump names are advanced, announced and given a process suffix, and how an open file
// is positioned by record. Expected values sit in tables of cases. Calls that must stop the
// program run in a child process, whose exit status and output are then examined. The positioning
// test shares unit 20 with its two helpers: one leaves it open for reading, the other reads the
// record place() has left next.
TEST(DumpNames, NextNameOfTheSeries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run0041", "run0042"}, {"rund099", "rund100"}, {"abcde09", "abcde10"}, {"run1a01", "run1a02"},
      {"run0009", "run0010"}, {"run0099", "run0100"}, {"run0999", "run1000"}, {"abcd009", "abcd010"},
      {"abcd099", "abcd100"}, {"1234567", "1234568"}, {"abcde", "abcde01"},   {"run0041xyzw", "run0042"},
      {"abcd0 1", "abcd002"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(next_dump_name(FText<11>(in)), out) << in;
}

TEST(DumpNames, NamesThatCannotAdvanceAreRefused) {
  // A number may widen leftwards over zeros but not past seven characters or into letters, so
  // abcd999 fails where abcd099 gives abcd100. Seven letters leave no room for the 01 that abcde
  // receives.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run9999", "outgrows"}, {"abcd999", "outgrows"}, {"abcde99", "outgrows"},
      {"abcdefg", "no number"}, {"ab/de01", "not a plain file name"}, {"", "not a plain file name"}};
  for (const auto& [in, msg] : cases) {
    auto r = testutil::run_child([in = in] { next_dump_name(FText<11>(in)); });
    EXPECT_NE(r.status, 0) << in;
    EXPECT_NE(r.out.find(msg), std::string::npos) << in << ": " << r.out;
  }
}

TEST(DumpNames, FileAdvancesTheNameOpensAndAnnounces) {
  testutil::TempDir dir;
  reset_state();
  files.dumpfile1 = "abc0041xyz";
  recor.nimage = 5;
  auto r = testutil::run_child([] {
    file();
    fio::write_record(logun.iudump1, "x", 1);
    fio::close(logun.iudump1);
    fio::write_line(6, "name=" + files.dumpfile1.full() + "|");
  });
  EXPECT_EQ(r.status, 0);
  const std::string dashes = " " + std::string(48, '-');
  const std::string want = "\n\n" + dashes + "\n ------------ file abc0042 created --------------\n" + dashes +
                           "\n\n\nname=abc0042    |\n";
  EXPECT_EQ(r.out, want);
  // One data byte between two 4-byte length markers makes 9.
  EXPECT_EQ(testutil::read_file("abc0042").size(), 9u);
  // The child changed its own copy of the globals, so file() runs again here to show nimage going
  // from 5 to 0.
  file();
  EXPECT_EQ(recor.nimage, 0);
  fio::close(logun.iudump1);
}

namespace {

// A file of n records of 8 bytes each holding the record number.
void make_records(const std::string& name, int n) {
  fio::OpenSpec w;
  w.status = fio::Status::Replace;
  w.form = fio::Form::Unformatted;
  fio::open_or_die(20, name, w);
  for (int64_t k = 1; k <= n; ++k) fio::write_record(20, &k, 8);
  fio::close(20);
  // Reopening puts the unit before record 1, where place() starts counting.
  fio::OpenSpec r;
  r.status = fio::Status::Old;
  r.form = fio::Form::Unformatted;
  r.action = fio::Action::Read;
  fio::open_or_die(20, name, r);
}

int64_t next_record() {
  int64_t k = -1;
  fio::BinStatus st = fio::read_record_into(20, &k, 8, true);
  return st.ok() ? k : -1;
}

}  // namespace

TEST(DumpNames, PlaceByFilePosition) {
  testutil::TempDir dir;
  struct Case {
    int nrec, ipos, iback;
    int32_t nread;
    int64_t next;  // record read next, -1 for the end of the file
  };
  // A position of 9999 runs to the end of the file, and iback = 1 then steps back so that the last
  // record is read next. With 10003 records the search stops early: the count is 10000 and record
  // 9999 comes next.
  const std::vector<Case> cases = {
      {5, 1, 0, 1, 1},      {5, 0, 0, 1, 1},    {5, 3, 0, 3, 3},     {5, 9999, 1, 5, 5},
      {5, 9999, 0, 5, -1},  {0, 9999, 1, 0, -1}, {10003, 9999, 1, 10000, 9999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nrec) + " " + std::to_string(c.ipos));
    make_records("recs", c.nrec);
    // A value no case expects, so a count left unset shows up.
    int32_t nread = -7;
    place(20, c.ipos, nread, c.iback);
    EXPECT_EQ(nread, c.nread);
    EXPECT_EQ(next_record(), c.next);
    fio::close(20);
  }
  make_records("recs", 2);
  auto r = testutil::run_child([] {
    int32_t nread = 0;
    place(20, 4, nread, 0);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" EOF on disk, check record number !"), std::string::npos) << r.out;
  fio::close(20);
}

TEST(DumpNames, PerProcessNames) {
  struct Case {
    int32_t nchar;
    std::string name;
    int32_t iproc;
    std::string want;
  };
  // The name is fitted to seven characters before the suffix: nine are cut, four are
  // right-justified, and a negative count gives blanks.
  const std::vector<Case> cases = {{7, "dumpABC", 3, "dumpABC.003"},
                                   {7, "dumpABC", 45, "dumpABC.045"},
                                   {9, "dumpABCDE", 120, "dumpABC.120"},
                                   {4, "abcd", 0, "   abcd.000"},
                                   {-2, "abcd", 7, "       .007"}};
  for (const Case& c : cases) {
    FText<25> f(c.name);
    appendiproc(c.nchar, f, c.iproc);
    EXPECT_EQ(f.full(), c.want + std::string(25 - c.want.size(), ' '));
  }
  // The suffix has three digits, so 1000 cannot be written.
  auto r = testutil::run_child([] {
    FText<25> f("abc");
    appendiproc(3, f, 1000);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR: string  1000"), std::string::npos) << r.out;
}
