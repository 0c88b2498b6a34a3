// Killed-particle records of several processes on the one file that every
// process holds open: at each event the records of process 0 come first,
// then those of process 1, ..., each process's in the order of its event
// list; a process without removals (or without particles) takes part; a
// restart appends to the file.
#include <gtest/gtest.h>

#include <vector>

#include "commons/curlist.h"
#include "commons/mpi.h"
#include "commons/sort.h"
#include "base/mpiutil.h"
#include "integrate/removal.h"
#include "integrate/removal_records.h"
#include "io/fio.h"
#include "support/shareddir.h"
#include "support/testutil.h"

namespace {

void open_killed_file() {
  fio::OpenMode mode;
  mode.status = fio::Status::Unknown;
  mode.form = fio::Form::Unformatted;
  mode.position = fio::Position::Append;
  fio::open_or_die(binfile.iukfile, binfile.kfile.str(), mode);
}

// Event e on process p: n = (p + e) % 3 + 1 particles, or none on the last
// process at the second event, listed from the last slot down; every slot
// but the first leaves the dead radius.  Dump slots name the process, the
// event and the slot.
int32_t dump_slot(int p, int e, int32_t i) { return 10000 * (p + 1) + 100 * e + i; }

int32_t particles(int p, int e, int np) {
  if (e == 2 && p == np - 1) return 0;
  return (p + e) % 3 + 1;
}

void event(int e, int np) {
  const int p = mpiu::rank();
  const int32_t n = particles(p, e, np);
  part.npart = 0;
  for (int32_t i = 1; i <= n; ++i) {
    removaltest::put(i, 0, i == 1 ? 0.5 : 1.5 + 0.1 * i, 0.0, 0.0);
    sort.idumpslot(i) = dump_slot(p, e, i);
  }
  for (int32_t k = 1; k <= n; ++k) curlist.listcur(k) = n + 1 - k;
  curlist.nlst = curlist.nlstfull = n;
  for (int32_t k = 1; k <= n; ++k) removal_test(curlist.listcur(k), 0.5 * e);
  write_killed_records();
}

TEST(KilledRecordsMpi, RankOrderListOrderAppended) {
  testutil::SharedDir dir;
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  const int np = mpiu::size();
  removaltest::reset();
  typef.ibound = 8;
  binary.deadrad = 1.0;

  // every process opens the file, as the run preparation does
  open_killed_file();
  event(1, np);
  // restart: every process opens it again at its end
  fio::close(binfile.iukfile);
  mpiu::barrier();
  open_killed_file();
  event(2, np);
  fio::flush_all();
  mpiu::barrier();

  bool ok = false;
  auto r = removaltest::read_killed("Ktest", ok);
  EXPECT_TRUE(ok) << "every record a 120-byte body between equal markers";
  std::vector<int32_t> expect;
  for (int e = 1; e <= 2; ++e)
    for (int p = 0; p < np; ++p)
      for (int32_t i = particles(p, e, np); i >= 2; --i) expect.push_back(dump_slot(p, e, i));
  ASSERT_EQ(r.size(), expect.size());
  for (size_t k = 0; k < r.size(); ++k) {
    EXPECT_EQ(r[k].slot, expect[k]) << k;
    const int e = (r[k].slot / 100) % 100;
    EXPECT_EQ(r[k].t, 0.5 * e);
    EXPECT_EQ(r[k].x[0], 1.5 + 0.1 * (r[k].slot % 100));
  }
  fio::close(binfile.iukfile);
  mpiu::barrier();
}

}  // namespace
