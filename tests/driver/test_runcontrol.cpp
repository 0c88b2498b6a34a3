// The run-control files: the lines of "message", "synctcontrol" and
// "secret", their confirmations (texts written from their layouts), the
// change of the synchronisation interval with the re-binning it needs, and
// what happens to the files themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "commons/densi.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/secret.h"
#include "commons/stepopt.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "driver/evol.h"
#include "driver/runcontrol.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

// A process with n live gas particles on the given steps, all at the start
// of a fresh interval; the print unit is the file "print.txt".
struct Proc {
  explicit Proc(std::vector<int32_t> steps = {int32_t{1} << 20}) {
    testutil::start_process();
    logun.iuprint = 9;
    fio::OpenMode m;
    m.status = fio::Status::Replace;
    fio::open(9, "print.txt", m);
    timei.imax = int32_t{1} << 29;
    timei.imaxstep = int32_t{1} << 30;
    timei.iskipcheck = 0;
    stepopt.dtmax = 0.01;
    gtime.gt = 5.0;
    stop.istop = 0;
    tming.nstep = 3;
    tming.tinterval = 60.0;
    secret.tkeep = 4.0;
    part.npart = static_cast<int32_t>(steps.size());
    init.istepmin = int32_t{1} << 30;
    init.istepmax = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      phase.iphase(i) = 0;
      timei.isteps(i) = steps[static_cast<std::size_t>(i - 1)];
      timei.it1(i) = timei.isteps(i) / 2;
      timeextra.it2(i) = timei.isteps(i);
      init.istepmin = std::min(init.istepmin, timei.isteps(i));
      init.istepmax = std::max(init.istepmax, timei.isteps(i));
      densi.rho(i) = 1.0f;
    }
    runcontrol::rebin();
  }
  ~Proc() { fio::close(9); }
  std::string print() {
    fio::flush_all();
    return read_file("print.txt");
  }
};

// Runs f with standard output captured.
template <class F>
std::string out_of(F f) {
  fio::flush_all();
  testing::internal::CaptureStdout();
  f();
  fio::flush_all();
  return testing::internal::GetCapturedStdout();
}

std::string pad20(std::string s) {
  s.resize(20, ' ');
  return s;
}

}  // namespace

TEST(ControlFiles, NoFilesChangeNothingPrintNothingAndAreNotCreated) {
  testutil::TempDir dir;
  Proc run;
  const double dtmax = stepopt.dtmax;
  std::string out = out_of([] {
    mesop();
    secmes();
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(run.print(), "");
  EXPECT_FALSE(fs::exists("message"));
  EXPECT_FALSE(fs::exists("synctcontrol"));
  EXPECT_FALSE(fs::exists("secret"));
  EXPECT_FALSE(fs::exists(runcontrol::message_taken));
  EXPECT_EQ(stepopt.dtmax, dtmax);
  EXPECT_EQ(stop.istop, 0);
}

TEST(ControlFiles, AtTimeDefersTheStopUntilItHasCome) {
  testutil::TempDir dir;
  Proc run;
  write_file("message", "at 10.0\nstop\n");
  gtime.gt = 5.0;
  for (int poll = 0; poll < 2; ++poll) {
    EXPECT_EQ(out_of(mesop), " message  1 read. waiting to process.\n");
    EXPECT_EQ(stop.istop, 0);
    EXPECT_EQ(read_file("message"), "at 10.0\nstop\n");
  }
  gtime.gt = 10.0;  // the time has come: equality no longer defers
  EXPECT_EQ(out_of(mesop), " message  2 read. please wait for stop.\n");
  EXPECT_EQ(stop.istop, 1);
  EXPECT_FALSE(fs::exists("message"));
  EXPECT_FALSE(fs::exists(runcontrol::message_taken));
}

TEST(ControlFiles, ConfirmationsOfEveryKeyword) {
  testutil::TempDir dir;
  Proc run;
  write_file("message",
             "at 1.0\n"            // passed: nothing printed
             "nstep 100\n"         // columns 7-8: 10
             "nstep\n"             // blank field: 0
             "tkeep 1.0\n"
             "\n"                  // blank line
             "STOP\n"              // capitals are not a keyword
             "stopping now\n"      // the first four letters decide
             "synct  0\n"          // no change, bins rebuilt
             "a line that is longer than twenty\n"
             "nstep  7\n"
             "stop\n");            // the eleventh line is never read
  const std::string want = std::string() + " message  2 read. nstep set to : 10\n" +
                           " message  3 read. nstep set to :  0\n" +
                           " message  4 read. tkeep changed to :  1.00000E+00\n" +
                           " unexpected message received : \n" + pad20("") + "\n" +
                           " unexpected message received : \n" + pad20("STOP") + "\n" +
                           " message  7 read. please wait for stop.\n" +
                           " message  8 read. synct changed by :   0\n" +
                           " unexpected message received : \n" + "a line that is longe\n" +
                           " message 10 read. nstep set to :  7\n";
  EXPECT_EQ(out_of(mesop), want);
  EXPECT_EQ(tming.nstep, 7);
  EXPECT_EQ(secret.tkeep, 1.0);
  EXPECT_EQ(stop.istop, 1);
  EXPECT_FALSE(fs::exists("message"));  // the unread eleventh line goes with it
}

TEST(ControlFiles, SecretKeepsTkeepAtThreeAtLeastAndStays) {
  testutil::TempDir dir;
  Proc run;
  write_file("secret", "tkeep 1.0\nhello\nat 99.0\ntkeep 7.5\n");
  const std::string want = std::string(" message  1 read. tkeep changed to :  3.00000E+00\n") +
                           " unexpected message received : \n" + pad20("hello") + "\n" +
                           " message  3 read. waiting to process.\n";
  EXPECT_EQ(out_of(secmes), want);
  EXPECT_EQ(secret.tkeep, 3.0);
  EXPECT_TRUE(fs::exists("secret"));
  gtime.gt = 100.0;
  out_of(secmes);
  EXPECT_EQ(secret.tkeep, 7.5);
}

TEST(ControlFiles, ShorterIntervalKeepsEveryPhysicalStepWithinTheInterval) {
  testutil::TempDir dir;
  Proc run({int32_t{1} << 29, int32_t{1} << 10});
  write_file("message", "synct -1\n");
  EXPECT_EQ(out_of(mesop), " message  1 read. synct changed by :  -1\n");
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.005);
  // The whole old interval is now two intervals: the step stays the whole
  // (new) interval; the short step keeps its length in time.
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 29);
  EXPECT_EQ(timei.isteps(2), int32_t{1} << 11);
  EXPECT_EQ(init.istepmin, int32_t{1} << 11);
  EXPECT_EQ(init.istepmax, int32_t{1} << 29);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(timei.it1(i), timei.isteps(i) / 2);
    EXPECT_EQ(timeextra.it2(i), timei.isteps(i));
  }
  EXPECT_EQ(timeextra.nlstbins(29), 1);
  EXPECT_EQ(timeextra.listbins(1, 29), 1);
  EXPECT_EQ(timeextra.nlstbins(11), 1);
  EXPECT_EQ(timeextra.listbins(1, 11), 2);
  EXPECT_EQ(timeextra.nlstbins(10), 0);
}

TEST(ControlFiles, RefusedLengtheningStopsTheRunAndTheNextLinesStillRun) {
  testutil::TempDir dir;
  Proc run({2, 4});
  timeextra.nlstbins(5) = 77;  // a re-binning would clear this
  write_file("message", "synct  1\nnstep  5\n");
  const std::string out = out_of(mesop);
  EXPECT_EQ(out, " message  1 read. synct changed by :   1\n message  2 read. nstep set to :  5\n");
  EXPECT_EQ(run.print(),
            " ERROR DETECTED IN ROUTINE : mesop  \n Attempt to increase synchron time beyond range  1\n");
  EXPECT_EQ(stop.istop, 1);
  EXPECT_EQ(stepopt.dtmax, 0.01);
  EXPECT_EQ(timei.isteps(1), 2);
  EXPECT_EQ(timeextra.nlstbins(5), 77);
  EXPECT_EQ(tming.nstep, 5);
}

TEST(ControlFiles, LogarithmicDumpRuleOfTheWorkedExample) {
  testutil::TempDir dir;
  Proc run({int32_t{1} << 20});
  tming.tstop = 100.0;
  init.dtinit = 1.0e-3;
  gtime.gt = 0.5;
  stepopt.dtmax = 0.01;
  write_file("message", "logdt  10\n");
  const std::string out = out_of(mesop);
  // dtlog 0.5, dumpi 5.39794, next grid time 1.0, then 3.16228: dti 2.16228,
  // 216 intervals of 0.01, of which 2^7 fit.
  EXPECT_NE(out.find(" message  1 read. synct changed by :  10\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ipower =  7"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 1.28);
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 13);
  // The file stays and runs again at every poll.
  EXPECT_EQ(read_file("message"), "logdt  10\n");
}

TEST(ControlFiles, UnusableValuesAreReportedWithTheirLineAndChangeNothing) {
  testutil::TempDir dir;
  Proc run({int32_t{1} << 20});
  struct Case {
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"synct 30", "synct beyond 29 either way"},
      {"synct-30", "synct beyond 29 either way"},
      {"logdt  0", "logdt count below 1"},
      {"at", "no time after at"},
      {"at soon", "no time after at"},
      {"tkeep much", "tkeep not a number"},
      {"nstep x1", "nstep not an integer"},
  };
  for (const Case& c : cases) {
    write_file("message", std::string(c.line) + "\n");
    const std::string out = out_of(mesop);
    EXPECT_EQ(out, std::string(" message  1 refused, ") + c.why + " : \n" + pad20(c.line) + "\n") << c.line;
    EXPECT_EQ(stepopt.dtmax, 0.01);
    EXPECT_EQ(timei.isteps(1), int32_t{1} << 20);
    EXPECT_EQ(tming.nstep, 3);
    EXPECT_EQ(secret.tkeep, 4.0);
    EXPECT_EQ(stop.istop, 0);
    EXPECT_FALSE(fs::exists("message")) << c.line;
  }
  // The standing rules alike.
  struct Rule {
    const char* line;
    const char* why;
  };
  const Rule rules[] = {
      {"auto", "auto needs one number"},
      {"auto 0.0", "free-fall factor not above 0"},
      {"dens 1.0 0.1", "contrast not above 1"},
      {"dens 2.0", "dens needs two numbers"},
  };
  for (const Rule& r : rules) {
    write_file("synctcontrol", std::string(r.line) + "\n");
    const std::string out = out_of(mesop);
    EXPECT_EQ(out, std::string(" synctcontrol refused, ") + r.why + " : \n" + pad20(r.line) + "\n") << r.line;
    EXPECT_EQ(stepopt.dtmax, 0.01);
  }
  // No gas on any process: no density to compare.
  phase.iphase(1) = 1;
  syncblk.rhosync = 0.0f;
  write_file("synctcontrol", "dens 2.0 1.0\n");
  EXPECT_NE(out_of(mesop).find("no gas density to compare"), std::string::npos);
  EXPECT_TRUE(fs::exists("synctcontrol"));
}

TEST(ControlFiles, FreeFallRuleShortensToTheFreeFallTime) {
  testutil::TempDir dir;
  Proc run({int32_t{1} << 20});
  densi.rho(1) = 1000.0f;
  // tff = sqrt(3 pi / 32000) = 0.0171617; 0.01 / (0.1 tff) = 5.83: three halvings.
  write_file("synctcontrol", "auto 0.1\n");
  const std::string out = out_of(mesop);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), " Synctcontrol :  1.00000E-01\n");
  EXPECT_NE(out.find(" Synct autochange : -3 fffac  1.00000E-01 free-fall  1.71617E-02 rhomax  1.00000E+03\n"),
            std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.00125);
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 23);
  EXPECT_EQ(run.print(), out);  // every line also on the root's print unit
  // Within the free-fall time: only the first line.
  EXPECT_EQ(out_of(mesop), " Synctcontrol :  1.00000E-01\n");
  EXPECT_TRUE(fs::exists("synctcontrol"));
}

TEST(ControlFiles, DensityRuleBetweenSyncTimesAndAfterALongInterval) {
  testutil::TempDir dir;
  Proc run({int32_t{1} << 20});
  syncblk.rhosync = 1.0f;
  densi.rho(1) = 1.1f;  // |q| < 0.5: asks for a longer interval
  gtime.gt = 0.01;      // gt / (2 dtmax) = 0.5: not at a sync time
  write_file("synctcontrol", "dens 2.0 1.0\n");
  std::string out = out_of(mesop);
  EXPECT_EQ(out, std::string(" Dtmaxsync :  1.00000E+00 contrast  2.00000E+00 ratio  1.10000E+00 ipower  1\n") +
                     "  Synct autochange attempt, but sync  5.00000E-01\n");
  EXPECT_EQ(stepopt.dtmax, 0.01);
  EXPECT_FLOAT_EQ(syncblk.rhosync, 1.1f);

  // At a sync time the interval doubles.
  gtime.gt = 0.02;
  out = out_of(mesop);
  EXPECT_NE(out.find("  Synct autochange :  1\n"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.02);
  EXPECT_EQ(timei.isteps(1), int32_t{1} << 19);

  // An interval of 800 wall minutes halves dtmax whatever the density did.
  tming.tinterval = 800.0 * 60.0;
  out = out_of(mesop);
  EXPECT_NE(out.find("  Synct autochange since time  8.00000E+02\n  Synct autochange : -1\n"), std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.01);

  // A density four times the last one: two halvings.
  tming.tinterval = 60.0;
  densi.rho(1) = 4.0f * syncblk.rhosync;
  out = out_of(mesop);
  EXPECT_NE(out.find(" ipower -2\n  Synct autochange : -2\n"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(stepopt.dtmax, 0.0025);
}

TEST(ControlFiles, ReBinningChecksEveryParticle) {
  testutil::TempDir dir;
  auto tiny = testutil::run_child([] {
    Proc run({4});
    timei.isteps(1) = 1;
    timei.it1(1) = 0;
    timeextra.it2(1) = 1;
    runcontrol::rebin();
  });
  EXPECT_TRUE(testutil::failed_with(tiny, "ERROR - ibin.LT.1 mes"));
  auto planted = testutil::run_child([] {
    Proc run({4, 8});
    timei.it1(2) = 3;
    runcontrol::rebin();
  });
  EXPECT_TRUE(testutil::failed_with(planted, "ERROR - it1bin mes"));
  // With the half-step check skipped only the end times are compared.
  Proc run({4, 8});
  timei.it1(2) = 3;
  timei.iskipcheck = 1;
  runcontrol::rebin();
  EXPECT_EQ(timeextra.nlstbins(3), 1);
  // Removed particles are not binned.
  timei.iskipcheck = 0;
  timei.it1(2) = 4;
  phase.iphase(1) = -1;
  timei.isteps(1) = 0;
  runcontrol::rebin();
  EXPECT_EQ(timeextra.nlstbins(2), 0);
  EXPECT_EQ(timeextra.nlstbins(3), 1);
}

TEST(ControlFiles, AMessageWrittenWhileTheLinesRunIsLeftForTheNextPoll) {
  testutil::TempDir dir;
  Proc run;
  write_file("message", "nstep  4\n");
  auto lines = runcontrol::shared_lines(runcontrol::message_file, 10, true);
  ASSERT_EQ(lines.size(), 1u);
  write_file("message", "stop\n");  // the user writes again meanwhile
  out_of([&] { runcontrol::apply_message_lines(lines); });
  runcontrol::release_message(false);
  EXPECT_EQ(read_file("message"), "stop\n");
  EXPECT_EQ(tming.nstep, 4);

  // A kept file goes back in front of the new one.
  write_file("message", "at 99.0\n");
  lines = runcontrol::shared_lines(runcontrol::message_file, 10, true);
  write_file("message", "stop\n");
  bool keep = false;
  out_of([&] { keep = runcontrol::apply_message_lines(lines); });
  EXPECT_TRUE(keep);
  runcontrol::release_message(keep);
  EXPECT_EQ(read_file("message"), "at 99.0\nstop\n");
  EXPECT_FALSE(fs::exists(runcontrol::message_taken));
}

TEST(ControlFiles, OnlyARegularFileIsTakenAsTheMessage) {
  // A directory or a link named "message" is no message: it is neither
  // renamed nor read nor removed.
  testutil::TempDir dir;
  Proc run;
  fs::create_directory("message");
  write_file("message/inside", "stop\n");
  EXPECT_EQ(out_of(mesop), "");
  EXPECT_TRUE(fs::is_directory("message"));
  EXPECT_EQ(read_file("message/inside"), "stop\n");
  EXPECT_FALSE(fs::exists(runcontrol::message_taken));
  fs::remove_all("message");
  write_file("mylines", "stop\n");
  fs::create_symlink("mylines", "message");
  EXPECT_EQ(out_of(mesop), "");
  EXPECT_TRUE(fs::is_symlink("message"));
  EXPECT_EQ(read_file("mylines"), "stop\n");
  EXPECT_FALSE(fs::exists(runcontrol::message_taken));
  EXPECT_EQ(stop.istop, 0);
}

TEST(ControlFiles, AFileOfTheTakenNameThatThePollDidNotMakeIsKept) {
  testutil::TempDir dir;
  Proc run;
  write_file(runcontrol::message_taken, "the user's notes\n");
  // No message: the poll leaves the file alone.
  EXPECT_EQ(out_of(mesop), "");
  EXPECT_EQ(read_file(runcontrol::message_taken), "the user's notes\n");
  // A message beside it is read where it is and removed once carried out.
  write_file("message", "nstep  4\n");
  EXPECT_EQ(out_of(mesop), " message  1 read. nstep set to :  4\n");
  EXPECT_EQ(tming.nstep, 4);
  EXPECT_FALSE(fs::exists("message"));
  EXPECT_EQ(read_file(runcontrol::message_taken), "the user's notes\n");
  // A kept message stays under its own name.
  write_file("message", "at 99.0\n");
  EXPECT_EQ(out_of(mesop), " message  1 read. waiting to process.\n");
  EXPECT_EQ(read_file("message"), "at 99.0\n");
  EXPECT_EQ(read_file(runcontrol::message_taken), "the user's notes\n");
}
