// Dump files on one process: the layout of full and small dumps checked
// record by record against sizes worked out by hand from the format tables,
// write / read / write cycles that must reproduce the file, and a table of
// damaged files that the reader must refuse cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dumpfixture.h"
#include "support/testutil.h"

using namespace dumptest;
using testutil::read_file;

namespace {

// Data lengths of records 1 to 19: check numbers, identification, then the
// header groups (count, tags, values) with counts 44, 0, 0, 0, 1, 30, 0, 4,
// then the number of blocks.
const std::vector<int32_t> header_lengths = {24, 100, 4, 704, 176, 4, 4, 4, 4, 16, 8,
                                             4,  480, 240, 4, 4, 64, 32, 4};

// Expected data lengths of one full section with n particles and m point
// masses: two array-length records, 17 particle arrays, 10 point-mass
// arrays, each array a 16-byte tag record and its value record.
std::vector<int32_t> full_section(int32_t n, int32_t m) {
  // Each array-length record holds an 8-byte element count and eight 4-byte group counts, 8 + 8 *
  // 4 = 40 bytes. The first belongs to the particle arrays, the second to the point-mass arrays.
  std::vector<int32_t> v = {40, 40};
  // The second entry is the inactive list, which keeps room for its count even with n = 0, hence
  // the max. The other entries shrink to empty records. Summed over all 17 arrays a particle takes
  // 17 + 72 + 16 = 105 bytes, and the point-mass arrays below add 4 + 72 = 76 for each point mass.
  std::vector<int32_t> w1 = {4 * n, 4 * std::max(n, 1), n, 8 * n};
  for (int k = 0; k < 9; ++k) w1.push_back(8 * n);
  for (int k = 0; k < 4; ++k) w1.push_back(4 * n);
  for (int32_t w : w1) v.insert(v.end(), {16, w});
  v.insert(v.end(), {16, 4 * m});
  for (int k = 0; k < 9; ++k) v.insert(v.end(), {16, 8 * m});
  return v;
}

// Expected data lengths of one small section, with the same two 40-byte length records but only 8
// particle arrays, or 9 when the masses are written, and 2 point-mass arrays. The mass array
// stands between the 8-byte and the closing 4-byte reals, so its presence moves every later record
// by two.
std::vector<int32_t> small_section(int32_t n, int32_t m, bool withmass) {
  std::vector<int32_t> v = {40, 40};
  std::vector<int32_t> w1 = {n, 4 * n, 8 * n, 8 * n, 8 * n};
  if (withmass) w1.push_back(8 * n);
  w1.insert(w1.end(), {4 * n, 4 * n, 4 * n});
  for (int32_t w : w1) v.insert(v.end(), {16, w});
  v.insert(v.end(), {16, 4 * m, 16, 8 * m});
  return v;
}

// Gives the data length of each record in file order, without the two 4-byte markers around it. A
// comparison with the hand-made lists therefore checks the number and order of the records as well
// as their sizes.
std::vector<int32_t> lengths_of(const std::string& bytes) {
  std::vector<int32_t> v;
  for (const Rec& r : records(bytes)) v.push_back(r.len);
  return v;
}

// Cuts out field k, counted from 0, of a record made of fields w bytes wide. With w = 16 and k = 6
// it starts 96 bytes into the data, which is the seventh tag. The trailing blanks stay, so callers
// compare with pad16.
std::string text_at(const std::string& b, const Rec& r, int64_t k, int w) {
  return b.substr(static_cast<std::size_t>(r.off + k * w), static_cast<std::size_t>(w));
}

// The number (from 0) of the first record in which two files differ, -1
// when they are equal.
int first_difference(const std::string& a, const std::string& b) {
  // Lengths are compared before contents, and only the data of a record, not its markers. The walk
  // stops at the shorter file.
  std::vector<Rec> ra = records(a), rb = records(b);
  for (std::size_t k = 0; k < std::min(ra.size(), rb.size()); ++k)
    if (ra[k].len != rb[k].len || a.compare(ra[k].off, ra[k].len, b, rb[k].off, rb[k].len) != 0)
      return static_cast<int>(k);
  // All common records agree here. If one file has more records, the result is the number of the
  // first extra one: 3 records against 5 give 3. Files with equal record counts but different
  // sizes also count as different.
  return ra.size() == rb.size() && a.size() == b.size() ? -1 : static_cast<int>(std::min(ra.size(), rb.size()));
}

class DumpTest : public ::testing::Test {
 protected:
  // The dump code works on global state that outlives a test, so each test starts from a reset.
  // Tests that loop over cases repeat the reset themselves for every case.
  void SetUp() override { reset_state(); }
  testutil::TempDir dir;
};

}  // namespace

TEST_F(DumpTest, FullDumpLayoutByHand) {
  // Five particles with slot 3 removed and one point mass. The record numbers used below follow
  // from this: 0 to 18 are the header, 19 and 20 the array lengths, and from 21 on a tag record at
  // each odd number is followed by its values at the even one.
  make_state(5, 1, {3}, 0);
  write_next_dump();
  std::string b = read_file("tst0001");
  // 2,032 bytes of header, 960 of section framing, 105 per particle, 76 per point mass.
  EXPECT_EQ(b.size(), 2032u + 960u + 105u * 5 + 76u * 1);
  std::vector<int32_t> want = header_lengths;
  std::vector<int32_t> sec = full_section(5, 1);
  want.insert(want.end(), sec.begin(), sec.end());
  EXPECT_EQ(lengths_of(b), want);

  std::vector<Rec> r = records(b);
  // The first record packs its 24 bytes without alignment: a 4-byte check number at 0, an 8-byte
  // real at 4, then 4-byte integers at 12, 16 and 20. The one at 16 is the format version, the one
  // at 20 the check on the integer size.
  EXPECT_EQ(get<int32_t>(b, r[0].off), 60769);
  EXPECT_EQ(get<double>(b, r[0].off + 4), 60878.0);
  EXPECT_EQ(get<int32_t>(b, r[0].off + 12), 60878);
  EXPECT_EQ(get<int32_t>(b, r[0].off + 16), 1);
  EXPECT_EQ(get<int32_t>(b, r[0].off + 20), 690706);
  // The text is 33 characters long, so 67 blanks fill the record to 100. The first letter tells
  // full from small dumps and the second marks a file with tags; other tests change these two
  // bytes.
  EXPECT_EQ(b.substr(r[1].off, 100), std::string("FTTarku:gradh=on, MHD=none,RT=off") + std::string(67, ' '));
  // Group (1): tags and values by position.
  EXPECT_EQ(get<int32_t>(b, r[2].off), 44);
  // Tag k lies at 16 * k in record 3 and its value at 4 * k in record 4. The tag iv repeats for
  // positions 9 to 40, which hold the 32 values 101 to 132.
  EXPECT_EQ(text_at(b, r[3], 0, 16), pad16("nparttot"));
  EXPECT_EQ(text_at(b, r[3], 6, 16), pad16("nblocks"));
  EXPECT_EQ(text_at(b, r[3], 9, 16), pad16("iv"));
  EXPECT_EQ(text_at(b, r[3], 40, 16), pad16("iv"));
  EXPECT_EQ(text_at(b, r[3], 43, 16), pad16("idragscheme"));
  const int32_t vals[] = {5, 7, 0, 3, 4, 5, 1, 17, -4357, 101};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(get<int32_t>(b, r[4].off + 4 * k), vals[k]) << k;
  EXPECT_EQ(get<int32_t>(b, r[4].off + 4 * 40), 132);
  EXPECT_EQ(get<int32_t>(b, r[4].off + 4 * 43), 100);
  EXPECT_EQ(text_at(b, r[9], 0, 16), pad16("iuniquemax"));
  EXPECT_EQ(get<int64_t>(b, r[10].off), 999999);
  // Group (6).
  EXPECT_EQ(get<int32_t>(b, r[11].off), 30);
  EXPECT_EQ(text_at(b, r[12], 22, 16), pad16("pmassinitial"));
  EXPECT_EQ(text_at(b, r[12], 29, 16), pad16("coremass"));
  EXPECT_EQ(get<double>(b, r[13].off), 2.5);                  // gt
  EXPECT_EQ(get<double>(b, r[13].off + 8), 0.125);            // dtmax
  EXPECT_EQ(get<double>(b, r[13].off + 8 * 6), 1.0);          // tkin
  EXPECT_EQ(get<double>(b, r[13].off + 8 * 12), 0.75);        // specang
  EXPECT_EQ(get<double>(b, r[13].off + 8 * 22), 0.0);         // pmassinitial of a full dump
  EXPECT_EQ(get<double>(b, r[13].off + 8 * 29), 2e-5);        // coremass
  EXPECT_EQ(text_at(b, r[16], 3, 16), pad16("umagfd"));
  EXPECT_EQ(get<double>(b, r[17].off), units.udist);
  EXPECT_EQ(get<int32_t>(b, r[18].off), 2);
  // Array-length records.
  EXPECT_EQ(get<int64_t>(b, r[19].off), 5);
  // Number of arrays for each of the eight element kinds. The sum 2 + 1 + 1 + 9 + 4 is the 17
  // particle arrays of full_section; a reader needs these counts to know how many tag and value
  // pairs to pass over.
  const int32_t nums1[] = {2, 1, 0, 0, 1, 9, 4, 0};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(get<int32_t>(b, r[19].off + 8 + 4 * g), nums1[g]);
  EXPECT_EQ(get<int64_t>(b, r[20].off), 1);
  const int32_t nums2[] = {1, 0, 0, 0, 0, 9, 0, 0};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(get<int32_t>(b, r[20].off + 8 + 4 * g), nums2[g]);
  // Inactive list: the count, the entry, then idumpslot(1) as padding.
  EXPECT_EQ(b.substr(r[23].off, 16), pad16("listinactive"));
  const int32_t li[] = {1, 3, 1, 1, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(get<int32_t>(b, r[24].off + 4 * k), li[k]);
  EXPECT_EQ(b.substr(r[25].off, 16), pad16("iphase"));
  // The point-mass arrays start after two length records and 17 pairs: 21 + 2 * 17 = 55.
  EXPECT_EQ(b.substr(r[55].off, 16), pad16("listpm"));
  EXPECT_EQ(get<int32_t>(b, r[56].off), 1);
  EXPECT_EQ(recor.nimage, 1);
  EXPECT_EQ(recor.ifilepos, 1);
  EXPECT_EQ(recor.ndumprun, 1);
}

// The five extra arrays add 5 * 32 = 160 bytes of framing (960 becomes 1120) and 5 * 8 = 40 bytes
// per particle (105 becomes 145). They belong to the default reals, so that group count goes from
// 9 to 14 and the new records follow the nine usual reals, from record 21 + 2 * 13 = 47.
TEST_F(DumpTest, ChemistryAddsFiveRealArrays) {
  make_state(3, 0, {}, 0);
  typef.ipdvwork = 4;
  for (int i = 1; i <= 3; ++i) abundances.abHIq(i) = 1.0;
  write_next_dump();
  std::string b = read_file("tst0001");
  EXPECT_EQ(b.size(), 2032u + 1120u + 145u * 3);
  std::vector<Rec> r = records(b);
  EXPECT_EQ(get<int32_t>(b, r[19].off + 8 + 4 * 5), 14);
  EXPECT_EQ(b.substr(r[47].off, 16), pad16("h2ratio"));
  EXPECT_EQ(b.substr(r[49].off, 16), pad16("abHIq"));
  EXPECT_EQ(get<double>(b, r[50].off), 1.0);
}

// One state for the write / read / write test: n particle slots, m point masses and the slots,
// counted from 1, that are removed. The list need not be sorted, as the last case shows.
struct Cycle {
  const char* name;
  int32_t n, m;
  std::vector<int32_t> dead;
};

// Each state is written, wiped, read back and written again under the next file name. Since the
// state is reset in between, a value that the reader fails to restore shows up as a differing
// record in the second file.
TEST_F(DumpTest, WriteReadWriteGivesTheSameFile) {
  const std::vector<Cycle> cases = {
      {"gas, one removed, one point mass", 5, 1, {3}},
      {"no particle", 0, 0, {}},
      {"two point masses", 6, 2, {}},
      {"every slot removed", 4, 0, {1, 2, 3, 4}},
      {"many removed", 9, 1, {2, 5, 9, 7}},
  };
  for (const Cycle& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    make_state(c.n, c.m, c.dead, 0);
    // Holds when every slot is removed, and then each step is set to 1 << 30 = 1073741824. It also
    // holds for the case with no particle, where the loop does nothing.
    if (static_cast<int32_t>(c.dead.size()) == c.n)
      for (int32_t i = 1; i <= c.n; ++i) timei.isteps(i) = 1 << 30;
    write_next_dump();
    std::string first = files.dumpfile1.str();
    // With no particle the inactive list still holds its count.
    EXPECT_EQ(read_file(first).size(), 2032u + 960u + 105u * static_cast<uint64_t>(c.n) +
                                           76u * static_cast<uint64_t>(c.m) + (c.n == 0 ? 4u : 0u));
    // Everything the next write uses must come from the file.
    reset_state();
    // The options do not come from the dump, so they are set again after the reset. The file name
    // is restored too, because the next write derives its own name from it and must not overwrite
    // the first file.
    run_options();
    files.dumpfile1 = first;
    ASSERT_EQ(read_dump(first), 0);
    EXPECT_EQ(part.npart, c.n);
    EXPECT_EQ(ptmass.nptmass, c.m);
    EXPECT_EQ(ptmass.nptmasstot, c.m);
    // The two arrays must undo each other: the slot that holds dump position j has to report j
    // again. The second write relies on this to put the particles back in file order although
    // reading may have moved them.
    for (int32_t j = 1; j <= c.n; ++j) EXPECT_EQ(sort.idumporder(sort.idumpslot(j)), j);
    write_next_dump();
    std::string second = files.dumpfile1.str();
    EXPECT_NE(first, second);
    std::string a = read_file(first), b = read_file(second);
    // The padding is masked in both files before comparing, so a real difference in the inactive
    // list, its count or its entries, is still found.
    EXPECT_EQ(first_difference(mask_padding(a), mask_padding(b)), -1);
    // Only the padding of the inactive list may differ: it holds the dump
    // position of whatever particle sits in slot 1 at the time of writing.
    EXPECT_EQ(a.size(), b.size());
  }
}

// A small dump leaves out the mass array when one gas mass is enough and then carries that mass in
// the header as pmassinitial. With differing masses the array is written and the header value is
// 0; with no gas both are absent, the header value again being 0.
TEST_F(DumpTest, SmallDumpLayoutAndMasses) {
  struct Case {
    const char* name;
    int gasmass;  // 0 uniform, 1 one differs, 2 no gas
    bool withmass;
    double pmassinitial;
  };
  const std::vector<Case> cases = {
      {"uniform gas", 0, false, 1e-3}, {"one gas mass differs", 1, true, 0.0}, {"no gas", 2, false, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    make_state(4, 1, {}, 0);
    tming.nfullstep = 2;  // the first dump is small
    if (c.gasmass == 1) part.xyzmh(4, 3) = 2e-3;
    if (c.gasmass == 2)
      for (int i = 2; i <= 4; ++i) phase.iphase(i) = 11;
    write_next_dump();
    std::string b = read_file("tst0001");
    // Without masses there are 10 arrays, 10 * 32 + 2 * 48 = 416 bytes of framing, and 41 bytes
    // per particle. The mass array adds 32 and 8, giving 448 and 49. The last 12 bytes are the
    // 4-byte and the 8-byte value of the one point mass.
    uint64_t want = 2032u + (c.withmass ? 448u + 49u * 4 : 416u + 41u * 4) + 12u;
    EXPECT_EQ(b.size(), want);
    std::vector<int32_t> lw = header_lengths;
    std::vector<int32_t> sec = small_section(4, 1, c.withmass);
    lw.insert(lw.end(), sec.begin(), sec.end());
    EXPECT_EQ(lengths_of(b), lw);
    std::vector<Rec> r = records(b);
    EXPECT_EQ(b[static_cast<std::size_t>(r[1].off)], 'S');
    EXPECT_EQ(get<double>(b, r[13].off + 8 * 22), c.pmassinitial);
    // The identities are counted in the fourth group here, not in the fifth as in a full dump,
    // since they are written in 4 bytes. The sixth count rises from 3 to 4 with the mass array.
    const int32_t nums1[] = {0, 1, 0, 1, 0, c.withmass ? 4 : 3, 3, 0};
    for (int g = 0; g < 8; ++g) EXPECT_EQ(get<int32_t>(b, r[19].off + 8 + 4 * g), nums1[g]);
    EXPECT_EQ(get<int32_t>(b, r[24].off + 4), 2);  // 4-byte identities
    EXPECT_EQ(recor.nsincefull, 1);
  }
}

TEST_F(DumpTest, FullDumpEveryNfullstepDumps) {
  make_state(2, 0, {}, 0);
  tming.nfullstep = 3;
  std::string kinds;
  for (int d = 0; d < 6; ++d) {
    write_next_dump();
    // The first record takes 4 + 24 + 4 = 32 bytes and the opening marker of the second another 4,
    // so its text begins at byte 36.
    kinds += read_file(files.dumpfile1.str())[36];  // first character of record 2
  }
  // With nfullstep = 3 the third and sixth dumps are full, so the counter must start again after
  // each full one.
  EXPECT_EQ(kinds, "SSFSSF");
  EXPECT_EQ(recor.ndumprun, 6);
}

TEST_F(DumpTest, SmallDumpIdentityTooLargeWritesNothing) {
  make_state(3, 0, {}, 0);
  tming.nfullstep = 2;
  // This is the largest 4-byte integer, and the check refuses the value itself as well as anything
  // above it. The write runs in a child because the error ends the process.
  unique.iunique(2) = 2147483647;
  auto r = testutil::run_child([] { write_next_dump(); });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - iunique(i).GE. 2147483647"));
  EXPECT_EQ(read_file("tst0001").size(), 0u);
}

// ------------------------------------------------------------- damaged files

namespace {

// Writes the reference dump that the following tests damage, and returns its bytes. It leaves the
// global state filled and tst0001 on disc, so readers must reset first. Its record numbers are
// those of the full layout for five particles and one point mass.
std::string good_dump() {
  reset_state();
  make_state(5, 1, {3}, 0);
  write_next_dump();
  return read_file("tst0001");
}

// Child: read name; prints what the reader says, exits 3 on an end of file.
testutil::ChildResult read_in_child(const std::string& name, bool chemistry = false) {
  // A refused file ends the process, hence the child. Status 3 is kept for an end of file that
  // read_dump reports by its return value, so it can be told from an error stop. _Exit runs no
  // exit handlers, so the output is flushed by hand before it.
  return testutil::run_child([name, chemistry] {
    reset_state();
    run_options();
    if (chemistry) typef.ipdvwork = 4;
    int32_t iend = read_dump(name);
    fio::flush_all();
    std::_Exit(iend ? 3 : 0);
  });
}

// Reverses the four bytes of the markers before and after each record and leaves the data as it
// is. The positions come from the unchanged input, because the edited copy could no longer be
// split into records.
std::string swapped_markers(const std::string& b) {
  std::string s = b;
  for (const Rec& r : records(b)) {
    for (int64_t off : {r.off - 4, r.off + r.len}) std::reverse(s.begin() + off, s.begin() + off + 4);
  }
  return s;
}

}  // namespace

TEST_F(DumpTest, DamagedFilesAreRefused) {
  const std::string b = good_dump();
  const std::vector<Rec> r = records(b);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
    int status;  // 3: end of file reported; -1: any non-zero; -4 the same, read with chemistry
  };
  // Applies an edit to a fresh copy of the good dump, so each case carries exactly one kind of
  // damage.
  auto with = [&](auto edit) {
    std::string s = b;
    edit(s);
    return s;
  };
  // The 8-byte particle count lies at the start of this record and the 4-byte count of group g,
  // from 0, at 8 + 4 * g.
  const int64_t sec = r[19].off;   // particle array-length record
  const int64_t lirec = r[24].off;  // inactive list values
  const int64_t pmrec = r[56].off;  // listpm values
  // The two limits on the particle count need separate cases. idim + 1 fails against the array
  // size, while 6 may fit the arrays but asks for longer records than the five values stored, and
  // is caught by the record length.
  const std::vector<Case> cases = {
      {"empty file", "", "END OF FILE REACHED IN RDUMP", 3},
      {"cut inside the header", b.substr(0, 1000), "END OF FILE REACHED IN RDUMP", 3},
      {"cut after the header", b.substr(0, 2032), "END OF FILE REACHED IN RDUMP", 3},
      {"cut inside block 1", b.substr(0, static_cast<std::size_t>(r[40].off + 3)), "END OF FILE REACHED IN RDUMP", 3},
      {"last byte missing", b.substr(0, b.size() - 1), "END OF FILE REACHED IN RDUMP", 3},
      {"changed marker", with([&](std::string& s) { put<int32_t>(s, r[30].off - 4, 16); }),
       "ERROR - damaged dump file in rdump", -1},
      {"other byte order", swapped_markers(b), "ERROR 1 in rdump: ENDIANNESS wrong?", -1},
      {"first check number", with([&](std::string& s) { put<int32_t>(s, r[0].off, 12345); }),
       "ERROR 1 in rdump: ENDIANNESS wrong?", -1},
      {"integer size", with([&](std::string& s) { put<int32_t>(s, r[0].off + 20, 60769); }),
       "ERROR 3 in rdump: default integer size wrong", -1},
      {"small dump", with([&](std::string& s) { s[static_cast<std::size_t>(r[1].off)] = 'S'; }),
       "ERROR in rdump: small dump", -1},
      {"not a first record", b.substr(static_cast<std::size_t>(r[2].off - 4)),
       "is not the start of a dump image", -1},
      {"particle count above the arrays", with([&](std::string& s) { put<int64_t>(s, sec, idim + 1); }),
       "ERROR 8 in rdump: npart wrong", -1},
      {"negative particle count", with([&](std::string& s) { put<int64_t>(s, sec, -4); }),
       "ERROR 8 in rdump: npart wrong", -1},
      {"particle count above the values", with([&](std::string& s) { put<int64_t>(s, sec, 6); }),
       "ERROR - record length wrong in rdump", -1},
      {"point masses above the arrays", with([&](std::string& s) { put<int64_t>(s, r[20].off, 11); }),
       "ERROR 8.5 in rdump: nptmass exceeds dimensions!!", -1},
      {"inactive count above the particles", with([&](std::string& s) { put<int32_t>(s, lirec, 6); }),
       "ERROR - nlistinactive out of range in rdump", -1},
      {"inactive entry out of range", with([&](std::string& s) { put<int32_t>(s, lirec + 4, 99); }),
       "ERROR - listinactive(i) out of range in rdump", -1},
      {"inactive entry of a live particle", with([&](std::string& s) { put<int32_t>(s, lirec + 4, 2); }),
       "ERROR - Read active particle as inactive", -1},
      {"point-mass particle out of range", with([&](std::string& s) { put<int32_t>(s, pmrec, 0); }),
       "ERROR - listpm(i) out of range in rdump", -1},
      // A point mass must name a point-mass particle: slot 2 is gas, slot 3 removed.
      {"point mass naming a gas particle", with([&](std::string& s) { put<int32_t>(s, pmrec, 2); }),
       "ERROR - listpm(i) not a point mass in rdump  1 2 0", -1},
      {"point mass naming a removed slot", with([&](std::string& s) { put<int32_t>(s, pmrec, 3); }),
       "ERROR - listpm(i) not a point mass in rdump  1 3 -1", -1},
      {"too many header reals", with([&](std::string& s) { put<int32_t>(s, r[11].off, 200); }),
       "ERROR - nreal.GT.128 in rdump", -1},
      {"no process section", with([&](std::string& s) { put<int32_t>(s, r[4].off + 24, 0); }),
       "ERROR - nblocks.LT.1 in rdump", -1},
      {"negative array count", with([&](std::string& s) { put<int32_t>(s, sec + 8 + 4 * 2, -1); }),
       "ERROR - negative count in rdump", -1},
      {"too few header integers", with([&](std::string& s) { put<int32_t>(s, r[2].off, 5); }),
       "ERROR 4 in rdump: not enough default ints", -1},
      {"chemistry arrays missing", b, "ERROR - nums1(6).LT.iwanted  9 14", -4},
      {"array count above the arrays", with([&](std::string& s) { put<int32_t>(s, sec + 8 + 4 * 5, 10); }),
       "ERROR - ", -1},
      // Counts whose sum exceeds a 4-byte integer: the arrays are passed
      // over until the file ends.
      {"block 1 array counts summing past the integer range", with([&](std::string& s) {
         // Each count is 2147418112, so two of them make 4294836224, about twice what a 4-byte
         // integer holds. A wrapped sum could look small or negative and make the reader skip too
         // few arrays.
         put<int32_t>(s, sec + 8 + 4 * 2, 0x7fff0000);
         put<int32_t>(s, sec + 8 + 4 * 3, 0x7fff0000);
       }),
       "END OF FILE REACHED IN RDUMP", 3},
      {"block 2 array counts summing past the integer range", with([&](std::string& s) {
         // Four such counts, for groups 2 to 5 of the point-mass block, add up to 8589672448.
         for (int g = 1; g <= 4; ++g) put<int32_t>(s, r[20].off + 8 + 4 * g, 0x7fff0000);
       }),
       "END OF FILE REACHED IN RDUMP", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::write_file("bad", c.bytes);
    // Status -4 only selects the chemistry options for the reader; the result is then judged like
    // -1.
    testutil::ChildResult res = read_in_child("bad", c.status == -4);
    EXPECT_NE(res.out.find(c.message), std::string::npos) << res.out;
    // Under the sanitizers a bad access would show here.
    EXPECT_EQ(res.out.find("AddressSanitizer"), std::string::npos) << res.out;
    EXPECT_EQ(res.out.find("runtime error:"), std::string::npos) << res.out;
    // An error stop must not be mistaken for an end of file, so 3 is ruled out for it, as are 0
    // and anything from 128 up.
    if (c.status == 3)
      EXPECT_EQ(res.status, 3) << res.out;
    else
      EXPECT_TRUE(res.status != 0 && res.status != 3 && res.status < 128) << res.status << "\n" << res.out;
  }
}

TEST_F(DumpTest, ReaderPassesOverArraysItDoesNotStore) {
  // Block 1 with an extra 2-byte integer array, an extra default real and two
  // extra 4-byte reals: all passed over by the group counts.
  const std::string b = good_dump();
  const std::vector<Rec> r = records(b);
  // Builds a record from raw data: the length as a 4-byte marker, the data, and the same marker
  // again.
  auto rec = [&](const std::string& data) {
    std::string s(4, '\0');
    put<int32_t>(s, 0, static_cast<int32_t>(data.size()));
    return s + data + s;
  };
  // Builds the tag and value records of one array. The 0x7f filling differs from real values, so
  // data stored in the wrong place would be noticed.
  auto array = [&](const std::string& name, std::size_t bytes) {
    return rec(pad16(name)) + rec(std::string(bytes, '\x7f'));
  };
  std::string out;
  // Both markers are included, from 4 bytes before the data of the first record to 4 bytes after
  // that of the last.
  auto copy = [&](std::size_t from, std::size_t to) {  // records [from, to)
    int64_t a = r[from].off - 4, e = r[to - 1].off + r[to - 1].len + 4;
    out += b.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(e - a));
  };
  copy(0, 19);
  // The whole length record with markers is 4 + 40 + 4 = 48 bytes. The edits below therefore add 4
  // for the opening marker to the usual offsets, and each count must match the arrays inserted
  // further down.
  std::string lengths = b.substr(static_cast<std::size_t>(r[19].off - 4), 48);
  put<int32_t>(lengths, 4 + 8 + 4 * 2, 1);  // one 2-byte array
  put<int32_t>(lengths, 4 + 8 + 4 * 5, 10);  // ten default reals
  put<int32_t>(lengths, 4 + 8 + 4 * 6, 6);  // six 4-byte reals
  out += lengths;
  copy(20, 27);                             // block 2 lengths .. iphase
  out += array("int2", 10);                 // the 2-byte array comes after the 1-byte one
  // These 20 records are the identities and the nine default reals. The extra real must come
  // directly after them, as the tenth of its group, with 5 * 8 = 40 bytes.
  copy(27, 47);                             // iunique .. u
  out += array("extra", 40);
  copy(47, 55);                             // rho .. alpha
  out += array("r4a", 20) + array("r4b", 20);
  copy(55, r.size());
  testutil::write_file("extra", out);
  reset_state();
  run_options();
  ASSERT_EQ(read_dump("extra"), 0);
  EXPECT_EQ(part.npart, 5);
  EXPECT_EQ(ptmass.nptmass, 1);
  // The point-mass block lies behind every inserted array, so a right value here shows that the
  // reader skipped exactly the extra records.
  EXPECT_EQ(ptmass.spinadz(1), 2.3);
  // The point mass was slot 1 with the highest x: the sort puts it last of the live ones.
  EXPECT_EQ(phase.iphase(ptmass.listpm(1)), 1);
}

// The state is cleared between writing and reading, so the values checked here can come only from
// the header or the reader, not from what make_state left behind.
TEST_F(DumpTest, HeaderValuesComeBackIntoTheirBlocks) {
  make_state(4, 1, {}, 0);
  write_next_dump();
  reset_state();
  run_options();
  typef.idragscheme = 3;  // the reader's default replaces what the options said
  ASSERT_EQ(read_dump("tst0001"), 0);
  EXPECT_EQ(savernd.iyr, 17);
  EXPECT_EQ(savernd.idum, -4357);
  EXPECT_EQ(savernd.iv(32), 132);
  EXPECT_EQ(bodys.n1, 7);
  EXPECT_EQ(typef.idragscheme, 100);
  EXPECT_EQ(unique.iuniquemax, 999999);
  EXPECT_EQ(gtime.gt, 2.5);
  EXPECT_EQ(dtmaxin.dtmaxin, 0.125);
  EXPECT_EQ(cgas.gamma, 5.0 / 3.0);
  EXPECT_EQ(polyk2.RK2, 0.25);
  EXPECT_EQ(xforce.hzero, 0.0625);
  EXPECT_EQ(planet2.sdprof, -1.5);
  EXPECT_EQ(planetesimal.max_rplan, 2.0);
  EXPECT_EQ(planet2.coremass, 2e-5);
  EXPECT_EQ(binary.naccrete, 4);
  EXPECT_EQ(binary.anglosty, 0.25);
  EXPECT_EQ(unitsin.udistin, units.udist);
  EXPECT_EQ(unitsin.umassin, units.umass);
  EXPECT_EQ(unitsin.utimein, units.utime);
}

TEST_F(DumpTest, HeaderLookUpsAndTheirFallbacks) {
  const std::string b = good_dump();
  const std::vector<Rec> r = records(b);
  // Overwrites one tag in header group (6) with a name the reader does not look for. The value and
  // all record lengths stay, so only the search by name fails. The list gives the tags in file
  // order, since tag k lies at 16 * k.
  auto renamed = [&](const std::string& t) {
    std::string s = b;
    const char* const tags[] = {"gt", "dtmax", "gamma", "rhozero", "RK2", "escap", "tkin", "tgrav", "tterm",
                                "anglostx", "anglosty", "anglostz", "specang", "ptmassin", "tmag", "Bextx",
                                "Bexty", "Bextz", "hzero", "uzero_n2", "hmass", "gapfac", "pmassinitial",
                                "sdprof", "rorbit_orig", "min_rplan", "max_rplan"};
    for (int k = 0; k < 27; ++k)
      if (t == tags[k]) s.replace(static_cast<std::size_t>(r[12].off + 16 * k), 16, pad16("zz"));
    return s;
  };
  struct Look {
    std::string tag;
    int32_t iexf;
    bool stops;
    std::string extra;  // a further line expected
  };
  // Some values are required and stop the run when missing, others get a fallback. For hzero this
  // depends on iexf: with 10 the read stops, with 0 it goes on.
  const std::vector<Look> cases = {{"gt", 0, true, ""},
                                   {"RK2", 0, true, ""},
                                   {"hzero", 10, true, ""},
                                   {"hzero", 0, false, ""},
                                   {"sdprof", 0, false, "Surface density pre vary (goes as r^-0.5)"},
                                   {"max_rplan", 0, false, "r_max =  1.0E+06"}};
  for (const Look& c : cases) {
    SCOPED_TRACE(c.tag);
    testutil::write_file("look", renamed(c.tag));
    auto res = testutil::run_child([&c] {
      reset_state();
      run_options();
      typef.iexf = c.iexf;
      read_dump("look");
      fio::write_free(6, {"values", xforce.hzero, planet2.sdprof, planetesimal.max_rplan});
    });
    EXPECT_NE(res.out.find(" ERROR: could not find " + c.tag + " in header"), std::string::npos) << res.out;
    // The message about the missing tag comes in both cases; what differs is whether the read ends
    // there or reaches its closing line.
    if (c.stops) {
      EXPECT_NE(res.status, 0);
      EXPECT_EQ(res.out.find("FINISHED READ"), std::string::npos);
    } else {
      EXPECT_EQ(res.status, 0) << res.out;
      EXPECT_NE(res.out.find(c.extra), std::string::npos) << res.out;
    }
  }
}

TEST_F(DumpTest, VersionAndProcessCountOfTheFile) {
  const std::string b = good_dump();
  const std::vector<Rec> r = records(b);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t numproc;
    std::vector<std::string> lines;
    bool stops;
  };
  auto with = [&](auto edit) {
    std::string s = b;
    edit(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"version 2 is read on", with([&](std::string& s) { put<int32_t>(s, r[0].off + 16, 2); }), 1,
       {"ERROR 4 in rdump: format version is  2  but this version of Tarku can only read  1", "FINISHED READ"},
       false},
      {"old check numbers", with([&](std::string& s) {
         // Here the integer at 16 is a check number, not a version. The file must be read without
         // the version message, which the last check of the loop makes sure of.
         put<int32_t>(s, r[0].off, 690706);
         put<int32_t>(s, r[0].off + 12, 780806);
         put<int32_t>(s, r[0].off + 16, 690706);
       }),
       1, {"FINISHED READ"}, false},
      // One section read by two processes goes to the split, which refuses
      // a run without a decomposition letter.
      {"one section, two processes", b, 2, {"Currently invalid MPI domain decompostion"}, true},
      {"two sections, three processes", with([&](std::string& s) {
         // The seventh integer of group (1) is the number of sections and record 18 the number of
         // blocks. Each section has two blocks, so both change together, to 2 and 4.
         put<int32_t>(s, r[4].off + 24, 2);
         put<int32_t>(s, r[18].off, 4);
       }),
       3, {"ERROR in rdump: nblocks.NE.numproc  2 2 3", "Cannot start up job with different number of MPI  processes"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::write_file("v", c.bytes);
    int32_t np = c.numproc;
    auto res = testutil::run_child([np] {
      reset_state();
      run_options();
      // Set after run_options, and only in the child, so that one process can play the part of
      // several in the checks on the file.
      mpi.numproc = np;
      read_dump("v");
    });
    for (const std::string& l : c.lines) EXPECT_NE(res.out.find(l), std::string::npos) << res.out;
    EXPECT_EQ(res.status != 0, c.stops) << res.out;
    EXPECT_EQ(res.out.find("ERROR 4 in rdump: format version") != std::string::npos,
              std::string(c.name) == "version 2 is read on");
  }
}

// Each case spoils one index or count after a valid state is made. The edit is done before the
// child starts, which then works on the spoiled state. The empty file at the end shows that the
// checks come before the first record is written.
TEST_F(DumpTest, WriterChecksTheStateBeforeWriting) {
  struct Case {
    const char* name;
    void (*edit)();
    const char* message;
  };
  const std::vector<Case> cases = {
      {"point-mass slot", [] { ptmass.listpm(1) = 9; }, "ERROR - listpm(k) out of range in wdump"},
      {"inactive slot", [] { inactive.listinactive(1) = 0; }, "ERROR - listinactive(j) out of range in wdump"},
      {"dump order", [] { sort.idumporder(2) = 6; }, "ERROR - idumporder(i) out of range in wdump"},
      {"too many point masses", [] { ptmass.nptmass = 11; }, "ERROR - nptmass out of range in wdump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    make_state(5, 1, {3}, 0);
    c.edit();
    auto res = testutil::run_child([] { write_next_dump(); });
    EXPECT_TRUE(testutil::failed_with(res, c.message));
    EXPECT_EQ(read_file("tst0001").size(), 0u);
  }
}

TEST_F(DumpTest, UntaggedFileReadsLikeTheTaggedOne) {
  const std::string b = good_dump();
  const std::vector<Rec> r = records(b);
  // Drop every tag record: those of header groups (1), (5), (6), (8) and the
  // one before each array; mark the file untagged.
  std::vector<bool> drop(r.size(), false);
  // These are the tag records of the header groups that have entries. From record 21 on the tags
  // take every odd number, up to the last array.
  for (std::size_t k : {3u, 9u, 12u, 16u}) drop[k] = true;
  for (std::size_t k = 21; k < r.size(); k += 2) drop[k] = true;
  std::string u;
  for (std::size_t k = 0; k < r.size(); ++k)
    if (!drop[k]) u += b.substr(static_cast<std::size_t>(r[k].off - 4), static_cast<std::size_t>(r[k].len) + 8);
  // The second letter of the identification goes from T to blank. Its record is still number 1, as
  // the first dropped record comes later.
  u[static_cast<std::size_t>(records(u)[1].off + 1)] = ' ';
  testutil::write_file("untagged", u);

  // Reads a file and writes it out again. Both calls produce out0001, so the bytes are returned at
  // once, before the second call replaces them; the name out0000 also keeps tst0001 from being
  // overwritten.
  auto again = [&](const std::string& name) {
    reset_state();
    run_options();
    files.dumpfile1 = "out0000";
    EXPECT_EQ(read_dump(name), 0);
    write_next_dump();
    return read_file("out0001");
  };
  std::string from_tagged = again("tst0001");
  std::string from_untagged = again("untagged");
  EXPECT_EQ(first_difference(from_tagged, from_untagged), -1);
  // Read once more in a child, only to catch the warning that the reader prints for an untagged
  // file.
  auto res = testutil::run_child([] {
    reset_state();
    run_options();
    read_dump("untagged");
  });
  EXPECT_NE(res.out.find("DO NOT USE CODE WITH DUMPS MADE FROM APRIL 2011"), std::string::npos) << res.out;
}

TEST_F(DumpTest, FailedWriteIsReportedByTheWriter) {
  // A device that refuses every write, like a full disc.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  make_state(4, 1, {}, 0);
  // The unit is opened on the device directly and wdump_wrapper called without write_next_dump,
  // which would pick a file name of its own. Opening succeeds and the writes fail, so the error
  // has to be noticed by the writer.
  auto r = testutil::run_child([] {
    fio::OpenMode mode;
    mode.status = fio::Status::Old;
    mode.form = fio::Form::Unformatted;
    mode.action = fio::Action::Write;
    fio::open_or_die(logun.iudump1, "/dev/full", mode);
    wdump_wrapper(logun.iudump1);
  });
  EXPECT_TRUE(testutil::failed_with(r, " ERROR DETECTED IN ROUTINE : wdump")) << r.out;
  EXPECT_NE(r.out.find(" error number :    1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/dev/full"), std::string::npos) << r.out;
}
