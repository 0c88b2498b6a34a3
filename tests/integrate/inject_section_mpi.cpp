// A disc section made by the program's "planet" command (run by the root as
// a process of its own) with a generated disc grid, prepared and advanced
// here on every process of the job as "evolution" does it, with the bin
// bookkeeping checked after every event of every interval: the inflow of 250
// particles per interval enters in batches of 125, every one with its record
// in the injection file, and the counts over all processes balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/mpi.h"
#include "commons/timei.h"
#include "decompose/decompose.h"
#include "driver/evol.h"
#include "driver/evolsteps.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "inject_fixture.h"
#include "planets/section_inputs.h"
#include "prepare/preset.h"
#include "support/shareddir.h"
#include "support/testutil.h"

namespace {

using section_inputs::lines;

// The root writes the set-up's inputs and runs "planet" as a process of its
// own (outside this job), then raises the inflow to 2500 per unit time.
void set_up() {
  section_inputs::write_gap_table();
  section_inputs::write_options("0.3");
  section_inputs::write_answers("y");
  section_inputs::write_shear_grid();
  auto r = testutil::run_command("env -i PATH=\"$PATH\" HOME=\"$HOME\" SPH_HOME=$PWD/ OMP_NUM_THREADS=1 " +
                                 std::string(TARKU_EXE_PATH) + " planet options <answers 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  auto opts = testutil::read_lines("options");
  for (auto& l : opts)
    if (l.find("Rad variation, Phi, flowrate") != std::string::npos) {
      std::istringstream in(l);
      std::string a, b, c;
      in >> a >> b >> c;
      l.replace(l.find(c), c.size(), "2.50000E+03");
    }
  testutil::write_file("options", lines(opts));
}

TEST(InjectSectionMpi, ThreeIntervalsKeepTheBinsAndRecordEveryBatch) {
  testutil::SharedDir dir;
  int ok = 1;
  if (mpiu::rank() == 0) {
    set_up();
    ok = !::testing::Test::HasFatalFailure();
  }
  mpiu::bcast(ok);
  ASSERT_EQ(ok, 1);

  // The evolution's preparation on every process.
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  actio.command = "evolution";
  actio.optfile = "options";
  timei.imaxstep = int32_t{1} << 30;
  timei.imax = int32_t{1} << 29;
  options();
  check_decomposition();
  int32_t mode = 0;
  preset(mode);
  evolsteps::start_bookkeeping();
  evolsteps::reset_counters();
  const int64_t n0 = mpiu::sum_all(static_cast<int64_t>(active.nactive));
  ASSERT_EQ(n0, 400);
  bin_checker().on = true;
  int64_t events = 0;
  for (int k = 0; k < 3; ++k) {
    integs();
    events += bin_checker().events;
  }
  EXPECT_GT(events, 20);

  const int64_t added = mpiu::sum_all(static_cast<int64_t>(binary.nreassign));
  const int64_t killed = mpiu::sum_all(static_cast<int64_t>(binary.nkill));
  const int64_t live = mpiu::sum_all(static_cast<int64_t>(active.nactive));
  EXPECT_EQ(added, 750);
  EXPECT_EQ(live, n0 + added - killed);
  // The identities of the live particles: one each, over all processes.
  double n = 0, s = 0, s2 = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    const double id = static_cast<double>(unique.iunique(sort.idumpslot(i)));
    n += 1, s += id, s2 += id * id;
  }
  double a[3] = {n, s, s2};
  mpiu::sum_all(a, 3);
  EXPECT_EQ(a[0], static_cast<double>(live));
  // Distinct live identities: the sum of squares over all processes equals
  // that of the set gathered on the root.
  std::vector<int64_t> mine;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) >= 0) mine.push_back(unique.iunique(sort.idumpslot(i)));
  const int np = mpiu::size(), me = mpiu::rank();
  std::vector<int32_t> counts(np, 0);
  counts[me] = static_cast<int32_t>(mine.size());
  mpiu::sum_all(counts.data(), np);
  // Each process in turn broadcasts its identities; the root checks them.
  std::vector<int64_t> all;
  for (int p = 0; p < np; ++p) {
    std::vector<int64_t> v = p == me ? mine : std::vector<int64_t>(counts[p]);
    if (counts[p] > 0) mpiu::bcast(v.data(), counts[p], p);
    all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an identity on two live particles";

  fio::flush_all();
  mpiu::barrier();
  if (me == 0) {
    const auto recs = injtest::read_records("Rdisc1");
    EXPECT_EQ(static_cast<int64_t>(recs.size()), added);
  }
  mpiu::barrier();
}

}  // namespace
