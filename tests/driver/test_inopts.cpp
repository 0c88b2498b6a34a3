// The legacy options file "inspho" of the set-up dialogues.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/runparams.h"
#include "driver/test_options_support.h"
#include "support/testutil.h"

using testutil::run_child;
using testutil::TempDir;
using testutil::write_file;

namespace {

// Runs inopts on option files written line by line and compares the global fields it fills with
// the values in the text. Each test works in its own temporary directory, calls optest::start and
// sets encal before inopts reads "inspho". Files that must be refused are read in a child, whose
// status and output are then checked.
class Inopts : public ::testing::Test {
 protected:
  // Runs before dir is destroyed, so the unit is closed while the directory is still in place.
  void TearDown() override { fio::close(logun.iuoptions); }
  TempDir dir;
};

TEST_F(Inopts, ReadsEveryLineAsItStands) {
  optest::start("initial");
  cgas.encal = "a";
  // Starts at 0 while the ninth line of the file holds 1, so the check below can only pass on the
  // value read.
  typef.iexpansion = 0;
  // Values follow the lines above; line 13 runs on to line 14.
  write_file("inspho",
             "1\n1 0.5 1.5\n3, 1.25, 2, 0.75\n1\n1\n1\n0.0\n5\n1\n0\n4\n3\n1e-2 2e-2\n3e-3\n"
             "9999\n600.\n100.\n0.125\n1.0D-04\n2.5e-13 rad/s\n1.0e5 cm/s\n");
  // Commas separate values as blanks do, 1.0D-04 reads as 1e-4, and the units behind the last two
  // numbers are passed over.
  inopts();
  EXPECT_EQ(typef.ipresgrad, 1);
  EXPECT_EQ(typef.iartvisc, 1);
  EXPECT_EQ(numpa.alpha, 0.5);
  EXPECT_EQ(numpa.beta, 1.5);
  EXPECT_EQ(divbcontrol.nsubcycle, 3);
  EXPECT_EQ(divbcontrol.overclean_fac, 1.25);
  EXPECT_EQ(typef.iresist, 2);
  EXPECT_EQ(dissi.etamhd, 0.75);
  EXPECT_EQ(typef.icoriolis, 1);
  EXPECT_EQ(typef.ishockheat, 1);
  EXPECT_EQ(typef.ipdvwork, 1);
  EXPECT_EQ(dissi.damp, 0.0);
  EXPECT_EQ(typef.iexf, 5);
  EXPECT_EQ(typef.iexpansion, 1);
  EXPECT_EQ(tming.nstep, 0);        // kept: the run-parameter reader makes it 1
  EXPECT_EQ(tming.nfullstep, 4);
  EXPECT_EQ(ptdump.nptdumps, 3);    // kept: the run-parameter reader makes it 4
  EXPECT_EQ(integ.tolgas, 1e-2);
  EXPECT_EQ(integ.tolptm, 2e-2);
  EXPECT_EQ(integ.tolh, 3e-3);
  EXPECT_EQ(recor.ifilepos, 9999);
  EXPECT_EQ(tming.tmax, 600.0);
  EXPECT_EQ(tming.tstop, 100.0);
  EXPECT_EQ(stepopt.dtmax, 0.125);
  EXPECT_EQ(init.dtinit, 1e-4);
  EXPECT_EQ(rotat.omega, 2.5e-13);  // rad/s, unconverted
  EXPECT_EQ(expan.vexpan, 1.0e5);   // cm/s, unconverted
}

TEST_F(Inopts, WithoutRotationOrExpansionTheFileEndsAfterLine18) {
  write_file("inspho",
             "1\n1 0.5 1.5\n0 1.0 0 0.0\n0\n1\n1\n0.0\n0\n0\n10\n1\n4\n1e-2 1e-2 1e-3\n1\n"
             "60.\n1.\n0.5\n1e-4\n7.0 ignored\n8.0 ignored\n");
  optest::start("initial");
  // The fourth and ninth lines switch rotation and expansion off. The 9s show that inopts itself
  // sets both rates to zero, neither keeping the old values nor taking the 7.0 and 8.0 that
  // follow.
  rotat.omega = 9;
  expan.vexpan = 9;
  cgas.encal = "a";
  inopts();
  EXPECT_EQ(rotat.omega, 0.0);
  EXPECT_EQ(expan.vexpan, 0.0);
  EXPECT_EQ(init.dtinit, 1e-4);
  EXPECT_EQ(tming.nstep, 10);
}

TEST_F(Inopts, MissingOrShortFileIsFatal) {
  struct Row {
    const char* file;  // nullptr: no file
    const char* message;
  } rows[] = {{nullptr, "inspho"}, {"1\n1 0.5 1.5\n0 1.0 0 0.0\n0\n", "inspho"},
              {"1\n1 x 1.5\n", "inspho"}};
  // The rows are no file at all, a file that ends after its fourth line, and an "x" where alpha is
  // expected.
  for (const Row& row : rows) {
    // The row without a file needs the name to be free.
    std::remove("inspho");
    if (row.file) write_file("inspho", row.file);
    auto r = run_child([] {
      optest::start("initial");
      cgas.encal = "a";
      inopts();
    });
    EXPECT_TRUE(testutil::failed_with(r, row.message));
  }
  EXPECT_FALSE(std::filesystem::exists("inspho") && testutil::read_file("inspho").empty());
}

TEST_F(Inopts, ChecksTheHeatingOptions) {
  write_file("inspho",
             "1\n1 0.5 1.5\n0 1.0 0 0.0\n0\n1\n1\n0.0\n0\n0\n10\n1\n4\n1e-2 1e-2 1e-3\n1\n"
             "60.\n1.\n0.5\n1e-4\n");
  auto r = run_child([] {
    optest::start("initial");
    // The file sets ishockheat and ipdvwork to 1, which this encal refuses; the tests above use
    // "a", with which the same two values pass.
    cgas.encal = "i";
    inopts();
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(" isothermal eos cannot have shock or work contributions"),
            std::string::npos)
      << r.out;
}

}  // namespace
