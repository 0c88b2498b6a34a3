// Dumps written and read by several processes: the sections in rank order
// with the header sums over the processes, a process without particles, point
// masses on more than one process, write / read / write giving the same file,
// and small dumps before and after a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dumpfixture.h"
#include "support/testutil.h"

using namespace dumptest;

namespace {

// One working directory for all processes, made by the root.
class SharedDir {
 public:
  SharedDir() {
    old_ = std::filesystem::current_path().string();
    if (mpiu::rank() == 0) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "tarku-mpi-XXXXXX").string();
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      if (!mkdtemp(buf.data())) std::abort();
      path_ = buf.data();
    }
    mpiu::bcast(path_);
    std::filesystem::current_path(path_);
  }
  ~SharedDir() {
    fio::flush_all();
    mpiu::barrier();
    std::filesystem::current_path(old_);
    if (mpiu::rank() == 0) std::filesystem::remove_all(path_);
  }

 private:
  std::string path_, old_;
};

struct Layout {
  int32_t n, m;
  std::vector<int32_t> dead;
};

// Process r holds: 5 particles with one removed and a point mass; 7 with
// two removed and two point masses; none; 3 particles.
Layout layout_of(int r) {
  switch (r % 4) {
    case 0: return {5, 1, {3}};
    case 1: return {7, 2, {2, 6}};
    case 2: return {0, 0, {}};
    default: return {3, 0, {}};
  }
}

void set_state() {
  reset_state();
  Layout l = layout_of(mpiu::rank());
  make_state(l.n, l.m, l.dead, mpiu::rank());
}

// The per-process energies and escaping mass, which the caller of a dump
// brings up to date before every dump (the header holds their sums).
void restore_energies() {
  int r = mpiu::rank();
  fracg.escap = 0.01 * (r + 1);
  ener2.tkin = 1.0 + r;
  ener2.tgrav = -2.0 - r;
  ener2.tterm = 0.5;
}

std::string pad16(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

std::string mask_padding(std::string b) {
  std::vector<Rec> r = records(b);
  for (std::size_t k = 0; k + 1 < r.size(); ++k) {
    if (r[k].len != 16 || b.compare(r[k].off, 16, pad16("listinactive")) != 0) continue;
    const Rec& v = r[k + 1];
    int32_t nl = get<int32_t>(b, v.off);
    for (int64_t j = nl + 1; j < v.len / 4; ++j) put<int32_t>(b, v.off + 4 * j, 0);
  }
  return b;
}

}  // namespace

TEST(DumpMpi, FullDumpSectionsInRankOrderAndRestart) {
  SharedDir dir;
  const int np = mpiu::size();
  set_state();
  write_next_dump();
  ASSERT_EQ(files.dumpfile1.str(), "tst0001");

  if (mpiu::rank() == 0) {
    std::string b = testutil::read_file("tst0001");
    uint64_t size = 2032;
    int32_t ntot = 0, reals = 0;
    double escap = 0, tkin = 0;
    for (int r = 0; r < np; ++r) {
      Layout l = layout_of(r);
      size += 960 + 105u * static_cast<uint64_t>(l.n) + 76u * static_cast<uint64_t>(l.m) + (l.n == 0 ? 4 : 0);
      ntot += l.n;
      escap += 0.01 * (r + 1);
      tkin += 1.0 + r;
      ++reals;
    }
    EXPECT_EQ(b.size(), size);
    std::vector<Rec> rec = records(b);
    EXPECT_EQ(get<int32_t>(b, rec[4].off), ntot);               // nparttot
    EXPECT_EQ(get<int32_t>(b, rec[4].off + 12), 3);             // nreassigntot: the root's only
    EXPECT_EQ(get<int32_t>(b, rec[4].off + 24), np);            // nblocks
    EXPECT_DOUBLE_EQ(get<double>(b, rec[13].off + 8 * 5), escap);
    EXPECT_DOUBLE_EQ(get<double>(b, rec[13].off + 8 * 6), tkin);
    EXPECT_EQ(get<double>(b, rec[13].off + 8 * 12), 0.75);      // specang: held alike, not summed
    EXPECT_EQ(get<int32_t>(b, rec[18].off), 2 * np);
    // The sections follow in rank order: walk them by their counts.
    std::size_t k = 19;
    for (int r = 0; r < np; ++r) {
      Layout l = layout_of(r);
      ASSERT_LT(k + 1, rec.size());
      EXPECT_EQ(get<int64_t>(b, rec[k].off), l.n) << r;
      EXPECT_EQ(get<int64_t>(b, rec[k + 1].off), l.m) << r;
      // First identity of the section (iunique value record).
      if (l.n > 0) {
        EXPECT_EQ(get<int64_t>(b, rec[k + 9].off), 1000 * r + 1) << r;
      }
      k += 2 + 2 * 17 + 2 * 10;
    }
    EXPECT_EQ(k, rec.size());
  }

  // Every process reads its own section back, then writes again.
  reset_state();
  ptmass.raccout = 0.05;
  stepopt.dtmax = 0.125;
  files.dumpfile1 = "tst0001";
  ASSERT_EQ(read_dump("tst0001"), 0);
  restore_energies();
  Layout l = layout_of(mpiu::rank());
  EXPECT_EQ(part.npart, l.n);
  EXPECT_EQ(ptmass.nptmass, l.m);
  int32_t mtot = 0;
  for (int r = 0; r < np; ++r) mtot += layout_of(r).m;
  EXPECT_EQ(ptmass.nptmasstot, mtot);
  EXPECT_EQ(binary.nreassign, mpiu::rank() == 0 ? 3 : 0);
  for (int32_t i = 1; i <= l.n; ++i) EXPECT_EQ(timei.isteps(i), 1 << 20);
  write_next_dump();
  ASSERT_EQ(files.dumpfile1.str(), "tst0002");
  if (mpiu::rank() == 0) {
    std::string a = testutil::read_file("tst0001"), b = testutil::read_file("tst0002");
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(mask_padding(a) == mask_padding(b));
  }
}

TEST(DumpMpi, SmallDumpsBeforeAndAfterARestart) {
  SharedDir dir;
  const int np = mpiu::size();
  for (int differ = 0; differ <= (np > 1 ? 1 : 0); ++differ) {
    set_state();
    files.dumpfile1 = differ ? "dif0000" : "uni0000";
    // Uniform gas everywhere, or a different uniform mass on process 1.
    if (differ && mpiu::rank() == 1)
      for (int32_t i = 1; i <= part.npart; ++i) part.xyzmh(4, i) = 2e-3;
    tming.nfullstep = 2;
    write_next_dump();  // small
    write_next_dump();  // full
    std::string small1 = files.dumpfile1.str() == "uni0002" ? "uni0001" : "dif0001";
    std::string full = differ ? "dif0002" : "uni0002";
    EXPECT_EQ(recor.nsincefull, 0);
    if (mpiu::rank() == 0) {
      std::string b = testutil::read_file(small1);
      std::vector<Rec> rec = records(b);
      EXPECT_EQ(get<double>(b, rec[13].off + 8 * 22), differ ? 0.0 : 1e-3);
      uint64_t size = 2032;
      for (int r = 0; r < np; ++r) {
        Layout l = layout_of(r);
        size += differ ? 448 + 49u * l.n + 12u * l.m : 416 + 41u * l.n + 12u * l.m;
      }
      EXPECT_EQ(b.size(), size);
    }
    // Restart from the full dump; the next dump is small again and equals
    // the one written before the restart.
    reset_state();
    ptmass.raccout = 0.05;
    stepopt.dtmax = 0.125;
    tming.nfullstep = 2;
    files.dumpfile1 = full;
    ASSERT_EQ(read_dump(full), 0);
    restore_energies();
    write_next_dump();
    if (mpiu::rank() == 0) {
      std::string again = differ ? "dif0003" : "uni0003";
      EXPECT_TRUE(testutil::read_file(small1) == testutil::read_file(again)) << differ;
    }
  }
}

TEST(DumpMpi, FileEndingInTheLastSectionStopsEveryProcessAlike) {
  SharedDir dir;
  set_state();
  write_next_dump();
  if (mpiu::rank() == 0) {
    std::string b = testutil::read_file("tst0001");
    testutil::write_file("cut", b.substr(0, b.size() - 10));
  }
  mpiu::barrier();
  reset_state();
  ptmass.raccout = 0.05;
  stepopt.dtmax = 0.125;
  // Only the last process reaches the cut, yet every process returns with
  // the end-of-file status instead of waiting for it.
  EXPECT_EQ(read_dump("cut"), 1);
}
