// One synchronisation interval: the time advance, the neighbour statistics,
// the time-step histogram and the timer table (texts written from their
// layouts), with a stand-in integrator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commons/active.h"
#include "commons/ghost.h"
#include "commons/gtdble.h"
#include "commons/gtime.h"
#include "commons/logun.h"
#include "commons/mpiall.h"
#include "commons/neighbor_P.h"
#include "commons/nlim.h"
#include "commons/outneigh.h"
#include "commons/part.h"
#include "commons/perform.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/stepopt.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/updated.h"
#include "commons/useles.h"
#include "commons/xforce.h"
#include "base/clock.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "driver/test_evol_standins.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace {

using evolsteps::histogram_bin;

// Checks the reports and the time advance of one synchronisation interval against exact texts and
// numbers. Apart from the plain bin check, a test makes a temporary directory and then a Proc,
// which resets shared globals and opens unit 9 on print.txt; it sets the globals it needs, calls
// an evolsteps routine or integs, and reads the results back. Calls to the integrator and the
// other replaced routines show up in the standins record. Proc has to be declared after the
// directory, so that it is destroyed first and closes its unit before the directory goes.
struct Proc {
  Proc() {
    testutil::start_process();
    standins::reset();
    logun.iuprint = 9;
    fio::OpenMode m;
    m.status = fio::Status::Replace;
    fio::open(9, "print.txt", m);
    // The interval is 2^29 clock units long, so steps that are powers of two, from the whole
    // interval down to one unit, fill exactly 30 bins.
    timei.imax = int32_t{1} << 29;
    stepopt.dtmax = 0.25;
    part.npart = 0;
    active.nactive = 0;
    ptmass.nptmass = 0;
    nlim.nneightot = 0;
    useles.hmin = 0;
    useles.hmax = 0;
    neighbor.numoverflowmax = 0;
    perform.tperf.zero();
    evolsteps::reset_outneigh();
  }
  ~Proc() {
    fio::close(9);
    // The clock is global too: a test that fixes it would otherwise leave it standing for the next
    // one.
    clock_fix(false);
  }
  std::string print() {
    // Lines may still sit in the unit's buffer, and reading the file without a flush could miss
    // them.
    fio::flush_all();
    return testutil::read_file("print.txt");
  }
};

}  // namespace

TEST(IntervalStatistics, HistogramBinOfEveryStep) {
  const int32_t imax = int32_t{1} << 29;
  struct Case {
    int32_t isteps;
    int32_t bin;
  };
  // For a power of two the bin is 1 + log2(imax / isteps): 2^10 units give 2^29 / 2^10 = 2^19 and
  // so bin 20. A step of 3 units lies between bins 28 and 29 and goes to bin 28, that of the
  // longer step.
  const Case cases[] = {
      {imax, 1},               // the whole interval: line k = 0
      {imax / 2, 2},
      {int32_t{1} << 10, 20},
      {4, 28},
      {2, 29},                 // dtmax / 2^28
      {1, 30},                 // one clock unit: line k = 29
      {0, 30},                 // no step at all
      {int32_t{1} << 30, 30},  // beyond the interval
      {3, 28},                 // not a power of two: between the bins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(histogram_bin(c.isteps, 0.25, imax), c.bin) << c.isteps;
    // The same bins are expected for a far shorter interval: dtmax must not influence the choice,
    // not even through rounding.
    EXPECT_EQ(histogram_bin(c.isteps, 3.0e-7, imax), c.bin) << c.isteps;
  }
}

TEST(IntervalStatistics, HistogramOfOneProcess) {
  testutil::TempDir dir;
  Proc p;
  part.npart = 5;
  const int32_t imax = timei.imax;
  // Kind 0 counts as gas, 1 and 11 as other, and -1 is a removed particle that enters no bin.
  const int8_t kinds[5] = {0, 0, 1, -1, 11};
  const int32_t steps[5] = {imax, 1, imax, 2, imax};
  for (int32_t i = 1; i <= 5; ++i) {
    phase.iphase(i) = kinds[i - 1];
    timei.isteps(i) = steps[i - 1];
    updated.iupdated(i) = 0;
  }
  updated.iupdated(4) = 1;  // removed, but its flag is still reported
  active.nactive = 4;
  mpiint.nparttot = 5;
  const auto h = evolsteps::scan_steps();
  // The arrays count from zero, so bin 1 is total[0]. Particles 1, 3 and 5 take the whole
  // interval, and only the first of them is gas.
  EXPECT_EQ(h.total[0], 3);
  EXPECT_EQ(h.gas[0], 1);
  EXPECT_EQ(h.other[0], 2);
  EXPECT_EQ(h.total[29], 1);
  EXPECT_EQ(h.gas[29], 1);
  for (int b = 0; b < 30; ++b) EXPECT_EQ(h.total[b], h.gas[b] + h.other[b]);
  evolsteps::print_histogram(h);
  fio::flush_all();
  const auto lines = testutil::read_lines("print.txt");
  // One error line, one heading and 30 bins, the empty ones included.
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], " ERROR - iupdated true on full step  4");
  EXPECT_EQ(lines[1], "Timestep distribution          5 number active          4");
  EXPECT_EQ(lines[2], " 0  2.5000E-01       3       1       2");
  EXPECT_EQ(lines[3], " 1  1.2500E-01       0       0       0");
  // The last line shows the length of one clock unit, 0.25 / 2^29 = 4.6566E-10.
  EXPECT_EQ(lines[31], "29  4.6566E-10       1       1       0");
  EXPECT_EQ(mpiint.nactivetot, 4);
}

TEST(IntervalStatistics, NeighbourLinesOfTheRoot) {
  testutil::TempDir dir;
  Proc p;
  // Nothing to report: the two sync lines and the mean, which has no gas to
  // divide by.
  evolsteps::print_neighbour_statistics();
  // 10000 and 0 are the starting values of the minimum and the maximum, printed unchanged because
  // no particle was counted.
  EXPECT_EQ(p.print(), std::string(" minimum no. neigh for sync step 10000\n") +
                           " maximum no. neigh for sync step 0\n" + "Mean number of nneigh(i) =   0.0000\n");
  // Replacing the file drops the lines already checked, so the next comparison sees the second
  // report alone.
  fio::open(9, "print.txt", fio::OpenMode{fio::Status::Replace});
  outneigh.nhsmall = 3;
  outneigh.nneighlow = 12;
  outneigh.nhbig = 2;
  outneigh.nneighhigh = 130;
  outneigh.nneighlowsync = 20;
  outneigh.nneighhighsync = 90;
  outneigh.nhbelow = 1;
  outneigh.nhabove = 4;  // not shown: no smoothing-length cap
  neighbor.numoverflowmax = 7;
  // The iteration lines divide by this count: 10 / 4 = 2.5 iterations, 6 / 4 = 1.5 finds and 1 / 4
  // = 0.25 fixed points.
  outneigh.nitercount = 4;
  outneigh.nitertot = 10;
  outneigh.nitermax = 5;
  outneigh.nfindtot = 6;
  outneigh.nfixedtot = 1;
  useles.hmin = 0.5;
  active.nactive = 12;
  ptmass.nptmass = 2;
  // The mean leaves out the point masses: 505 / (12 - 2) = 50.5.
  nlim.nneightot = 505;
  evolsteps::print_neighbour_statistics();
  EXPECT_EQ(p.print(), std::string(" h too small 3  times\n") + " minimum no. of neigh  12\n" +
                           " minimum no. neigh for sync step 20\n" + " maximum no. neigh for sync step 90\n" +
                           " h too big   2  times\n" + " maximum no. of neigh (not hmin)  130\n" +
                           " numoverflowmax  7\n" + " h less than  5.0E-01 1  times\n" +
                           " mean    no. density iterations   2.5000\n" +
                           "  maximum no. density iterations  5\n" +
                           " mean    no. neighbour finds      1.5000\n" +
                           " mean    no. neighbour fixed pt  2.5000E-01\n" +
                           "Mean number of nneigh(i) =  50.5000\n");
  // Printing the overflow maximum also clears it, so the next interval starts its own.
  EXPECT_EQ(neighbor.numoverflowmax, 0);
  // A cap above zero brings out the nhabove line that the report before left out.
  useles.hmax = 2.0;
  fio::open(9, "print.txt", fio::OpenMode{fio::Status::Replace});
  evolsteps::print_neighbour_statistics();
  EXPECT_NE(p.print().find(" h greater than  2.0E+00 4  times\n"), std::string::npos);
}

TEST(IntervalStatistics, TimerTableThenClearedAccumulators) {
  testutil::TempDir dir;
  Proc p;
  // Times are given in seconds and printed in minutes. Most shares are taken of this interval: 90
  // s of step time are 1.5 min and 75 per cent.
  tming.tinterval = 120.0;
  auto& t = perform.tperf;
  t(16) = 60.0;   // densityi: half the interval
  t(129) = 30.0;  // derivi-1: half of densityi
  t(17) = 5.0;    // a start stamp: never cleared
  // The step-1 time: 12 s are 0.2 min and 10 per cent of the interval.
  t(72) = 12.0;
  t(1) = 0.0;     // no tree time: the TRE lines show seconds
  t(48) = 6.0;
  t(68) = 3.0;    // the restart sort
  evolsteps::print_timers(90.0, 17);
  const std::string z = "   0.000 min.   0.00 %\n";
  const std::string want =
      std::string(" time used  :    2.000 min. , ghosts :         17\n") + " TREE Timing:\n" +
      " step only    time:    1.500 min.  75.00 %\n" + " densityi     time:    1.000 min.  50.00 %\n" +
      " forcei       time: " + z + " gforspt      time: " + z + " accrete      time: " + z +
      " divBsubcycle time: " + z + " derivi-tot   time: " + z + " derivi-1     time:    0.500 min.  50.00 %\n" +
      " derivi-2     time: " + z + " derivi-3     time: " + z + " step-1       time:    0.200 min.  10.00 %\n" +
      " step-2       time: " + z + " step-3       time: " + z + " step-4       time: " + z +
      " step-5       time: " + z + " step-6       time: " + z + " step-7       time: " + z +
      " step-8       time: " + z + " step-9       time: " + z + " step-kick1/2 time: " + z +
      " timestep     time: " + z + " step-13      time: " + z + " step-14      time: " + z +
      " step-15      time: " + z + " step-16      time: " + z + " insulate     time: " + z +
      "  TRE mtree   time:    0.100 min.   6.00 %\n" + "  TRE treef   time: " + z + "  TRE revtree time: " + z +
      " sort         time:    0.050 min. \n" + " sort - mtree time:    0.000 min. \n";
  EXPECT_EQ(p.print(), want);

  evolsteps::clear_timers();
  // These accumulators must start each interval from zero, or its table would include the times of
  // earlier ones.
  for (int k : {1, 16, 19, 42, 48, 51, 54, 55, 56, 57, 58, 59, 60, 65, 68, 71, 72, 75, 126, 129, 132, 135, 138})
    EXPECT_EQ(t(k), 0.0) << k;
  EXPECT_EQ(t(17), 5.0);

  // The revision phases, with and without the second of them.
  fio::open(9, "print.txt", fio::OpenMode{fio::Status::Replace});
  // With a tree time above zero the TRE lines show true shares: revtree is 30 / 60 of it, and
  // revtree1 is 15 / 30 of revtree.
  t(1) = 60.0;
  t(54) = 30.0;
  t(55) = 15.0;
  evolsteps::print_timers(0.0, 0);
  std::string out = p.print();
  EXPECT_NE(out.find("  TRE revtree time:    0.500 min.  50.00 %\n  TRE revtree1time:    0.250 min.  50.00 %\n"
                     "  TRE revtree2time: " + z + " sort         time: "),
            std::string::npos)
      << out;
  // Slot 56 is still zero, which hides the later revision phases, and the cleared slot 68 hides
  // the difference between sort and mtree.
  EXPECT_EQ(out.find("revtree3"), std::string::npos);
  EXPECT_EQ(out.find("sort - mtree"), std::string::npos);
  fio::open(9, "print.txt", fio::OpenMode{fio::Status::Replace});
  // A time for the second phase brings out phases 3 to 5, with shares taken of that phase: 5 s of
  // 10 s are 50 per cent.
  t(56) = 10.0;
  t(57) = 5.0;
  evolsteps::print_timers(0.0, 0);
  out = p.print();
  EXPECT_NE(out.find("  TRE revtree3time:    0.083 min.  50.00 %\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  TRE revtree5time: "), std::string::npos);
}

TEST(IntervalStatistics, EveryTimerLabelFillsTwentyColumns) {
  testutil::TempDir dir;
  Proc p;
  tming.tinterval = 1.0;
  // Slots 54, 56 and 68 switch on the optional lines, so that the longest form of the table is
  // checked.
  perform.tperf(54) = 1.0;
  perform.tperf(56) = 1.0;
  perform.tperf(68) = 1.0;
  evolsteps::print_timers(0.0, 0);
  fio::flush_all();
  const auto lines = testutil::read_lines("print.txt");
  // The 33 lines of the table without revision phases, two more for slot 54 and three more for
  // slot 56.
  ASSERT_EQ(lines.size(), 38u);
  // Starts behind the two heading lines, which have a layout of their own. In the others the label
  // ends at column 20, and eight columns of number come before the unit.
  for (std::size_t k = 2; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].substr(18, 2), ": ") << lines[k];
    EXPECT_EQ(lines[k].substr(28, 6), " min. ") << lines[k];
  }
}

TEST(IntervalStatistics, IntervalAdvancesTheTimeAndPollsTheControlFiles) {
  testutil::TempDir dir;
  Proc p;
  // The time is kept in two variables, and integs has to advance both by dtmax.
  gtdble.gtd = 1.0;
  gtime.gt = 1.0;
  stepopt.dtmax = 0.125;
  tming.nstep = 3;
  ghost.nghost = 4;
  typef.iexf = 0;
  clock_fix(true, {}, 30.0);
  testutil::write_file("message", "nstep  6\n");
  // The action runs inside integs, the one place from which the time seen by the integrator can be
  // checked.
  standins::on_step() = [](double dt) {
    EXPECT_EQ(dt, 0.125);
    EXPECT_EQ(gtime.gt, 1.0);  // the time of the interval's start during the step
  };
  testing::internal::CaptureStdout();
  integs();
  // The message must leave its buffer before the capture ends, or it would be missing from the
  // text.
  fio::flush_all();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(standins::calls().step_dtmax.size(), 1u);
  EXPECT_EQ(standins::calls().balance, 1);
  EXPECT_EQ(gtime.gt, 1.125);
  EXPECT_EQ(gtdble.gtd, 1.125);
  // The control file is read during this same call, so nstep goes from 3 to 6 without waiting for
  // another interval.
  EXPECT_EQ(tming.nstep, 6);
  EXPECT_EQ(out, " message  1 read. nstep set to :  6\n");
  EXPECT_EQ(tming.tinterval, 0.0);  // the fixed clock does not move
  const std::string print = p.print();
  EXPECT_NE(print.find(" time used  :    0.000 min. , ghosts :          4\n"), std::string::npos) << print;
  EXPECT_NE(print.find("Timestep distribution "), std::string::npos);
  EXPECT_EQ(standins::calls().zeustable, 0);
}

TEST(IntervalStatistics, PlanetHillMassRefreshesOnlyBeyondTenPerCent) {
  testutil::TempDir dir;
  Proc p;
  typef.iexf = 7;
  typef.ibound = 100;
  xforce.planetmass = 1.1;
  xforce.xmass = 1.0;
  struct Case {
    double gt, hmass;
    int refreshes;
  };
  // Without gas the Hill mass is the planet's mass alone.
  const Case cases[] = {{7.0, 0.9, 1}, {7.0, 1.0, 0}, {6.0, 0.5, 0}};
  for (const Case& c : cases) {
    // Clears the call count, so that each row is judged by its own refreshes.
    standins::reset();
    // Starts one interval early, so that the advance ends exactly on the time of the row.
    gtdble.gtd = c.gt - stepopt.dtmax;
    rbnd.hmass = c.hmass;
    testing::internal::CaptureStdout();
    integs();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(standins::calls().zeustable, c.refreshes) << c.gt << " " << c.hmass;
    // A refresh also stores the new mass, which becomes the reference for later comparisons;
    // without one the old mass stays.
    EXPECT_EQ(rbnd.hmass, c.refreshes ? 1.1 : c.hmass);
  }
  // Proc does not reset these two options, so they are set back here for the tests that follow.
  typef.iexf = 0;
  typef.ibound = 0;
}
