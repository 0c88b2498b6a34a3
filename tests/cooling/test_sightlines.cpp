// The sightline table and the column-density update interval.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "commons/extinc.h"
#include "commons/sightlines.h"
#include "commons/timei.h"
#include "cooling/sightlines.h"
#include "support/testutil.h"

namespace {

// A table directory whose name is longer than 100 characters (SPH_HOME is
// used at its full length), holding a sightline table of the given text.
struct TableDir {
  // Owns the temporary parent directory; home lies beneath it, so this member must live as long as
  // the table is in use.
  testutil::TempDir dir;
  std::string home;
  // A null text creates the directories but no table file, while an empty string creates an empty
  // file. The two lead to different errors in the reader.
  explicit TableDir(const std::string* text) {
    home = dir.path() + "/" + std::string(110, 'h') + "/";
    ::mkdir(home.c_str(), 0755);
    ::mkdir((home + "tables").c_str(), 0755);
    if (text) {
      const std::string file = home + "tables/healpixtbl_48";
      // The file has to be written before its mode becomes 0444, which leaves it without write
      // permission.
      testutil::write_file(file, *text);
      ::chmod(file.c_str(), 0444);
    }
    ::setenv("SPH_HOME", home.c_str(), 1);
  }
  // Clears the variable so that later tests don't inherit a path to a removed directory.
  ~TableDir() { ::unsetenv("SPH_HOME"); }
};

// A table with a count line and n direction records (three components and
// a further value that is skipped).
std::string table(int count, int n) {
  // The count line and the number of records are separate, so a header can disagree with its data:
  // table(5, 4) announces five directions and supplies four. For k = 3 the record is "0.030000
  // -0.060000, 0.997000 99", mixing blank and comma separators. Six decimals hold these values
  // exactly as written, so the reader's results can be compared closely.
  std::string s = std::to_string(count) + "\n";
  for (int k = 1; k <= n; ++k)
    s += std::to_string(0.01 * k) + " " + std::to_string(-0.02 * k) + ", " + std::to_string(1.0 - 0.001 * k) +
         " 99\n";
  return s;
}

}  // namespace

TEST(Sightlines, CountsUpToFortyEightAreRead) {
  for (int count : {0, 3, 48}) {
    const std::string text = table(count, count);
    TableDir d(&text);
    const std::string file = d.home + "tables/healpixtbl_48";
    sightlines.sightline.zero();
    // An impossible count, so that even the table with count 0 proves the reader stored its
    // result.
    sightlines.nsightlines = -7;
    buildsightlines();
    EXPECT_EQ(sightlines.nsightlines, count);
    for (int k = 1; k <= count; ++k) {
      EXPECT_DOUBLE_EQ(sightlines.sightline(1, k), 0.01 * k);
      EXPECT_DOUBLE_EQ(sightlines.sightline(2, k), -0.02 * k);
      EXPECT_DOUBLE_EQ(sightlines.sightline(3, k), 1.0 - 0.001 * k);
    }
    EXPECT_EQ(testutil::read_file(file), text);  // read only, left as it was
  }
}

TEST(Sightlines, BadTablesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool present;
    const char* message;
  };
  const Case cases[] = {
      {"49", table(49, 49), true, "ERROR - nsightlines.GT.nsightlinesmax"},
      {"negative", table(-1, 0), true, "ERROR - nsightlines.LT.0"},
      {"short", table(5, 4), true, "ERROR - buildsightlines end of file"},
      {"empty", "", true, "ERROR - buildsightlines end of file"},
      {"not a number", "3\n1 0 0\n0 x 0\n0 0 1\n", true, "ERROR - buildsightlines bad direction 2"},
      {"missing", "", false, "cannot be opened for reading"},
  };
  for (const Case& c : cases) {
    // The reader ends the process on a bad table, so each case runs in a child, which also sets up
    // its own directory.
    auto r = testutil::run_child([&] {
      TableDir d(c.present ? &c.text : nullptr);
      buildsightlines();
    });
    EXPECT_TRUE(testutil::failed_with(r, c.message)) << c.what;
    // The message must show the path uncut, although the directory name alone has 110 characters.
    EXPECT_NE(r.out.find(std::string(110, 'h') + "/tables/healpixtbl_48"), std::string::npos) << c.what << r.out;
  }
}

TEST(ColumnDensity, OptimisationStopsAtEntry) {
  auto r = testutil::run_child([] {
    const int32_t m = 1, itime = 0, ntot = 1;
    optimise_column_density(m, itime, ntot);
  });
  EXPECT_TRUE(testutil::failed_with(r, "ERROR - idustRT.NE.1 .OR. ioptimise_column.NE.1"));
}

TEST(ColumnDensity, UpdateIntervalFollowsTheChangeOfTheHeatingRates) {
  const int32_t imax = 1 << 29;
  timei.imax = imax;
  // The particle's own step, 1024, is the lower limit for the column step in all the cases below.
  timei.isteps(1) = 1 << 10;
  struct Case {
    const char* what;
    int32_t itime, step;
    float old1, old4, now1, now4;
    int32_t want_step, want_next;
  };
  const int32_t s = 1 << 12;
  // With s = 4096, a change of 0.01 doubles the step only if the clock is a multiple of 2s: imax -
  // 4s qualifies, imax - 3s doesn't. A change of 0.2 halves it to 2048, giving a next update at
  // 32768 + 2048 = 34816. Between 0.02 and 0.05 the step stays. Next times past imax wrap, so imax
  // - 2048 + 4096 becomes 2048, but a sum of exactly imax is stored as imax and not 0.
  const Case cases[] = {
      {"first call: the particle's own step", 0, 0, 0.f, 0.f, 1.f, 1.f, 1 << 10, 1 << 10},
      {"small change, clock a multiple of 2g: doubled", imax - 4 * s, s, 1.f, 1.f, 1.01f, 1.f, 2 * s, imax - 2 * s},
      {"small change, clock off the multiple: kept", imax - 3 * s, s, 1.f, 1.f, 1.01f, 1.f, s, imax - 2 * s},
      {"large change: halved", 8 * s, s, 1.f, 1.f, 1.f, 1.2f, s / 2, 8 * s + s / 2},
      {"just above 0.02: kept", 8 * s, s, 1.f, 1.f, 1.0200001f, 1.f, s, 9 * s},
      {"just below 0.05: kept", 8 * s, s, 1.f, 1.f, 1.05f, 1.f, s, 9 * s},
      {"never below the particle's step", 8 * s, 1 << 10, 1.f, 1.f, 2.f, 1.f, 1 << 10, 8 * s + (1 << 10)},
      {"never above one interval", 0 + 2, imax, 1.f, 1.f, 1.f, 1.f, imax, 2},
      {"past the interval: wrapped", imax - s / 2, s, 1.f, 1.f, 1.03f, 1.f, s, s / 2},
      {"landing on 0: stored as the interval", imax - s, s, 1.f, 1.f, 1.03f, 1.f, s, imax},
  };
  for (const Case& c : cases) {
    // A stored step of 0 stands for a particle not yet updated, which then starts from its own
    // step.
    extinc2.icolumnstep(1) = c.step;
    extinc2.heatingISRold(1, 1) = c.old1;
    // The second old rate belongs to component 4 of extinc, not component 2.
    extinc2.heatingISRold(2, 1) = c.old4;
    extinc.extinc(1, 1) = c.now1;
    extinc.extinc(4, 1) = c.now4;
    const int32_t m = 1, ntot = 5;
    column_interval_update(m, c.itime, ntot);
    EXPECT_EQ(extinc2.icolumnstep(1), c.want_step) << c.what;
    EXPECT_EQ(extinc2.icolumnnext(1), c.want_next) << c.what;
    // The current rates become the reference for the next comparison, whether the step was
    // doubled, kept or halved.
    EXPECT_EQ(extinc2.heatingISRold(1, 1), c.now1) << c.what;
    EXPECT_EQ(extinc2.heatingISRold(2, 1), c.now4) << c.what;
  }
}

TEST(ColumnDensity, UpdateIntervalRefusesItsBadInputs) {
  auto zero = testutil::run_child([] {
    timei.imax = 1 << 29;
    timei.isteps(1) = 2;
    // One zero among the two old rates is enough to stop the run, even though the other is valid.
    extinc2.heatingISRold(1, 1) = 0.0f;
    extinc2.heatingISRold(2, 1) = 1.0f;
    column_interval_update(1, 64, 1);
  });
  EXPECT_TRUE(testutil::failed_with(zero, "ERROR - heatingISRold(1 or 2,m)=0"));
  // Slot 2 lies beyond ntot = 1.
  auto slot = testutil::run_child([] { column_interval_update(2, 64, 1); });
  EXPECT_TRUE(testutil::failed_with(slot, "ERROR - m.GT.ntot"));
}
