// The one-section dump of a merge of two bodies restarts on several
// processes: every process keeps the particles it owns, none is lost or
// held twice, the point mass exists once.  The dump is the one that the
// merge test of "initial" leaves in TARKU_MERGE_RESULT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/unique.h"
#include "decompose/decompose.h"
#include "base/mpiutil.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/setupfix.h"
#include "support/shareddir.h"

namespace {

TEST(MergeRestart, SplitAmongTheProcesses) {
  const char* path = std::getenv("TARKU_MERGE_RESULT");
  ASSERT_NE(path, nullptr);
  testutil::SharedDir dir;
  setuptest::begin_dialogue({});
  mpichar.mpitype = "d";
  part.npart = 0;
  ptmass.nptmass = 0;
  fio::open_or_die(30, path, {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read});
  int32_t iend = 0;
  rdump(30, iend, 0);
  fio::close(30);
  EXPECT_EQ(iend, 0);
  EXPECT_EQ(mpiu::sum_all(part.npart), 10);
  EXPECT_EQ(mpiu::sum_all(ptmass.nptmass), 1);
  double m = 0;
  int64_t ids = 0, ids2 = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    EXPECT_EQ(classify_disc(part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i)), mpi.iproc);
    m += part.xyzmh(4, i);
    ids += unique.iunique(i);
    ids2 += unique.iunique(i) * unique.iunique(i);
  }
  EXPECT_DOUBLE_EQ(mpiu::sum_all(m), 4.0);
  EXPECT_EQ(mpiu::sum_all(ids), 55);
  EXPECT_EQ(mpiu::sum_all(ids2), 385);
}

}  // namespace
