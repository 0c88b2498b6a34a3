// The start of an evolution builds the table of its cooling option.
#include <gtest/gtest.h>

#include "commons/coolr.h"
#include "commons/gtime.h"
#include "commons/h2.h"
#include "commons/part.h"
#include "commons/ptmass.h"
#include "commons/tcooling.h"
#include "commons/typef.h"
#include "driver/evolsteps.h"
#include "support/testutil.h"

namespace {

// Resets the globals that the cooling options fill, then start_bookkeeping() is run for options 3,
// 4 and 1 in turn. Each run must fill its own table and leave the other at zero, which only shows
// if the reset comes before every run, since the globals outlive a call.
void clear_tables() {
  tcooling.coolinv.zero();
  tcooling.tempcool.zero();
  tcooling.heatpm = tcooling.xmh = 0.0;
  coolr.tcoolr.zero();
  coolr.ratecoef.zero();
  coolr.dlogtr = 0.0;
  h2 = h2_t{};
}

}  // namespace

TEST(EvolutionStart, CoolingOptionsBuildTheirTables) {
  testutil::start_process(true);
  gtime.gt = 1.0;
  part.npart = 0;
  ptmass.nptmass = 0;

  clear_tables();
  typef = typef_t{};
  typef.ipdvwork = 3;
  evolsteps::start_bookkeeping();
  EXPECT_EQ(tcooling.heatpm, 0.011976047904191617);
  EXPECT_EQ(tcooling.xmh, 1.67e-24);
  EXPECT_EQ(tcooling.tempcool(1), 10.0);
  // Option 3 must not touch the interstellar table or its distances.
  EXPECT_EQ(coolr.dlogtr, 0.0);
  EXPECT_EQ(h2.heatdist, 0.0);

  clear_tables();
  typef.ipdvwork = 4;
  evolsteps::start_bookkeeping();
  EXPECT_EQ(tcooling.heatpm, 0.0);
  EXPECT_EQ(coolr.tcoolr(10000), 1.0e8);
  EXPECT_GT(coolr.ratecoef(6, 5000), 0.0);
  EXPECT_EQ(h2.h2add, 2e-4);
  EXPECT_EQ(h2.heatdist, 3.086e19);
  EXPECT_EQ(h2.photodist, 1.0801e20);
  EXPECT_EQ(h2.hicoldist, 3.086e20);
  EXPECT_EQ(h2.h2div, 0.0);  // the model's other parameters stay unset

  clear_tables();
  typef.ipdvwork = 1;
  evolsteps::start_bookkeeping();
  // Option 1 builds neither table, so both markers keep their cleared zeros.
  EXPECT_EQ(tcooling.heatpm, 0.0);
  EXPECT_EQ(coolr.dlogtr, 0.0);
  // The globals are shared by the whole test process, so the option and time are put back.
  typef = typef_t{};
  gtime.gt = 0.0;
}
