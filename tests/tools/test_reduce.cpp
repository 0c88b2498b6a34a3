// The command "reduce" and the legacy image layout, on files written by the
// layout's own writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/tools.h"
#include "tools/toolfix.h"

namespace {

using toolfix::contains;

// Writes a legacy file of nimages images of n particles and p point masses;
// image k has the time t0 + k.
void write_legacy_file(const std::string& name, int nimages, double t0, int32_t n = 5, int32_t p = 2) {
  testutil::start_process();
  fio::open_or_die(30, name, {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
  tools::LegacyExtra extra{0.125, 0.25};
  for (int k = 1; k <= nimages; ++k) {
    part.npart = n;
    for (int32_t i = 1; i <= n; ++i) {
      // The term with k makes the images of one file differ in their particles too, so a copy of
      // the wrong image is noticed.
      for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = 0.5 * c + i + 0.01 * k;
      for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = -0.25 * c + i;
      densi.rho(i) = 1.5f * i;
      ener3.potenadd(i) = -0.5f * i;
      timei.isteps(i) = 1 << (i % 20);
      phase.iphase(i) = static_cast<int8_t>(i <= p ? 1 : 0);
    }
    ptmass.nptmass = p;
    for (int32_t j = 1; j <= p; ++j) {
      ptmass.listpm(j) = j;
      ptmass.spinx(j) = 0.1 * j, ptmass.spinadz(j) = 0.7 * j;
    }
    gtime.gt = t0 + k;
    bodys.n1 = n;
    binary.nkill = 3;
    tools::write_legacy(30, extra);
  }
  fio::close(30);
}

// Cuts a file into the data of its records, without the length markers around them; one record is
// one image.
std::vector<std::string> records(const std::string& file) {
  const std::string b = testutil::read_file(file);
  std::vector<std::string> out;
  for (const auto& r : dumptest::records(b)) out.push_back(b.substr(static_cast<std::size_t>(r.off), static_cast<std::size_t>(r.len)));
  return out;
}

// The time starts at byte 36 of the record, which is not a multiple of 8, so it is copied out and
// not read through a double pointer.
double time_of(const std::string& rec) {
  double t;
  std::memcpy(&t, rec.data() + 36, 8);
  return t;
}

// Answers the questions of the command in their order: the number of files, their names, the
// output name and the factor.
testutil::ChildResult reduce(const std::vector<std::string>& files, const std::string& out, int factor) {
  std::string a = std::to_string(files.size()) + "\n";
  for (const auto& f : files) a += f + "\n";
  a += out + "\n" + std::to_string(factor) + "\n";
  return toolfix::run("reduce", a);
}

TEST(Reduce, EveryNthImageTheFirstAndTheLast) {
  struct Case {
    std::vector<int> images;  // images per file
    int factor;
    std::vector<double> times;  // times of the records written
    int count;
  };
  // The last image is written once more at the end, even if the factor already picked it: 4 images
  // with factor 4 give 1, 4, 4. With two files of 3 images the numbers run on, and the attempt to
  // read past the end of the first file takes number 4. So the times 101 and 102 have the numbers
  // 5 and 6, and factor 2 picks 102.
  const Case cases[] = {
      {{25}, 10, {1, 10, 20, 25}, 4},
      {{3, 3}, 2, {1, 2, 102, 103}, 4},
      {{4}, 1, {1, 2, 3, 4, 4}, 5},
      {{4}, 4, {1, 4, 4}, 3},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < c.images.size(); ++f) {
      names.push_back("leg" + std::to_string(f + 1));
      // The second file starts at 100, so its times 101, 102 and so on tell which file a record
      // came from.
      write_legacy_file(names.back(), c.images[f], 100.0 * f);
    }
    auto r = reduce(names, "reduced", c.factor);
    ASSERT_EQ(r.status, 0) << r.out;
    auto recs = records("reduced");
    ASSERT_EQ(recs.size(), c.times.size()) << r.out;
    for (std::size_t k = 0; k < recs.size(); ++k) {
      EXPECT_EQ(time_of(recs[k]), c.times[k]) << k;
      EXPECT_EQ(static_cast<int64_t>(recs[k].size()), tools::legacy_bytes(5, 2));
    }
    EXPECT_TRUE(contains(r.out, "file reduced   has been created and contains " + fio::fmtI(c.count, 3) + " images"))
        << r.out;
    if (c.images.size() == 2) {
      // Six images and one attempt past the end of each of the two files make 8 announced reads.
      for (int k = 1; k <= 8; ++k) EXPECT_TRUE(contains(r.out, "reading image number  " + std::to_string(k) + "\n"));
      EXPECT_FALSE(contains(r.out, "reading image number  9\n"));
    }
  }
}

TEST(Reduce, CopiesAreByteForByte) {
  testutil::TempDir dir;
  write_legacy_file("leg1", 3, 0.0);
  auto r = reduce({"leg1"}, "out", 1);
  ASSERT_EQ(r.status, 0) << r.out;
  auto in = records("leg1"), out = records("out");
  ASSERT_EQ(out.size(), 4u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], in[k]) << k;
  // The fourth record is the repeated last image, again without a changed byte.
  EXPECT_EQ(out[3], in[2]);
}

TEST(Reduce, NoFileGivesTheStartState) {
  testutil::TempDir dir;
  auto r = reduce({}, "out", 3);
  ASSERT_EQ(r.status, 0) << r.out;
  auto out = records("out");
  // The closing image is written even when nothing was read; it then holds no particles and no
  // point masses.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(out[0].size()), tools::legacy_bytes(0, 0));
  EXPECT_TRUE(contains(r.out, "has been created and contains   1 images")) << r.out;
}

TEST(Reduce, LongerRecordsAreReadAndCut) {
  testutil::TempDir dir;
  write_legacy_file("leg1", 1, 0.0, 4, 1);
  std::string b = testutil::read_file("leg1");
  // The file is a single record, so its data is all but the two markers of 4 bytes.
  const int32_t len = static_cast<int32_t>(b.size() - 8);
  // Drops the old end marker and adds 16 bytes to the data; both markers are then set to the new
  // length, so the framing stays valid and the record is merely too long.
  std::string longer = b.substr(0, b.size() - 4) + std::string(16, 'x');
  const int32_t len2 = len + 16;
  std::memcpy(longer.data(), &len2, 4);
  longer.append(reinterpret_cast<const char*>(&len2), 4);
  testutil::write_file("leg1", longer);
  auto r = reduce({"leg1"}, "out", 1);
  ASSERT_EQ(r.status, 0) << r.out;
  auto out = records("out");
  ASSERT_EQ(out.size(), 2u);
  // The surplus bytes must be gone: the output has the data as it was before they were added.
  EXPECT_EQ(out[0], b.substr(4, static_cast<std::size_t>(len)));
}

TEST(Reduce, DamagedFilesAreRefused) {
  // Offsets in the record data: N at 24, P after the particle fields.
  const int32_t n = 4, p = 1;
  // For 4 particles this is 108 + 340 = 448. The offsets below add 4 for the marker at the start
  // of the file.
  const int64_t offp = 108 + 85 * n;
  struct Damage {
    const char* what;
    int64_t at;  // byte of the file to overwrite (-1: cut the file)
    int32_t value;
  };
  // Each overwrite hits the first image. The N above the slots is 1,001,001, one more than the
  // slots, and the point mass index 99 is far above the 4 particles. The cut takes 20 bytes off
  // the second image, so the first one is still read in full.
  const Damage cases[] = {
      {"trailing marker", 8 + tools::legacy_bytes(n, p) - 4 + 4 - 4 + 0, 12345},
      {"N above the slots", 4 + 24, 1001001},
      {"N negative", 4 + 24, -1},
      {"P above 10", 4 + offp, 11},
      {"point mass outside the particles", 4 + offp + 4, 99},
      {"cut", -1, 0},
  };
  for (const Damage& d : cases) {
    testutil::TempDir dir;
    write_legacy_file("leg1", 2, 0.0, n, p);
    std::string b = testutil::read_file("leg1");
    if (d.at < 0)
      b = b.substr(0, b.size() - 20);
    else
      std::memcpy(b.data() + d.at, &d.value, 4);
    testutil::write_file("leg1", b);
    auto r = reduce({"leg1"}, "out", 1);
    // The message has to name the damaged file, as a run may read several.
    EXPECT_TRUE(testutil::failed_with(r, "leg1")) << d.what;
    EXPECT_TRUE(contains(r.out, "ERROR - ")) << d.what << r.out;
  }
  // A record shorter than the fields its counts give.
  {
    testutil::TempDir dir;
    write_legacy_file("leg1", 1, 0.0, n, p);
    std::string b = testutil::read_file("leg1");
    // The data loses 8 bytes and both markers state the shorter length. The framing is therefore
    // consistent, and the shortage shows up only against the counts inside the record.
    const int32_t len = static_cast<int32_t>(b.size() - 8) - 8;
    std::string s = b.substr(0, 4 + static_cast<std::size_t>(len));
    std::memcpy(s.data(), &len, 4);
    s.append(reinterpret_cast<const char*>(&len), 4);
    testutil::write_file("leg1", s);
    auto r = reduce({"leg1"}, "out", 1);
    EXPECT_TRUE(testutil::failed_with(r, "shorter than its fields")) << r.out;
  }
}

TEST(Reduce, AnswersAreChecked) {
  testutil::TempDir dir;
  write_legacy_file("leg1", 2, 0.0);
  EXPECT_TRUE(testutil::failed_with(reduce({"leg1"}, "out", 0), "compression factor"));
  EXPECT_TRUE(testutil::failed_with(reduce({"leg1"}, "out", -2), "compression factor"));
  // The output may not be one of the inputs, which would be overwritten while still needed.
  EXPECT_TRUE(testutil::failed_with(reduce({"leg1"}, "leg1", 1), "ERROR - "));
  // Eleven files are refused at the first question, before a name is read.
  EXPECT_TRUE(testutil::failed_with(toolfix::run("reduce", "11\n"), "number of files"));
  // The input stops after the file name, so the output name is missing.
  EXPECT_TRUE(testutil::failed_with(toolfix::run("reduce", "1\nleg1\n"), "end of standard input"));
  EXPECT_TRUE(testutil::failed_with(reduce({"missing"}, "out", 1), "missing"));
}

TEST(Reduce, OnTwoProcessesTheRootWritesOnce) {
  testutil::TempDir dir;
  write_legacy_file("leg1", 5, 0.0);
  testutil::write_file("answers.txt", "1\nleg1\nout\n2\n");
  auto r = testutil::run_command(toolfix::mpirun(2) + TARKU_EXE_PATH + " reduce runopts < answers.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  auto out = records("out");
  // The exact count also shows that the second process added no records of its own.
  ASSERT_EQ(out.size(), 4u);  // 1, 2, 4 and the last, 5
  EXPECT_EQ(time_of(out[3]), 5.0);
}

}  // namespace
