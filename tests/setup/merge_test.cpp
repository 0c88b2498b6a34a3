// The merge of two bodies from two dumps of the older layout: conservation
// of mass and momentum, the typed centres, the rotation of the second body,
// identities and point masses of the merged set, the equation of state and
// units, every header failure and a cut file; and "initial" with "exist"
// writing a dump that restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/files.h"
#include "commons/logun.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/olddump.h"
#include "setup/setupfix.h"
#include "setup/variations.h"
#include "support/testutil.h"

namespace {

const double pi = std::acos(-1.0);

// The answers of the merge: self-gravity, the two centres and velocities,
// a quarter turn of body 2, and a gamma law.
std::vector<std::string> merge_answers(const std::string& angle = "1.5707963267948966") {
  std::vector<std::string> a = {"y", "0.5 -1 2 1 0 0", "3 2 1 -1 0.5 0.25"};
  if (angle.empty()) a.push_back("n");
  else a.insert(a.end(), {"y", angle});
  a.insert(a.end(), {"intener", "y", "1.4", "0.1", "2.0"});
  return a;
}

// Writes the two dumps and the answers, opens them and runs the merge.
void run_merge(const olddump::Dump& d1, const olddump::Dump& d2, const std::vector<std::string>& answers) {
  setuptest::begin_dialogue({});
  olddump::write("body1", d1);
  olddump::write("body2", d2);
  testutil::write_file("answers", setuptest::lines(answers));
  logun.iudump1 = 11;
  logun.iudump2 = 12;
  const fio::OpenMode in{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
  fio::open_or_die(11, "body1", in);
  fio::open_or_die(12, "body2", in);
  fio::open_or_die(20, "answers", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  ptmass.nptmass = 0;
  addump_from(20, "answers");
  fio::close(11);
  fio::close(12);
  fio::close(20);
}

TEST(Merge, BodiesPlacedMovingAndConserved) {
  testutil::TempDir dir;
  const auto b1 = olddump::body1(), b2 = olddump::body2();
  run_merge(b1, b2, merge_answers());
  ASSERT_EQ(part.npart, 10);
  EXPECT_EQ(bodys.n1, 6);
  EXPECT_EQ(bodys.n2, 4);
  EXPECT_DOUBLE_EQ(bodys.bmass1, 3.0);
  EXPECT_DOUBLE_EQ(bodys.bmass2, 1.0);
  const double c1[6] = {0.5, -1, 2, 1, 0, 0}, c2[6] = {3, 2, 1, -1, 0.5, 0.25};
  double m[2] = {0, 0}, com[2][3] = {}, p[3] = {};
  for (int32_t i = 1; i <= part.npart; ++i) {
    const int b = i <= 6 ? 0 : 1;
    const double mi = part.xyzmh(4, i);
    m[b] += mi;
    for (int k = 0; k < 3; ++k) {
      com[b][k] += mi * part.xyzmh(k + 1, i);
      p[k] += mi * part.vxyzu(k + 1, i);
      // Every particle moves with its body's typed velocity.
      EXPECT_EQ(part.vxyzu(k + 1, i), (b == 0 ? c1 : c2)[k + 3]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(com[0][k] / m[0], c1[k], 1e-15);
    EXPECT_NEAR(com[1][k] / m[1], c2[k], 1e-15);
    EXPECT_NEAR(p[k], 3.0 * c1[k + 3] + 1.0 * c2[k + 3], 1e-15);
  }
  // A quarter turn: (1, 0, 0) goes to (x2, y2 - 1, z2), (0, 1, 0) to
  // (x2 + 1, y2, z2).
  EXPECT_NEAR(part.xyzmh(1, 7), 3.0, 1e-15);
  EXPECT_NEAR(part.xyzmh(2, 7), 1.0, 1e-15);
  EXPECT_NEAR(part.xyzmh(3, 7), 1.0, 1e-15);
  EXPECT_NEAR(part.xyzmh(1, 8), 4.0, 1e-15);
  EXPECT_NEAR(part.xyzmh(2, 8), 2.0, 1e-15);
  // Body 1 is shifted along z as along x and y.
  EXPECT_EQ(part.xyzmh(3, 3), 1.0);
  // The stored values of each particle.
  for (int32_t i = 1; i <= 10; ++i) {
    const int32_t j = i <= 6 ? i : i - 6;
    EXPECT_EQ(timei.isteps(i), 64 * j);
    EXPECT_EQ(part.xyzmh(5, i), 0.1 * j);
    EXPECT_EQ(part.vxyzu(4, i), 0.25 * j);
    EXPECT_EQ(densi.rho(i), 0.5f * static_cast<float>(j));
    EXPECT_EQ(unique.iunique(i), i);
  }
  EXPECT_EQ(unique.iuniquemax, 10);
  // The kind-1 particle of body 2 is the merged set's one point mass.
  EXPECT_EQ(phase.iphase(7), 1);
  ASSERT_EQ(ptmass.nptmass, 1);
  EXPECT_EQ(ptmass.listpm(1), 7);
  EXPECT_EQ(ptmass.iptpart(7), 1);
  EXPECT_EQ(ptmass.iptpart(8), 0);
  // Self-gravity, the equation of state, the units of the second dump
  // with the units derived from them.
  EXPECT_EQ(typef.iselfgrav, 1);
  EXPECT_EQ(varet.varet, "intener");
  EXPECT_EQ(cgas.gamma, 1.4);
  EXPECT_EQ(polyk2.RK2, 0.1);
  EXPECT_EQ(polyk2.rhozero, 2.0);
  EXPECT_EQ(units.udist, 1.5e13);
  EXPECT_EQ(units.umass, 2e33);
  EXPECT_EQ(units.utime, 3.0e7);
  EXPECT_DOUBLE_EQ(units.udens, 2e33 / (1.5e13 * 1.5e13 * 1.5e13));
  EXPECT_DOUBLE_EQ(units.uenerg, 1.5e13 * 1.5e13 / (3.0e7 * 3.0e7));
}

TEST(Merge, NoTurnWithoutTheAnswerOrTheAngle) {
  for (const std::string angle : {"", "0"}) {
    testutil::TempDir dir;
    run_merge(olddump::body1(), olddump::body2(), merge_answers(angle));
    EXPECT_EQ(newset.rotangle, 0.0);
    EXPECT_EQ(part.xyzmh(1, 7), 4.0);
    EXPECT_EQ(part.xyzmh(2, 7), 2.0);
  }
}

TEST(Merge, EmptyDumpAndNoGammaLaw) {
  testutil::TempDir dir;
  olddump::Dump empty;
  auto a = merge_answers("");
  a.resize(a.size() - 3);
  a.back() = "Y";  // upper case is no
  run_merge(empty, olddump::body2(), a);
  EXPECT_EQ(part.npart, 4);
  EXPECT_EQ(bodys.n1, 0);
  EXPECT_EQ(bodys.bmass1, 0.0);
  EXPECT_EQ(cgas.gamma, 0.0);  // as before the merge
  EXPECT_EQ(polyk2.rhozero, 0.0);
}

struct Damage {
  const char* name;
  std::function<void(olddump::Dump&)> apply;
  const char* message;
};

TEST(Merge, DamagedDumpsRefused) {
  const std::vector<Damage> cases = {
      {"byte order", [](olddump::Dump& d) { d.check[0] = 1; }, "ERROR 1 in rdump: ENDIANNESS wrong?"},
      {"integer size", [](olddump::Dump& d) { d.check[1] = 1; }, "ERROR 2 in rdump: default integer size wrong"},
      {"real size", [](olddump::Dump& d) { d.check[2] = 1; }, "ERROR 3 in rdump: default real size wrong"},
      {"integers", [](olddump::Dump& d) { d.nint = 7; }, "ERROR 4 in rdump"},
      {"reals", [](olddump::Dump& d) { d.nreal = 13; }, "ERROR 5 in rdump"},
      {"8-byte reals", [](olddump::Dump& d) { d.nreal8 = 2; }, "ERROR 6 in rdump"},
      {"blocks", [](olddump::Dump& d) { d.nblocks = 5; }, "ERROR 7 in rdump"},
      {"block 1", [](olddump::Dump& d) { d.counts[0] = 5; }, "ERROR 8 in rdump: npart wrong"},
      {"block 3",
       [](olddump::Dump& d) {
         d.nblocks = 3;
         d.counts[2] = 7;
       },
       "ERROR 9 in rdump: iradtrans wrong"},
      {"block 4",
       [](olddump::Dump& d) {
         d.nblocks = 4;
         d.counts[3] = 7;
       },
       "ERROR 10 in rdump: imhd wrong"},
      {"cut file", [](olddump::Dump& d) { d.cut = 30; }, "EOF on disk, check record number !"},
      {"text", [](olddump::Dump& d) { d.text = true; }, "ERROR - dump file body2: "},
      {"more particles than slots", [](olddump::Dump& d) { d.npart_header = 2000000; },
       "its particles do not fit into the slots of a process"},
      {"eleven point masses",
       [](olddump::Dump& d) {
         for (int k = 0; k < 10; ++k) d.add(0.1 * k, 0.5, 0.5, 0.01, 2);
       },
       "more point-mass particles than a process can list"},
  };
  for (const Damage& c : cases) {
    testutil::TempDir dir;
    auto b2 = olddump::body2();
    c.apply(b2);
    auto r = testutil::run_child([&] { run_merge(olddump::body1(), b2, merge_answers()); });
    EXPECT_TRUE(testutil::failed_with(r, c.message)) << c.name;
  }
}

// "initial" with "exist" on one process: the result restarts with the
// merged particles; the run is refused on more processes (see the refusal
// table of "initial").  With TARKU_MERGE_RESULT set, the result is kept
// there for the restart on several processes.
TEST(MergeCommand, WritesADumpThatRestarts) {
  testutil::TempDir dir;
  olddump::write("body1", olddump::body1());
  olddump::write("body2", olddump::body2());
  testutil::write_file("setup.txt", setuptest::lines({"merged", "e", "body1", "body2", "result"}));
  testutil::write_file("answers", setuptest::lines(merge_answers()));
  const std::string input = testutil::read_file("body2");
  auto r = testutil::run_command("OMP_NUM_THREADS=1 " + std::string(TARKU_MPIEXEC) + " " + TARKU_MPIFLAGS +
                                 " -np 1 " + TARKU_EXE_PATH + " initial options <answers");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" total number of particles used :    10"), std::string::npos) << r.out;
  // The inputs are untouched.
  EXPECT_EQ(testutil::read_file("body2"), input);
  setuptest::begin_dialogue({});
  fio::open_or_die(30, "result", {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read});
  int32_t iend = 0;
  part.npart = 0;
  rdump(30, iend, 0);
  fio::close(30);
  EXPECT_EQ(iend, 0);
  ASSERT_EQ(part.npart, 10);
  EXPECT_EQ(bodys.n1, 6);
  EXPECT_EQ(bodys.n2, 4);
  double m = 0;
  for (int32_t i = 1; i <= 10; ++i) {
    m += part.xyzmh(4, i);
    EXPECT_EQ(unique.iunique(i), i);
  }
  EXPECT_DOUBLE_EQ(m, 4.0);
  EXPECT_EQ(part.xyzmh(1, 7), 3.0 + std::cos(pi / 2));
  if (const char* keep = std::getenv("TARKU_MERGE_RESULT"))
    std::filesystem::copy_file("result", keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
