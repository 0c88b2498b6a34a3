// Units mapped to files, formatted output to units, binary records and the
// refusal of damaged record files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "io/fio.h"
#include "support/testutil.h"

namespace {

using fio::Action;
using fio::BinCode;
using fio::Form;
using fio::OpenMode;
using fio::Position;
using fio::Status;

// Starts an empty binary file that can also be read, so a test can write, rewind and check on the
// same unit.
const OpenMode kBinNew{Status::Replace, Form::Unformatted, Position::Rewind, Action::ReadWrite};
// The file must exist and cannot be changed through the unit.
const OpenMode kBinOld{Status::Old, Form::Unformatted, Position::Rewind, Action::Read};
// Starts behind the last record, so earlier records stay in place.
const OpenMode kBinAppend{Status::Unknown, Form::Unformatted, Position::Append, Action::ReadWrite};

// Builds a record file by hand: each record as (leading marker, data, trailing marker).
std::string rec(int32_t head, const std::string& data, int32_t tail) {
  // The marker is copied as four raw bytes in the machine's own byte order. The length is given
  // explicitly because the bytes of a small number include zeros, which would end an ordinary C
  // string.
  std::string s(reinterpret_cast<const char*>(&head), 4);
  s += data;
  s.append(reinterpret_cast<const char*>(&tail), 4);
  return s;
}
// A well-formed record has its data length in both markers, so a record of n bytes takes n + 8 in
// the file.
std::string rec(const std::string& data) {
  int32_t n = static_cast<int32_t>(data.size());
  return rec(n, data, n);
}
// Gives the marker that a machine of the other byte order would have written: 24 becomes
// 402653184.
int32_t swapped(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }

TEST(Units, OpenStatusesAndDefaultNames) {
  testutil::TempDir dir;
  std::string msg;
  // Status Old never creates a file. The reason is returned in msg, without the ERROR prefix that
  // the stopping calls put before it, and the unit stays closed.
  EXPECT_NE(fio::open(20, "missing", {Status::Old}, &msg), 0);
  EXPECT_EQ(msg, "cannot open missing: No such file or directory");
  EXPECT_FALSE(fio::is_open(20));
  ASSERT_EQ(fio::open(20, "a.txt", {Status::New}), 0);
  fio::write_line(20, "first");
  fio::close(20);
  // New fails if the file is there and leaves its contents alone, which the next check confirms.
  EXPECT_NE(fio::open(20, "a.txt", {Status::New}, &msg), 0);  // exists already
  EXPECT_EQ(testutil::read_file("a.txt"), "first\n");
  ASSERT_EQ(fio::open(20, "a.txt", {Status::Unknown, Form::Formatted, Position::Append}), 0);
  EXPECT_EQ(fio::file_name(20), "a.txt");
  fio::write_line(20, "second");
  fio::close(20);
  EXPECT_EQ(testutil::read_file("a.txt"), "first\nsecond\n");
  // Unknown at the start: the first write makes the file end after it.
  ASSERT_EQ(fio::open(20, "a.txt", {Status::Unknown}), 0);
  fio::write_line(20, "new");
  fio::close(20);
  EXPECT_EQ(testutil::read_file("a.txt"), "new\n");
  // Replace empties the file on opening, even if nothing is written afterwards.
  ASSERT_EQ(fio::open(20, "a.txt", {Status::Replace}), 0);
  fio::close(20);
  EXPECT_EQ(testutil::read_file("a.txt"), "");
  // Reading only: writing is refused, the file is never created.
  ASSERT_EQ(fio::open(20, "a.txt", {Status::Old, Form::Formatted, Position::Rewind, Action::Read}), 0);
  // A refused write ends the process, so it is tried in a child, which inherits the open unit.
  auto r = testutil::run_child([] { fio::write_line(20, "x"); });
  EXPECT_TRUE(testutil::failed_with(r, "is open for reading only"));
  fio::close(20);
  // A unit never opened by name goes to fort.<unit>.
  EXPECT_EQ(fio::default_name(41), "fort.41");
  fio::write(41, "(' rank ',I2)", {1});
  // The file is read while the unit is still open, so the line must be flushed out first.
  fio::flush(41);
  EXPECT_EQ(testutil::read_file("fort.41"), " rank  1\n");
  EXPECT_EQ(fio::file_name(41), "fort.41");
  fio::close(41);
  // Scratch files vanish on close; close_delete removes the file.
  ASSERT_EQ(fio::open(21, "", {Status::Scratch}), 0);
  fio::write_line(21, "tmp");
  // A scratch file can be read back through its unit, but it has no name to open it by again.
  fio::rewind(21);
  EXPECT_EQ(fio::read_line(21), "tmp");
  fio::close(21);
  ASSERT_EQ(fio::open(21, "gone", {Status::Replace}), 0);
  fio::close_delete(21);
  EXPECT_NE(fio::open(21, "gone", {Status::Old}), 0);
  // Closing a unit that is not open does nothing.
  fio::close(22);
  // Reading a unit that was never opened and has no fort file is an error, and creates nothing.
  std::string line;
  // This form of read_line returns a status, so the failure can be examined without a child
  // process.
  fio::ReadStatus st = fio::read_line(23, line);
  EXPECT_GT(st.code, 0);
  EXPECT_EQ(st.msg, "ERROR - unit 23 is not open (no file fort.23)");
}

// A held unit collects lines without touching any file. keep_held then names the file and turns
// the unit into an ordinary one; closing without it throws the lines away.
TEST(Units, HeldLinesGoToTheirFileOnlyWhenKept) {
  testutil::TempDir dir;
  testutil::write_file("print", "an earlier run\n");
  // Held and closed: no file is made and none is changed.
  fio::open_held(21);
  fio::write_line(21, "lost");
  // Flushing a held unit writes nothing to disk, as there is no file yet and file_name is empty.
  fio::flush(21);
  EXPECT_EQ(fio::file_name(21), "");
  fio::close(21);
  EXPECT_EQ(testutil::read_file("print"), "an earlier run\n");
  // Held, then kept: the file starts anew with the held lines and goes on.
  fio::open_held(21);
  fio::write_line(21, "first");
  fio::write(21, "(' n = ',I3)", {42});
  // Until keep_held is called, the earlier contents of print are intact, although two lines are
  // waiting.
  EXPECT_EQ(testutil::read_file("print"), "an earlier run\n");
  fio::keep_held(21, "print");
  EXPECT_EQ(fio::file_name(21), "print");
  fio::write_line(21, "after");
  fio::keep_held(21, "other");  // no longer held: nothing happens
  fio::close(21);
  EXPECT_EQ(testutil::read_file("print"), "first\n n =  42\nafter\n");
  EXPECT_FALSE(std::filesystem::exists("other"));
}

// One write can produce several lines, because the slash in its layout ends the first. Free output
// adds its leading blank, which is why the third line read back starts with one.
TEST(Units, FormattedWriteAndRead) {
  testutil::TempDir dir;
  ASSERT_EQ(fio::open(9, "run1", {Status::Replace}), 0);
  fio::write(9, "(2X,I2,'  label',/,1PE12.5)", {5, 1.0});
  fio::write_free(9, {"ERROR - numproc.GT.nummaxproc", 129});
  fio::write_line(9, "");
  fio::rewind(9);
  EXPECT_EQ(fio::read_line(9), "   5  label");
  EXPECT_EQ(fio::read_line(9), " 1.00000E+00");
  EXPECT_EQ(fio::read_line(9), " ERROR - numproc.GT.nummaxproc 129");
  // An empty line is read as an empty text and is distinct from the end of the file, which only
  // the next read reports.
  EXPECT_EQ(fio::read_line(9), "");
  std::string l;
  EXPECT_TRUE(fio::read_line(9, l).eof());
  fio::close(9);
}

// Units work in sequence: a write makes the written line the last one. After line1 is read,
// writing new2 removes both line2 and line3, not just the line it replaces.
TEST(Units, ReadThenWriteEndsTheFileThere) {
  testutil::TempDir dir;
  testutil::write_file("ctl", "line1\nline2\nline3\n");
  ASSERT_EQ(fio::open(25, "ctl", {Status::Old}), 0);
  EXPECT_EQ(fio::read_line(25), "line1");
  fio::write_line(25, "new2");
  fio::rewind(25);
  EXPECT_EQ(fio::read_line(25), "line1");
  EXPECT_EQ(fio::read_line(25), "new2");
  std::string l;
  EXPECT_TRUE(fio::read_line(25, l).eof());
  fio::close(25);
  EXPECT_EQ(testutil::read_file("ctl"), "line1\nnew2\n");
}

// Unit 6 is standard output and 5 standard input, and both count as open from the start.
// Everything that ends the process runs in a child, whose exit status and output are compared
// afterwards.
TEST(Units, StandardOutputAndFatal) {
  auto r = testutil::run_child([] {
    fio::write(6, "(' nstep ',I4)", {12});
    fio::write_free(6, {1, "two"});
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " nstep   12\n 1 two\n");
  EXPECT_TRUE(fio::is_open(6));
  EXPECT_TRUE(fio::is_open(5));
  // fatal prints its line after what was written before, flushes the
  // units, then calls the handler; the default exits with status 2.
  testutil::TempDir dir;
  // Unit 30 is not closed before the failure, yet its line must be in the file afterwards.
  r = testutil::run_child([] {
    fio::open_or_die(30, "print", {Status::Replace});
    fio::write_line(30, "kept");
    fio::write_line(6, "before");
    fio::fatal("ERROR - something");
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "before\nERROR - something\n");
  EXPECT_EQ(testutil::read_file("print"), "kept\n");
  r = testutil::run_child([] {
    // fatal prints the message itself before it calls the handler, so the text appears twice in
    // the expected output.
    fio::set_fatal_handler([](const std::string& m) {
      fio::write_line(6, "handler saw: " + m);
      // _Exit does not write out buffers, so the handler must flush its own line before leaving.
      fio::flush(6);
      std::_Exit(7);
    });
    fio::fatal("ERROR - x");
  });
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "ERROR - x\nhandler saw: ERROR - x\n");
  // From a worker thread.
  r = testutil::run_child([] {
    // The failure must end the whole process with status 2, not just the thread it happened in.
    std::thread t([] { fio::fatal("ERROR - from worker"); });
    t.join();
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ERROR - from worker\n");
  // A thread waiting for standard input does not hold up the failure report.
  r = testutil::run_child([] {
    int fds[2];
    // The write end of the pipe stays open and nobody writes to it, so a read of standard input
    // waits instead of meeting the end of the file.
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) std::_Exit(9);
    std::thread reader([] { std::string l = fio::read_line(5); });
    // Gives the reader time to be inside its read before the failure is raised. If reporting the
    // failure needed something the reader holds while it waits, the child would hang.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fio::write_line(6, "pending");
    std::thread t([] { fio::fatal("ERROR - while reading"); });
    t.join();
    // The reader never gets a line, so this join would wait forever; the child ends only because
    // fatal stops the process first.
    reader.join();
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "pending\nERROR - while reading\n");
}

// On Linux, /dev/full accepts an open but fails every write with the error for a full disk, which
// stands in for a lost output file.
TEST(Units, LostOutputIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Small records stay in the buffer: the failure shows when the unit closes.
  auto r = testutil::run_child([] {
    // Status Old opens the device as it is and does not try to create or replace it.
    fio::open_or_die(32, "/dev/full", {Status::Old});
    fio::write_line(32, "lost");
    fio::close(32);
    // This line must not appear in the output: it shows that the failing close stopped the
    // process.
    fio::write_line(6, "not reached");
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - write error on unit 32 (file /dev/full): No space left on device"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  r = testutil::run_child([] {
    fio::open_or_die(32, "/dev/full", {Status::Old, Form::Unformatted});
    // 4194304 bytes are well under the record limit but enough for the error to show in
    // write_record itself, without waiting for the close. The message therefore names the record
    // and its byte position, not just the unit.
    std::vector<char> big(4 << 20);
    fio::write_record(32, big.data(), big.size());
    fio::write_line(6, "not reached");
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR - file /dev/full record 1 (byte 0): write failed: No space left on device"),
            std::string::npos)
      << r.out;
}

// The form chosen at opening holds for the unit: a record write to a formatted unit and a line
// write to an unformatted one both stop the process, and the message names unit and file.
TEST(Units, FormattedOrUnformatted) {
  testutil::TempDir dir;
  auto r = testutil::run_child([] {
    fio::open_or_die(33, "txt", {Status::Replace});
    int32_t v = 1;
    fio::write_record(33, &v, 4);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - unit 33 (file txt) is formatted"));
  r = testutil::run_child([] {
    fio::open_or_die(33, "bin", {Status::Replace, Form::Unformatted});
    fio::write_line(33, "text");
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - unit 33 (file bin) is unformatted"));
  // A unit never opened takes the form of its first transfer.
  int32_t v = 42;
  // The first transfer is a record, so unit 34 becomes unformatted and uses its default file name.
  // Four data bytes and two markers of four make 12.
  fio::write_record(34, &v, 4);
  fio::close(34);
  EXPECT_EQ(testutil::read_file("fort.34").size(), 12u);
}

// Four threads each do 2000 writes of two lines, which gives the 16000 lines checked below. Each
// line starts with the number of its thread, so a mixture would be seen.
TEST(Units, ThreadsDoNotInterleaveRecords) {
  testutil::TempDir dir;
  ASSERT_EQ(fio::open(31, "many", {Status::Replace}), 0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      // t is captured by value, since the loop variable of the outer loop changes while the
      // threads run.
      for (int i = 0; i < 2000; ++i) fio::write(31, "(I1,50('x'),/,I1,50('y'))", {t, t});
    });
  // All writers must be done before the unit is closed and the file is counted.
  for (auto& t : ts) t.join();
  fio::close(31);
  auto lines = testutil::read_lines("many");
  ASSERT_EQ(lines.size(), 16000u);
  // Steps by two because the lines come in pairs: the x line and then the y line of the same
  // thread.
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    ASSERT_EQ(lines[i].size(), 51u);
    EXPECT_EQ(lines[i].substr(1), std::string(50, 'x'));
    EXPECT_EQ(lines[i + 1], lines[i].substr(0, 1) + std::string(50, 'y'));  // the two records of one write stay together
  }
}

// Writes four records in different ways, as a built-up buffer, a block, nothing and a list of
// pieces, then reads them back in the same order by the matching calls.
TEST(Records, RoundTripOfEveryType) {
  testutil::TempDir dir;
  ASSERT_EQ(fio::open(15, "dump001", kBinNew), 0);
  int8_t i1[3] = {-1, 2, 127};
  int16_t i2[2] = {-300, 32000};
  int32_t i4 = -123456789;
  int64_t i8 = 9000000000123LL;
  float r4[2] = {1.5f, -0.1f};
  double r8[3] = {3.141592653589793, -1e-300, 0.0};
  fio::RecordOut ro;
  // The items are packed without gaps: 3 + 4 + 4 + 8 + 8 + 24 + 16 = 67 bytes, with the tag padded
  // by blanks to 16. The reader must take them in this order and with these types, as the record
  // does not describe its contents.
  ro.put_array(i1, 3).put_array(i2, 2).put(i4).put(i8).put_array(r4, 2).put_array(r8, 3).text("tag", 16);
  fio::write_record(15, ro);
  fio::write_record(15, r8, sizeof r8);
  fio::write_record(15, nullptr, 0);  // a zero-length record is valid
  // The pieces are joined into one record of 4 + 16 + 4 = 24 bytes, with one pair of markers
  // around the whole.
  fio::write_record(15, {{&i4, 4}, {r8, 16}, {"abcd", 4}});
  // The number is that of the next record, so it is 5 after four writes.
  EXPECT_EQ(fio::record_number(15), 5);
  fio::close(15);
  // The data comes to 67 + 24 + 0 + 24 bytes, and each of the four records, the empty one too,
  // adds 8 bytes of markers.
  EXPECT_EQ(testutil::read_file("dump001").size(), (3 + 4 + 4 + 8 + 8 + 24 + 16) + 24 + 0 + 24 + 4 * 8u);

  ASSERT_EQ(fio::open(15, "dump001", kBinOld), 0);
  int64_t n = 0;
  // Peeking gives the length without moving on, so the read below still gets this record.
  ASSERT_TRUE(fio::peek_record(15, n).ok());
  EXPECT_EQ(n, 67);
  std::vector<char> buf;
  ASSERT_TRUE(fio::read_record(15, buf).ok());
  fio::RecordIn ri(buf);
  int8_t j1[3];
  int16_t j2[2];
  int32_t j4;
  int64_t j8;
  float s4[2];
  double s8[3];
  std::string tag;
  // The && runs these calls from left to right and stops at the first failure, which keeps them in
  // the order of the data.
  ASSERT_TRUE(ri.get_array(j1, 3) && ri.get_array(j2, 2) && ri.get(j4) && ri.get(j8) && ri.get_array(s4, 2) &&
              ri.get_array(s8, 3) && ri.text(tag, 16));
  EXPECT_EQ(ri.left(), 0u);
  // A get that finds too few bytes returns false and leaves its target alone; the comparison of j4
  // below relies on that.
  EXPECT_FALSE(ri.get(j4));  // past the end
  EXPECT_EQ(std::memcmp(i1, j1, 3), 0);
  EXPECT_EQ(std::memcmp(i2, j2, 4), 0);
  EXPECT_EQ(j4, i4);
  EXPECT_EQ(j8, i8);
  EXPECT_EQ(std::memcmp(r4, s4, 8), 0);
  EXPECT_EQ(std::memcmp(r8, s8, 24), 0);
  EXPECT_EQ(tag, "tag             ");
  double t8[3];
  // The last argument asks for the exact length: a record longer or shorter than the buffer would
  // be refused.
  ASSERT_TRUE(fio::read_record_into(15, t8, sizeof t8, true).ok());
  EXPECT_EQ(std::memcmp(r8, t8, 24), 0);
  int64_t got = -1;
  // got starts at -1, so the zero shows that the length was really reported for the empty record.
  ASSERT_TRUE(fio::read_record_into(15, nullptr, 0, true, &got).ok());
  EXPECT_EQ(got, 0);
  int32_t k4;
  double k8[2];
  char k1[4];
  // Spreads one record over several variables, the counterpart of writing from pieces. The sizes
  // add up to the full 24 bytes, as the exact length requires.
  ASSERT_TRUE(fio::read_record_pieces(15, {{&k4, 4}, {k8, 16}, {k1, 4}}, true).ok());
  EXPECT_EQ(k4, i4);
  EXPECT_EQ(k8[0], r8[0]);
  EXPECT_EQ(std::string(k1, 4), "abcd");
  fio::BinStatus st = fio::read_record(15, buf);
  EXPECT_EQ(st.code, BinCode::Eof);
  EXPECT_NE(st.msg.find("file dump001 record 5"), std::string::npos) << st.msg;
  fio::close(15);
}

// Follows the position through a file of four records with 40, 80, 120 and 160 data bytes. With
// markers they take 48, 88, 128 and 168, and the byte positions expected below are sums of these.
TEST(Records, PartialReadsSkipBackspaceAppend) {
  testutil::TempDir dir;
  ASSERT_EQ(fio::open(16, "seq", kBinNew), 0);
  for (int32_t r = 1; r <= 4; ++r) {
    std::vector<int32_t> v(static_cast<std::size_t>(r) * 10);
    // Record r holds r*1000 and the numbers after it, so one value tells both the record and the
    // place within it: 2001 is the second item of record 2.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = r * 1000 + static_cast<int32_t>(i);
    fio::write_record(16, v.data(), v.size() * 4);
  }
  fio::close(16);
  ASSERT_EQ(fio::open(16, "seq", kBinOld), 0);
  // A read with fewer items takes the first ones and passes over the rest.
  int32_t first[3];
  int64_t len = 0;
  ASSERT_TRUE(fio::read_record_into(16, first, sizeof first, false, &len).ok());
  // The length reported is that of the whole record, not the 12 bytes copied.
  EXPECT_EQ(len, 40);
  EXPECT_EQ(first[2], 1002);
  // Exact length refused: the position stays so the record can still be read.
  int32_t wrong[5];
  fio::BinStatus st = fio::read_record_into(16, wrong, sizeof wrong, true);
  EXPECT_EQ(st.code, BinCode::WrongLength);
  EXPECT_EQ(st.msg, "ERROR - file seq record 2 (byte 48): record has 80 bytes, expected 20");
  int32_t more[30];
  // Even without the exact length, a record must hold at least what is asked for: 120 bytes are
  // wanted and record 2 has 80.
  st = fio::read_record_into(16, more, sizeof more, false);
  EXPECT_EQ(st.code, BinCode::WrongLength);
  EXPECT_NE(st.msg.find("expected at least 120"), std::string::npos);
  // Both refusals left the position at record 2, so it can still be read here.
  ASSERT_TRUE(fio::read_record_pieces(16, {{first, 4}, {first + 1, 4}}, false).ok());
  EXPECT_EQ(first[1], 2001);
  ASSERT_TRUE(fio::skip_record(16).ok());
  EXPECT_EQ(fio::record_number(16), 4);
  // Back over record 3 and read it again.
  ASSERT_TRUE(fio::backspace(16).ok());
  EXPECT_EQ(fio::record_number(16), 3);
  ASSERT_TRUE(fio::read_record_into(16, first, 12, false).ok());
  EXPECT_EQ(first[0], 3000);
  int64_t here = fio::tell(16);
  // The position after three records, 264, which is kept for the seek below.
  EXPECT_EQ(here, 48 + 88 + 128);
  ASSERT_TRUE(fio::backspace(16).ok());
  ASSERT_TRUE(fio::backspace(16).ok());
  ASSERT_TRUE(fio::backspace(16).ok());
  EXPECT_EQ(fio::tell(16), 0);
  // There is nothing to step back over at the start of the file, which is reported as an end of
  // file.
  EXPECT_EQ(fio::backspace(16).code, BinCode::Eof);
  // The record number is passed along with the byte position, so that later counts and messages
  // name the right record.
  fio::seek(16, here, 4);
  ASSERT_TRUE(fio::read_record_into(16, first, 4, false).ok());
  EXPECT_EQ(first[0], 4000);
  EXPECT_EQ(fio::file_size(16), 48 + 88 + 128 + 168);
  fio::close(16);
  // Append after close and reopen.
  ASSERT_EQ(fio::open(16, "seq", kBinAppend), 0);
  EXPECT_EQ(fio::record_number(16), 5);  // the records before the end are counted
  int32_t extra = 5000;
  fio::write_record(16, &extra, 4);
  fio::close(16);
  ASSERT_EQ(fio::open(16, "seq", kBinOld), 0);
  // The new record must come fifth, after the four old ones.
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(fio::skip_record(16).ok());
  int32_t back = 0;
  ASSERT_TRUE(fio::read_record_into(16, &back, 4, true).ok());
  EXPECT_EQ(back, 5000);
  fio::close(16);
  // Writing after stepping back replaces the records from there on.
  ASSERT_EQ(fio::open(16, "seq", {Status::Old, Form::Unformatted}), 0);
  ASSERT_TRUE(fio::skip_record(16).ok());
  fio::write_record(16, &extra, 4);
  fio::close(16);
  // Writing at record 2 drops records 2 to 4: the first record's 48 bytes remain, followed by 4
  // data bytes with 8 of markers.
  EXPECT_EQ(testutil::read_file("seq").size(), 48u + 12u);
}

TEST(Records, DamagedFilesAreRefused) {
  testutil::TempDir dir;
  // Two sound records, 16 and 8 bytes long, come before each damaged one. The damage therefore
  // lies in record 3 at byte 24, and the message must say so.
  std::string good = rec("12345678") + rec("");
  // Each case is a file name, the damaged bytes, the expected code and a part of the message. Some
  // damage breaks several rules at once: the marker 30000000 also runs past the end of the file
  // but must be reported as too long, and a swapped 8 is above the limit too but must be reported
  // as the other byte order.
  struct Case {
    const char* name;
    std::string bytes;
    BinCode code;
    const char* text;
  } cases[] = {
      {"trunc_data", rec("12345678").substr(0, 9), BinCode::Truncated, "extends past the end of the file"},
      {"trunc_tail", rec("12345678").substr(0, 14), BinCode::Truncated, "file ends inside the trailing marker"},
      {"trunc_head", std::string("\x08\x00", 2), BinCode::Truncated, "file ends inside a record marker"},
      {"mismatch", rec(8, "12345678", 9), BinCode::BadMarker, "trailing record marker 9 differs from the leading marker 8"},
      {"negative", rec(-8, "12345678", -8), BinCode::BadMarker, "negative record length -8"},
      {"past_end", rec(1000, "12345678", 1000), BinCode::Truncated, "record of 1000 bytes extends past the end"},
      {"too_long", rec(30000000, std::string(16, 'x'), 30000000), BinCode::TooLong, "exceeds the limit of 25025000 bytes"},
      {"swapped", rec(swapped(8), "12345678", swapped(8)), BinCode::OtherByteOrder, "other byte order"},
      {"swapped24", rec(swapped(24), std::string(24, 'h'), swapped(24)), BinCode::OtherByteOrder,
       "record marker 402653184 is the length 24 in the other byte order"},
  };
  for (const auto& c : cases) {
    testutil::write_file(c.name, good + c.bytes);
    ASSERT_EQ(fio::open(17, c.name, kBinOld), 0);
    std::vector<char> buf;
    ASSERT_TRUE(fio::read_record(17, buf).ok()) << c.name;
    ASSERT_TRUE(fio::read_record(17, buf).ok()) << c.name;  // the zero-length record
    // Reading an empty record also clears the buffer, which still held the 8 bytes of the first
    // one.
    EXPECT_TRUE(buf.empty());
    fio::BinStatus st = fio::read_record(17, buf);
    EXPECT_EQ(st.code, c.code) << c.name << ": " << st.msg;
    EXPECT_NE(st.msg.find(c.text), std::string::npos) << c.name << ": " << st.msg;
    EXPECT_NE(st.msg.find(std::string("ERROR - file ") + c.name + " record 3 (byte 24)"), std::string::npos) << st.msg;
    // A refused record is not passed over, so skipping and peeking meet the same damage and give
    // the same code.
    EXPECT_EQ(fio::skip_record(17).code, c.code) << c.name;
    int64_t n;
    EXPECT_EQ(fio::peek_record(17, n).code, c.code) << c.name;
    fio::close(17);
  }
  // The limit is settable per unit.
  testutil::write_file("limit", rec(std::string(100, 'z')));
  ASSERT_EQ(fio::open(18, "limit", kBinOld), 0);
  // The limit counts data bytes only and is inclusive: 100 bytes are refused at 50 and accepted at
  // 100. The refusal leaves the record in place for the second try.
  fio::set_maxreclen(18, 50);
  std::vector<char> buf;
  EXPECT_EQ(fio::read_record(18, buf).code, BinCode::TooLong);
  fio::set_maxreclen(18, 100);
  EXPECT_TRUE(fio::read_record(18, buf).ok());
  fio::close(18);
  // A formatted unit refuses record reads; an unformatted one formatted reads.
  testutil::write_file("text", "abc\n");
  ASSERT_EQ(fio::open(18, "text", {Status::Old, Form::Formatted, Position::Rewind, Action::Read}), 0);
  // The unit is open here, but not for records, and that is reported with the same code as a unit
  // that is not open.
  EXPECT_EQ(fio::read_record(18, buf).code, BinCode::NotOpen);
  fio::close(18);
  ASSERT_EQ(fio::open(18, "limit", kBinOld), 0);
  std::string l;
  EXPECT_GT(fio::read_line(18, l).code, 0);
  fio::close(18);
}

// Each thread writes 200 records holding its own number and then many copies of it. The lengths
// differ from thread to thread, so mixed markers or data would break a check below.
TEST(Records, ThreadsWriteWholeRecords) {
  testutil::TempDir dir;
  ASSERT_EQ(fio::open(24, "threads", kBinNew), 0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      std::vector<int32_t> v(1000 + 100 * t, t);
      // The number and the block are handed over in one call, which makes them one record; two
      // calls would let another thread write in between.
      for (int i = 0; i < 200; ++i) fio::write_record(24, {{&t, 4}, {v.data(), v.size() * 4}});
    });
  for (auto& t : ts) t.join();
  fio::rewind(24);
  int counts[4] = {0, 0, 0, 0};
  std::vector<char> buf;
  for (int k = 0; k < 800; ++k) {
    ASSERT_TRUE(fio::read_record(24, buf).ok());
    fio::RecordIn in(buf);
    int32_t t;
    ASSERT_TRUE(in.get(t));
    // Checked before t is used as an index into counts.
    ASSERT_TRUE(t >= 0 && t < 4);
    // The length left must fit the thread number just read: thread 3 leaves 1300 integers, or 5200
    // bytes.
    ASSERT_EQ(in.left(), (1000u + 100u * t) * 4u);
    std::vector<int32_t> v(in.left() / 4);
    ASSERT_TRUE(in.get_array(v.data(), v.size()));
    for (int32_t x : v) ASSERT_EQ(x, t);
    ++counts[t];
  }
  // After 4 * 200 = 800 records the file must be at its end, with no stray bytes left.
  EXPECT_EQ(fio::read_record(24, buf).code, BinCode::Eof);
  for (int c : counts) EXPECT_EQ(c, 200);
  fio::close(24);
}

// 1001000 doubles make a record of 8008000 bytes, which is under the default limit of 25025000.
TEST(Records, LargeRecordInOnePiece) {
  testutil::TempDir dir;
  std::vector<double> a(1001000);
  // Multiples of 0.5 are exact in a double, and each element differs, so a shifted or missing
  // block would be noticed.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<double>(i) * 0.5;
  ASSERT_EQ(fio::open(19, "big", kBinNew), 0);
  fio::write_record(19, a.data(), a.size() * 8);
  // A short record after the large one shows that the position behind the large one is right on
  // reading. It holds only the first element, 0.0.
  fio::write_record(19, a.data(), 8);
  fio::rewind(19);
  std::vector<double> b(a.size());
  ASSERT_TRUE(fio::read_record_into(19, b.data(), b.size() * 8, true).ok());
  EXPECT_EQ(a, b);
  double one;
  ASSERT_TRUE(fio::read_record_into(19, &one, 8, true).ok());
  EXPECT_EQ(one, 0.0);
  fio::close(19);
}

}  // namespace
